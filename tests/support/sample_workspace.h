// Whole-program runs of the eight programs on the sample disk: a working folder (a
// Scratch) holding one image under the programs' default name, the run itself (nothing
// may reach standard error, and the input image must never change), and the files and
// images a correct run produces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sample/sample_disk.h"
#include "tests/support/golden.h"
#include "tests/support/process.h"
#include "tests/support/rebuilt_files.h"
#include "tests/support/workspace.h"

namespace testing_support {

inline const char* default_image_name(bool fdi) { return fdi ? "K7_Wealdmor.fdi" : "k7-wealdmoor.xdf"; }
inline const char* derived_image_name(bool fdi) { return fdi ? "K7_Wealdmor.NEW.fdi" : "k7-wealdmoor.NEW.xdf"; }

inline std::string upper_case(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

// The conversation files by upper-case name, as the tools look them up.
inline FileMap file_map(const std::vector<sample::SampleFile>& files) {
  FileMap map;
  for (const sample::SampleFile& f : files) map[upper_case(f.name)] = f.data;
  return map;
}

// The files as revision `revision` leaves them: the ones it rebuilds replaced in place.
inline std::vector<sample::SampleFile> rebuilt_sample(int revision, std::vector<sample::SampleFile> files) {
  for (sample::SampleFile& f : files) {
    for (const std::string& name : revision_files(revision)) {
      if (upper_case(f.name) == name) f.data = rebuilt_file(revision, name, f.data);
    }
  }
  return files;
}

struct Workspace : Scratch {
  std::string image_name;
  std::vector<std::uint8_t> image;

  // `bytes` under the name `name`. (A name given as a C string must not be taken for the
  // bool of the constructors below.)
  Workspace(std::string name, std::vector<std::uint8_t> bytes) : image_name(std::move(name)), image(std::move(bytes)) {
    put(image_name, image);
  }
  Workspace(const char* name, std::vector<std::uint8_t> bytes) : Workspace(std::string(name), std::move(bytes)) {}
  Workspace(bool fdi_form, const std::vector<std::uint8_t>& bytes) : Workspace(default_image_name(fdi_form), bytes) {}
  // The sample disk, or a variant of its files, in the given geometry.
  explicit Workspace(bool fdi_form, const std::vector<sample::SampleFile>& files = sample::sample_files(),
                     int geometry = kGeometry1232)
      : Workspace(fdi_form, sample::sample_image(fdi_form, files, geometry)) {}

  RunResult run(const std::string& program, const std::vector<std::string>& args, RunOptions options = {}) const {
    RunResult r = run_here(program, args, std::move(options));
    EXPECT_EQ(r.err, "") << program << ": nothing may reach standard error";
    EXPECT_EQ(get(image_name), image) << program << ": the input image changed";
    return r;
  }
};

}  // namespace testing_support
