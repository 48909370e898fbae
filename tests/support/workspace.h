// A working folder for whole-program runs: files put in and read back, the built
// programs run inside it, and a snapshot of everything in it, to show that a run wrote
// nothing it was not asked to. The folder and its contents go with the object.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

struct Scratch {
  TempDir dir;

  void put(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> get(const std::string& name) const;
  // Every name in the folder with its bytes; folders and links stand with no bytes.
  std::map<std::string, std::vector<std::uint8_t>> snapshot() const;

  // A built program (program_path) run with the folder as its working directory.
  RunResult run_here(const std::string& program, const std::vector<std::string>& args, RunOptions options = {}) const;
  RunResult parle(const std::vector<std::string>& args, RunOptions options = {}) const {
    return run_here("parle", args, std::move(options));
  }
  RunResult tool(const std::string& program, const std::vector<std::string>& args) const {
    return run_here(program, args);
  }
};

}  // namespace testing_support
