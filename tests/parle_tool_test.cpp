// Whole-program runs of parle: exact standard output, standard error, exit status and
// files. The patched volumes parle must make are made by the patch programs themselves
// (or by the test helpers' own description of the rebuilt files); CRC-32 values come
// from a small bitwise implementation here, not from the library parle uses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <csignal>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/version.h"
#include "sample/sample_disk.h"
#include "tests/support/process.h"
#include "tests/support/sample_workspace.h"
#include "volume/image.h"

#ifndef PARLE_SAMPLE_DIR
#error "PARLE_SAMPLE_DIR must name the folder of the built sample disk"
#endif

using namespace testing_support;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Independent helpers -------------------------------------------------------------

// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320, inverted in and out).
std::uint32_t crc32_of(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string crc_hex(const Bytes& data) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", static_cast<unsigned>(crc32_of(data)));
  return s;
}

std::string hex2(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X", v);
  return s;
}

TEST(ParleToolTest, TheTestsCrcIsZlibs) {
  const std::string check = "123456789";
  EXPECT_EQ(crc_hex(Bytes(check.begin(), check.end())), "CBF43926");
}

// An image built by the sample helpers, as the bytes of its file (the helpers hand back
// either the bytes or an image object that holds them).
[[maybe_unused]] Bytes image_bytes(const Bytes& bytes) { return bytes; }
template <typename Image>
Bytes image_bytes(const Image& image) {
  return image.bytes();
}

Bytes sample_xdf_bytes() { return image_bytes(sample::sample_xdf()); }
Bytes sample_fdi_bytes() { return image_bytes(sample::sample_fdi()); }
Bytes sample_image_bytes(bool fdi, const std::vector<sample::SampleFile>& files) {
  return image_bytes(sample::sample_image(fdi, files));
}

// The sample's files as stored, by name.
const Bytes& sample_file(const std::string& name) {
  static const FileMap files = file_map(sample::sample_files());
  return files.at(name);
}

// What fix prints for a revision's rebuilt files over the sample, before its last line.
std::string fix_lines(int revision, const FileMap& files) {
  std::string out;
  for (const std::string& name : revision_files(revision)) {
    out += name + ": rebuilt by revision " + std::to_string(revision) + " (crc32 " + crc_hex(files.at(name)) + " -> " +
           crc_hex(rebuilt_file(revision, name, files.at(name))) + ")\n";
  }
  return out;
}

// Info's block for an image of the sample's geometry with `files`, and `verdicts` for
// the three revision lines.
std::string info_block(const std::string& image, const std::string& form, const FileMap& files,
                       const std::vector<std::string>& verdicts, bool write_protected = false) {
  std::string out = image + ": " + form + ", 77 cylinders, 2 heads, 8 sectors of 1024 bytes" +
                    (write_protected ? ", write-protected" : "") + "\n";
  // The verdict, as the sentence for these verdicts reads: the revision carried, else
  // the highest that applies.
  std::string sentence;
  for (std::size_t r = 1; r <= 3 && sentence.empty(); ++r) {
    if (verdicts[r - 1] == "patched")
      sentence = "This data disk already carries revision " + std::to_string(r) + "; there is nothing to do.";
  }
  for (std::size_t r = 3; r >= 1 && sentence.empty(); --r) {
    if (verdicts[r - 1] != "applies") continue;
    sentence = "This is the data disk and revision " + std::to_string(r) + " fits it" +
               (write_protected ? ", but the image is marked write-protected; 'parle fix --force' patches it all the same."
                                : "; 'parle fix' applies it.");
  }
  out += "  " + sentence + "\n";
  for (const char* name : {"CASTLE.TLK", "DWELLING.TLK", "KEEP.TLK", "TOWNE.TLK"}) {
    char line[96];
    std::snprintf(line, sizeof line, "  %-12s %6zu bytes  crc32 %s\n", name, files.at(name).size(),
                  crc_hex(files.at(name)).c_str());
    out += line;
  }
  // Each revision's line of what it is: the files its patch set rebuilds with the number
  // of its records, and, where it applies or was applied, the conversation records it
  // changes (as the dumps of the sample before and after each revision show them).
  static const char* const kSummary[] = {
      "rebuilds DWELLING.TLK, KEEP.TLK and TOWNE.TLK with 61 patch records",
      "rebuilds KEEP.TLK and TOWNE.TLK with 31 patch records",
      "rebuilds KEEP.TLK and TOWNE.TLK with 28 patch records",
  };
  static const char* const kRecords[] = {
      "7 conversation records (DWELLING.TLK 12; KEEP.TLK 1, 2, 3; TOWNE.TLK 14, 15, 36)",
      "3 conversation records (KEEP.TLK 1, 3; TOWNE.TLK 36)",
      "2 conversation records (KEEP.TLK 1; TOWNE.TLK 36)",
  };
  for (std::size_t r = 1; r <= 3; ++r) {
    const std::string& verdict = verdicts[r - 1];
    out += "  revision " + std::to_string(r) + ": " + verdict + "\n    " + kSummary[r - 1];
    if (verdict == "applies") out += std::string("; changes ") + kRecords[r - 1] + " on this disk";
    if (verdict == "patched") out += std::string("; changed ") + kRecords[r - 1] + " on this disk";
    out += "\n";
  }
  return out;
}

// The sample's files after `revision` (0: untouched).
FileMap sample_after(int revision) {
  return revision == 0 ? file_map(sample::sample_files()) : file_map(rebuilt_sample(revision, sample::sample_files()));
}

// ---- The sample in every form the build made -------------------------------------

struct FormSample {
  std::string file;    // name in the sample folder
  std::string form;    // what info must call it
  const char* reader;  // floptool's name of the form
};

std::vector<FormSample> sample_forms() {
  static const std::map<std::string, std::pair<std::string, const char*>> kFormOfExtension = {
      {"xdf", {"raw", "xdf"}}, {"hdm", {"raw", "xdf"}}, {"img", {"raw", "xdf"}}, {"fdi", {"fdi", "pc98_fdi"}},
      {"dip", {"dip", "dip"}}, {"d88", {"d88", "d88"}}, {"dim", {"dim", "dim"}}, {"nfd", {"nfd", "nfd"}},
      {"fdd", {"fdd", "fdd"}}, {"dcp", {"dcp", "dcx"}}};
  std::vector<FormSample> forms;
  for (const std::string& name : list_dir(PARLE_SAMPLE_DIR)) {
    if (name.rfind("K7_Wealdmor.", 0) != 0 && name.rfind("k7-wealdmoor.", 0) != 0) continue;
    // Only the forms the build wrote: a patched copy saved beside them (the README's first
    // command writes K7_Wealdmor.NEW.fdi there) is no sample.
    if (name.find('.') != name.rfind('.')) continue;
    const std::string ext = name.substr(name.rfind('.') + 1);
    const auto it = kFormOfExtension.find(ext);
    if (it != kFormOfExtension.end()) forms.push_back({name, it->second.first, it->second.second});
  }
  return forms;
}

std::string derived_name(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return name.substr(0, dot) + ".NEW" + name.substr(dot);
}

// `input` with the data of every sector it stores replaced by that sector of `volume`
// (raw sectors in order): what a fix that rewrites only sector data in place must give.
Bytes with_volume(const Bytes& input, const Bytes& volume) {
  DiskImage disk{};
  if (vol_open_any_mem(&disk, input.data(), input.size(), "input") != 0) return {};
  Bytes out = input;
  for (std::int32_t s = 0; s < disk.total_sectors; ++s) {
    if (disk.sector_states != nullptr && disk.sector_states[s] != SectorState::kStored) continue;
    const auto at = static_cast<std::size_t>(vol_sector_offset(&disk, s));
    const auto from = static_cast<std::size_t>(s) * static_cast<std::size_t>(disk.bytes_per_sector);
    std::copy(volume.begin() + static_cast<std::ptrdiff_t>(from),
              volume.begin() + static_cast<std::ptrdiff_t>(from) + disk.bytes_per_sector,
              out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  vol_free(&disk, 0);
  return out;
}

TEST(ParleToolTest, FixInEveryFormMatchesThePatchProgramOnTheRawForm) {
  const std::vector<FormSample> forms = sample_forms();
  std::vector<std::string> names;
  for (const FormSample& f : forms) names.push_back(f.form);
  ASSERT_NE(std::find(names.begin(), names.end(), "raw"), names.end());
  ASSERT_NE(std::find(names.begin(), names.end(), "fdi"), names.end());

  // The reference: revision 3 (the highest that applies to the sample) by its patch program.
  Scratch ref;
  ref.put("k7-wealdmoor.xdf", read_file(std::string(PARLE_SAMPLE_DIR) + "/k7-wealdmoor.xdf"));
  ASSERT_EQ(ref.tool("parlefix-xdf3", {"-o", "ref.xdf", "k7-wealdmoor.xdf"}).status, 0);
  const Bytes volume = ref.get("ref.xdf");
  const std::string floptool = find_tool("floptool");  // MAME's reader of every form, if installed
  const std::string timeout = find_tool("timeout");

  for (const FormSample& f : forms) {
    Scratch s;
    const Bytes input = read_file(std::string(PARLE_SAMPLE_DIR) + "/" + f.file);
    s.put(f.file, input);
    const RunResult r = s.parle({"fix", f.file});
    EXPECT_EQ(r.err, "") << f.file;
    EXPECT_EQ(r.out, fix_lines(3, sample_after(0)) + "saved '" + derived_name(f.file) + "'\n") << f.file;
    EXPECT_EQ(r.status, 0) << f.file;
    EXPECT_EQ(s.get(f.file), input) << f.file << ": the input changed";
    const Bytes output = s.get(derived_name(f.file));
    EXPECT_EQ(output.size(), input.size()) << f.file;
    EXPECT_TRUE(output == with_volume(input, volume)) << f.file << ": not the patch program's volume in the same form";
    // The independent reading: floptool's raw sectors of the output are the patch
    // program's volume.
    if (!floptool.empty()) {
      s.put("out.img", output);
      const RunResult conv =
          run_program(timeout, {"60", floptool, "flopconvert", f.reader, "xdf", s.dir / "out.img", s.dir / "out.raw"});
      ASSERT_EQ(conv.status, 0) << f.file << ": " << conv.out << conv.err;
      EXPECT_TRUE(s.get("out.raw") == volume) << f.file << ": floptool reads another volume";
    }

    // The output is recognised as the same form, carrying revision 3.
    const RunResult info = s.parle({"info", derived_name(f.file)});
    EXPECT_EQ(
        info.out,
        info_block(
            derived_name(f.file), f.form, sample_after(3),
            {"does not apply (KEEP.TLK: byte 0x04A7 is 0x" + hex2(sample_file("KEEP.TLK")[0x04B1]) + ", expected 0x13)",
             "does not apply (KEEP.TLK: byte 0x04A7 is 0x" + hex2(sample_file("KEEP.TLK")[0x04B1]) + ", expected 0x13)",
             "patched"}))
        << f.file;
  }
}

TEST(ParleToolTest, DumpInEveryFormIsTheDumpProgramsText) {
  Scratch ref;
  ref.put("k7-wealdmoor.xdf", sample_xdf_bytes());
  for (const bool offsets : {false, true}) {
    std::vector<std::string> args;
    if (offsets) args.push_back("--print-offset");
    args.push_back("k7-wealdmoor.xdf");
    const RunResult expected = ref.tool("parledump-xdf", args);
    ASSERT_EQ(expected.status, 0);
    for (const FormSample& f : sample_forms()) {
      Scratch s;
      s.put(f.file, read_file(std::string(PARLE_SAMPLE_DIR) + "/" + f.file));
      std::vector<std::string> parle_args = {"dump", f.file, "--sjis"};
      if (offsets) parle_args.emplace_back("--print-offset");
      const RunResult r = s.parle(parle_args);
      EXPECT_EQ(r.status, 0) << f.file;
      EXPECT_EQ(r.err, "") << f.file;
      EXPECT_TRUE(r.out == expected.out) << f.file << (offsets ? " with offsets" : "");
      // Without --sjis only the characters' encoding may differ, never the lines.
      parle_args.erase(parle_args.begin() + 2);
      const RunResult utf = s.parle(parle_args);
      EXPECT_EQ(utf.status, 0) << f.file;
      EXPECT_EQ(std::count(utf.out.begin(), utf.out.end(), '\n'), std::count(r.out.begin(), r.out.end(), '\n'));
    }
  }
}

TEST(ParleToolTest, DumpRefusesAFileItCannotPrint) {
  std::vector<sample::SampleFile> files = sample::sample_files();
  files[2].data[0] = 0;  // KEEP.TLK: npc count 0
  files[2].data[1] = 0;
  Scratch s;
  s.put("d.xdf", sample_image_bytes(false, files));
  const RunResult r = s.parle({"dump", "--sjis", "d.xdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "parle: d.xdf: KEEP.TLK: bad header (npc count: 0)\n");
  // The two files before it are printed whole, as the dump programs do.
  Scratch ref;
  ref.put("d.xdf", sample_image_bytes(false, files));
  const RunResult expected = ref.tool("parledump-xdf", {"d.xdf"});
  EXPECT_EQ(r.out, expected.out.substr(0, expected.out.find("KEEP.TLK:\n")));
}

// ---- Which revision fix picks -------------------------------------------------------

TEST(ParleToolTest, FixPicksTheRevisionOfTheDisksRelease) {
  struct Row {
    const char* name;
    const char* file;
    std::int32_t offset;  // one byte changed from the sample: only some revisions still fit
    int picked;
    const char* program;  // the patch program of that revision
  };
  const Row rows[] = {
      {"only revision 1 applies", "TOWNE.TLK", 0x689D, 1, "parlefix-xdf"},
      {"only revision 3 applies", "KEEP.TLK", 0x1911, 3, "parlefix-xdf3"},
      {"revisions 2 and 3 apply", "DWELLING.TLK", 0x19F8, 3, "parlefix-xdf3"},
  };
  for (const Row& row : rows) {
    std::vector<sample::SampleFile> files = sample::sample_files();
    for (sample::SampleFile& f : files) {
      if (upper_case(f.name) == row.file) f.data[static_cast<std::size_t>(row.offset)] ^= 0xFF;
    }
    Scratch s;
    s.put("disk.xdf", sample_image_bytes(false, files));
    const RunResult r = s.parle({"fix", "disk.xdf"});
    EXPECT_EQ(r.status, 0) << row.name;
    EXPECT_EQ(r.err, "") << row.name;
    EXPECT_EQ(r.out, fix_lines(row.picked, file_map(files)) + "saved 'disk.NEW.xdf'\n") << row.name;
    ASSERT_EQ(s.tool(row.program, {"-o", "ref.xdf", "disk.xdf"}).status, 0) << row.name;
    EXPECT_TRUE(s.get("disk.NEW.xdf") == s.get("ref.xdf")) << row.name;
  }
}

TEST(ParleToolTest, InfoNamesTheRevisionADiskCarries) {
  const std::string other =
      "does not apply (KEEP.TLK: byte 0x04A7 is 0x" + hex2(sample_file("KEEP.TLK")[0x04B1]) + ", expected 0x13)";
  ASSERT_NE(sample_file("KEEP.TLK")[0x04B1], 0x13);
  const char* programs[] = {"parlefix-fdi", "parlefix-fdi2", "parlefix-fdi3"};
  for (int revision = 1; revision <= 3; ++revision) {
    Scratch s;
    s.put("disk.fdi", sample_fdi_bytes());
    ASSERT_EQ(s.tool(programs[revision - 1], {"-o", "p.fdi", "disk.fdi"}).status, 0);
    std::vector<std::string> verdicts(3, other);
    verdicts[static_cast<std::size_t>(revision) - 1] = "patched";
    const RunResult r = s.parle({"info", "p.fdi", "disk.fdi"});
    EXPECT_EQ(r.out, info_block("p.fdi", "fdi", sample_after(revision), verdicts) + "\n" +
                         info_block("disk.fdi", "fdi", sample_after(0), {"applies", "applies", "applies"}))
        << revision;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // fix leaves it alone, with or without the revision named.
    const auto before = s.snapshot();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"fix", "p.fdi"},
          std::vector<std::string>{"fix", "-r", std::to_string(revision), "p.fdi"},
          std::vector<std::string>{"fix", "-f", "-o", "disk.fdi", "p.fdi"}}) {
      const RunResult f = s.parle(args);
      EXPECT_EQ(f.out, "p.fdi already carries revision " + std::to_string(revision) + "; nothing written\n")
          << revision;
      EXPECT_EQ(f.err, "");
      EXPECT_EQ(f.status, 0);
      EXPECT_TRUE(s.snapshot() == before) << revision << ": something was written";
    }
  }
}

TEST(ParleToolTest, ARevisionThatDoesNotApplyIsRefusedWithTheByteThatDiffers) {
  Scratch s;
  s.put("disk.fdi", sample_fdi_bytes());
  ASSERT_EQ(s.tool("parlefix-fdi", {"-o", "p1.fdi", "disk.fdi"}).status, 0);
  const std::string found = hex2(sample_file("KEEP.TLK")[0x04B1]);
  const auto before = s.snapshot();
  RunResult r = s.parle({"fix", "--revision=2", "p1.fdi"});
  EXPECT_EQ(r.err, "parle: p1.fdi: revision 2 does not apply (KEEP.TLK: byte 0x04A7 is 0x" + found +
                       ", expected 0x13); the image already carries revision 1\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);

  // No revision at all: every revision's first fault, in one line.
  std::vector<sample::SampleFile> files = sample::sample_files();
  files[2].data[0x04A8] = 0x47;  // KEEP.TLK
  s.put("bad.fdi", sample_image_bytes(true, files));
  const auto with_bad = s.snapshot();
  r = s.parle({"fix", "bad.fdi"});
  const std::string why = "KEEP.TLK: byte 0x04A8 is 0x47, expected 0x48";
  EXPECT_EQ(r.err, "parle: bad.fdi: no patch revision applies (revision 1: " + why + "; revision 2: " + why +
                       "; revision 3: " + why + ")\n");
  EXPECT_EQ(r.status, 1);
  r = s.parle({"fix", "-r3", "bad.fdi"});
  EXPECT_EQ(r.err, "parle: bad.fdi: revision 3 does not apply (" + why + "); 'parle info' shows every revision\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(s.snapshot() == with_bad);
}

// ---- Output, prompt and dry run ----------------------------------------------------

TEST(ParleToolTest, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo) {
  const Bytes patched = sample_image_bytes(true, rebuilt_sample(3, sample::sample_files()));
  const Bytes old_output = {'o', 'l', 'd'};
  const std::string lines = fix_lines(3, sample_after(0));
  const std::string prompt = "overwrite 'K7_Wealdmor.NEW.fdi'? [y/N] ";
  const std::string kept = "parle: K7_Wealdmor.NEW.fdi: not replaced; nothing written\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool terminal;
    std::string typed;
    int status;
    std::string out;
    std::string err;
    bool replaced;
  };
  const Row rows[] = {
      {"terminal, y",
       {"fix", "K7_Wealdmor.fdi"},
       true,
       "y\n",
       0,
       lines + "replaced 'K7_Wealdmor.NEW.fdi'\n",
       prompt,
       true},
      {"terminal, Yes",
       {"fix", "K7_Wealdmor.fdi"},
       true,
       "Yes\n",
       0,
       lines + "replaced 'K7_Wealdmor.NEW.fdi'\n",
       prompt,
       true},
      {"terminal, n", {"fix", "K7_Wealdmor.fdi"}, true, "n\n", 1, "", prompt + kept, false},
      {"terminal, empty line", {"fix", "K7_Wealdmor.fdi"}, true, "\n", 1, "", prompt + kept, false},
      {"terminal, end of input", {"fix", "K7_Wealdmor.fdi"}, true, "\x04", 1, "", prompt + "\n" + kept, false},
      {"no terminal",
       {"fix", "K7_Wealdmor.fdi"},
       false,
       "y\n",
       1,
       "",
       "parle: K7_Wealdmor.NEW.fdi exists; use --force to replace it\n",
       false},
      {"no terminal, --force",
       {"fix", "--force", "K7_Wealdmor.fdi"},
       false,
       "",
       0,
       lines + "replaced 'K7_Wealdmor.NEW.fdi'\n",
       "",
       true},
      {"terminal, -f asks nothing",
       {"fix", "K7_Wealdmor.fdi", "-f"},
       true,
       "n\n",
       0,
       lines + "replaced 'K7_Wealdmor.NEW.fdi'\n",
       "",
       true},
      {"dry run on a terminal asks nothing",
       {"fix", "-n", "K7_Wealdmor.fdi"},
       true,
       "y\n",
       0,
       lines + "would replace 'K7_Wealdmor.NEW.fdi'\n",
       "",
       false},
      {"dry run without a terminal refuses nothing",
       {"fix", "--dry-run", "K7_Wealdmor.fdi"},
       false,
       "",
       0,
       lines + "would replace 'K7_Wealdmor.NEW.fdi'\n",
       "",
       false},
  };
  for (const Row& row : rows) {
    Scratch s;
    s.put("K7_Wealdmor.fdi", sample_fdi_bytes());
    s.put("K7_Wealdmor.NEW.fdi", old_output);
    RunOptions options;
    options.terminal_input = row.terminal;
    options.stdin_text = row.typed;
    const RunResult r = s.parle(row.args, options);
    EXPECT_EQ(r.status, row.status) << row.name;
    EXPECT_EQ(r.out, row.out) << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
    EXPECT_TRUE(s.get("K7_Wealdmor.NEW.fdi") == (row.replaced ? patched : old_output)) << row.name;
    EXPECT_TRUE(s.get("K7_Wealdmor.fdi") == sample_fdi_bytes()) << row.name;
    EXPECT_EQ(list_dir(s.dir.path()), (std::vector<std::string>{"K7_Wealdmor.NEW.fdi", "K7_Wealdmor.fdi"})) << row.name;
  }
}

TEST(ParleToolTest, DryRunLeavesTheDirectoryAsItWas) {
  Scratch s;
  s.put("K7_Wealdmor.fdi", sample_fdi_bytes());
  const auto before = s.snapshot();
  const RunResult r = s.parle({"fix", "K7_Wealdmor.fdi", "-n", "-o", "out.fdi"});
  EXPECT_EQ(r.out, fix_lines(3, sample_after(0)) + "would save 'out.fdi'\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(s.snapshot() == before);
}

TEST(ParleToolTest, TheInputItselfIsReplacedWhenNamedAsTheOutput) {
  const Bytes patched = sample_image_bytes(false, rebuilt_sample(2, sample::sample_files()));
  for (const bool terminal : {false, true}) {
    Scratch s;
    s.put("disk.xdf", sample_xdf_bytes());
    RunOptions options;
    options.terminal_input = terminal;
    options.stdin_text = terminal ? "y\n" : "";
    // Without a terminal to ask at, -f says yes.
    const RunResult r = s.parle(terminal ? std::vector<std::string>{"fix", "-r", "2", "-o", "disk.xdf", "disk.xdf"}
                                         : std::vector<std::string>{"fix", "-f", "-r", "2", "-o", "disk.xdf", "disk.xdf"},
                                options);
    EXPECT_EQ(r.status, 0) << terminal;
    EXPECT_EQ(r.out, fix_lines(2, sample_after(0)) + "replaced 'disk.xdf'\n") << terminal;
    EXPECT_TRUE(s.get("disk.xdf") == patched) << terminal;
    EXPECT_EQ(list_dir(s.dir.path()), std::vector<std::string>{"disk.xdf"}) << terminal;
  }
}

TEST(ParleToolTest, AFixThatCannotLoadOrSaveWritesNothing) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string err_start;  // the one line on standard error begins so
  };
  const Row rows[] = {
      {"missing image", {"fix", "nope.fdi"}, "parle: nope.fdi: cannot open: No such file or directory\n"},
      {"a directory as the image", {"fix", "sub"}, "parle: sub: is a directory, not a disk image\n"},
      {"a directory as the output",
       {"fix", "-o", "sub", "disk.fdi"},
       "parle: sub is a directory; name the output file with --output\n"},
      {"an output in no directory",
       {"fix", "-o", "none/out.fdi", "disk.fdi"},
       "parle: none/out.fdi: cannot save: the folder does not exist; create it or choose another output\n"},
      {"a dry run into no directory",
       {"fix", "-n", "-o", "none/out.fdi", "disk.fdi"},
       "parle: none/out.fdi: cannot save: the folder does not exist; create it or choose another output\n"},
      {"a loop of links as the output",
       {"fix", "-f", "-o", "loop.fdi", "disk.fdi"},
       "parle: loop.fdi: cannot save: too many levels of symbolic links (a loop?); fix the link or choose another "
       "output\n"},
  };
  for (const Row& row : rows) {
    Scratch s;
    s.put("disk.fdi", sample_fdi_bytes());
    std::filesystem::create_directory(s.dir / "sub");
    std::filesystem::create_symlink("loop.fdi", s.dir / "loop.fdi");
    const auto before = s.snapshot();
    const RunResult r = s.parle(row.args);
    EXPECT_EQ(r.status, 1) << row.name;
    EXPECT_EQ(r.out, "") << row.name;
    EXPECT_EQ(r.err.substr(0, row.err_start.size()), row.err_start) << row.name;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << row.name << ": " << r.err;
    EXPECT_TRUE(s.snapshot() == before) << row.name;
    EXPECT_TRUE(list_dir(s.dir / "sub").empty()) << row.name;
  }
}

// A dry run as another user promises only what the real run would do: a read-only
// output it may not replace is refused by both, with the same line.
TEST(ParleToolTest, ADryRunRefusesWhatTheRealRunWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  Scratch s;
  ASSERT_EQ(chmod(s.dir.path().c_str(), 0777), 0);
  s.put("disk.fdi", sample_fdi_bytes());
  s.put("out.fdi", {1, 2, 3});
  ASSERT_EQ(chmod((s.dir / "out.fdi").c_str(), 0444), 0);
  // A copy of the program in a folder of its own, since the build tree may be closed to
  // that user.
  TempDir bin;
  ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
  write_file(bin / "parle", read_file(program_path("parle")));
  ASSERT_EQ(chmod((bin / "parle").c_str(), 0755), 0);
  const auto before = s.snapshot();
  for (const bool dry : {true, false}) {
    RunOptions options;
    options.uid = 65534;
    options.cwd = s.dir.path();
    std::vector<std::string> args = {"fix", "-f", "-o", "out.fdi", "disk.fdi"};
    if (dry) args.insert(args.begin() + 1, "-n");
    const RunResult r = run_program(bin / "parle", args, options);
    EXPECT_EQ(r.status, 1) << dry;
    EXPECT_EQ(r.out, "") << dry;
    EXPECT_EQ(r.err, "parle: out.fdi: cannot save: the file is read-only; make it writable or choose another output\n")
        << dry;
    EXPECT_TRUE(s.snapshot() == before) << dry;
  }
}

// What is not a file on a disk is refused at once with what it is, never waited on;
// standard input is read as an image only when it is named '-'.
TEST(ParleToolTest, InputsThatAreNotFilesAreRefusedAtOnce) {
  Scratch s;
  ASSERT_EQ(mkfifo((s.dir / "fifo.d88").c_str(), 0644), 0);
  const std::string fifo =
      "is a FIFO (a pipe), not a disk image; to read an image from standard input, name it as '-'\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_text;
    std::string err;
  };
  const Row rows[] = {
      {"info of a FIFO", {"info", "fifo.d88"}, "", "parle: fifo.d88: " + fifo},
      {"dump of a FIFO", {"dump", "fifo.d88"}, "", "parle: fifo.d88: " + fifo},
      {"a dry-run fix of a FIFO", {"fix", "-n", "fifo.d88"}, "", "parle: fifo.d88: " + fifo},
      {"a FIFO alone", {"fifo.d88"}, "", "parle: fifo.d88: " + fifo},
      {"a pipe as /dev/stdin", {"info", "/dev/stdin"}, "data", "parle: /dev/stdin: " + fifo},
      {"a device", {"info", "/dev/zero"}, "",
       "parle: /dev/zero: is a device, not a disk image; save the disk as an image file first\n"},
      {"fix of standard input with no output named", {"fix", "-"}, "", "parle: an image read from standard input "
       "has no name to save it by; name the output with --output\n"},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.timeout_ms = 5000;
    options.stdin_text = row.stdin_text;
    const RunResult r = s.parle(row.args, options);
    EXPECT_NE(r.status, 128 + SIGKILL) << row.name << ": still waiting after 5 seconds";
    EXPECT_NE(r.status, 0) << row.name;
    EXPECT_EQ(r.out, "") << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
  }
  // The fixed programs refuse a FIFO where they would open it (their image name is fixed).
  ASSERT_EQ(mkfifo((s.dir / "K7_Wealdmor.fdi").c_str(), 0644), 0);
  RunOptions options;
  options.timeout_ms = 5000;
  options.cwd = s.dir.path();
  const RunResult fixed = run_program(program_path("parledump-fdi"), {}, options);
  EXPECT_EQ(fixed.status, 1);
  EXPECT_EQ(fixed.out, "open error 'K7_Wealdmor.fdi'\nERROR: read disk image 'K7_Wealdmor.fdi'\n");

  // '-': the image comes from standard input, and is called '-'.
  Scratch t;
  t.put("disk.fdi", sample_fdi_bytes());
  const RunResult named = t.parle({"info", "disk.fdi"});
  const Bytes image = sample_fdi_bytes();
  RunOptions piped;
  piped.stdin_text.assign(image.begin(), image.end());
  const RunResult from_stdin = t.parle({"info", "-"}, piped);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, std::regex_replace(named.out, std::regex("^disk\\.fdi:"), "-:"));
  const RunResult fixed_from_stdin = t.parle({"fix", "-o", "out.fdi", "-"}, piped);
  EXPECT_EQ(fixed_from_stdin.status, 0) << fixed_from_stdin.err;
  EXPECT_TRUE(t.get("out.fdi") == sample_image_bytes(true, rebuilt_sample(3, sample::sample_files())));
}

// The default output is named from the file's own name: a dot in a folder's name is
// no extension, and a name without one gets .NEW at its end.
TEST(ParleToolTest, TheDefaultOutputStaysInTheImagesFolder) {
  Scratch s;
  std::filesystem::create_directories(s.dir / "john.doe");
  std::filesystem::create_directories(s.dir / "john.NEW.doe");
  s.put("john.doe/WEALDMOOR", sample_fdi_bytes());
  s.put("john.doe/disk.v1.fdi", sample_fdi_bytes());
  s.put("noext", sample_fdi_bytes());
  s.put(".hidden", sample_fdi_bytes());
  const std::pair<std::string, std::string> rows[] = {
      {"john.doe/WEALDMOOR", "john.doe/WEALDMOOR.NEW"},
      {"john.doe/disk.v1.fdi", "john.doe/disk.v1.NEW.fdi"},
      {"./noext", "./noext.NEW"},
      {".hidden", ".hidden.NEW"},
  };
  for (const auto& [input, output] : rows) {
    const RunResult r = s.parle({"fix", input});
    EXPECT_EQ(r.status, 0) << input << ": " << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind("saved")), "saved '" + output + "'\n") << input;
    EXPECT_TRUE(file_exists(s.dir / output)) << input;
  }
  EXPECT_TRUE(list_dir(s.dir / "john.NEW.doe").empty());
}

// A save that is complete is a success, even when its report cannot be printed; the
// report's loss is told on standard error, with the name the image was saved as.
TEST(ParleToolTest, ASavedImageIsASuccessEvenWhenStandardOutputIsLost) {
  Scratch s;
  s.put("disk.fdi", sample_fdi_bytes());
  RunOptions options;
  options.stdout_path = "/dev/full";
  const RunResult r = s.parle({"fix", "disk.fdi"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "parle: standard output: write error; the image was saved as 'disk.NEW.fdi'\n");
  EXPECT_TRUE(s.get("disk.NEW.fdi") == sample_image_bytes(true, rebuilt_sample(3, sample::sample_files())));
  // Nothing saved: the lost output is a failure, as for every other command.
  const RunResult dry = s.parle({"fix", "-n", "-o", "other.fdi", "disk.fdi"}, options);
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(dry.err, "parle: standard output: write error\n");
}

// A temporary file left by a save that was killed is pointed out by the next save into
// its folder, with how to remove it.
TEST(ParleToolTest, ALeftoverOfAStoppedSaveIsPointedOut) {
  Scratch s;
  s.put("disk.fdi", sample_fdi_bytes());
  std::filesystem::create_directories(s.dir / "out");
  s.put("out/.parle-save-k3J9aQ", {1, 2, 3});
  const RunResult r = s.parle({"fix", "-o", "out/disk.fdi", "disk.fdi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "parle: 'out/.parle-save-k3J9aQ' was left by a save that was stopped; unless another save is running, "
            "remove it (rm -- 'out/.parle-save-k3J9aQ')\n");
  EXPECT_EQ(list_dir(s.dir / "out"), (std::vector<std::string>{".parle-save-k3J9aQ", "disk.fdi"}));
}

TEST(ParleToolTest, VerboseAddsThePatchProgramsRecordLinesOnStandardError) {
  Scratch s;
  s.put("K7_Wealdmor.fdi", sample_fdi_bytes());
  const RunResult r = s.parle({"fix", "-v", "-r1", "K7_Wealdmor.fdi"});
  EXPECT_EQ(r.err, golden("parle-fix-v-r1.err"));
  EXPECT_EQ(r.out, fix_lines(1, sample_after(0)) + "saved 'K7_Wealdmor.NEW.fdi'\n");
  EXPECT_EQ(r.status, 0);
}

TEST(ParleToolTest, OptionsComeInEveryForm) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string written;  // the output file
  };
  const Row rows[] = {
      {"--output=PATH", {"fix", "--output=a.xdf", "disk.xdf"}, "a.xdf"},
      {"-oPATH", {"fix", "-oa.xdf", "disk.xdf"}, "a.xdf"},
      {"options after the image", {"fix", "disk.xdf", "-o", "a.xdf", "-r", "3"}, "a.xdf"},
      {"clustered short options", {"fix", "-fr3", "disk.xdf"}, "disk.NEW.xdf"},
      {"-- before an image named like an option", {"fix", "--", "-disk.xdf"}, "-disk.NEW.xdf"},
  };
  for (const Row& row : rows) {
    Scratch s;
    s.put("disk.xdf", sample_xdf_bytes());
    s.put("-disk.xdf", sample_xdf_bytes());
    const RunResult r = s.parle(row.args);
    EXPECT_EQ(r.status, 0) << row.name << ": " << r.err;
    EXPECT_TRUE(file_exists(s.dir / row.written)) << row.name;
  }
}

// An image and no command, as Explorer starts parle for an image dropped onto it: info,
// then the offer to fix it with the revision fix would pick, answered on standard input.
// On Linux the console never closes with the program, so nothing waits for Enter.
TEST(ParleToolTest, AnImageAloneShowsItsInfoAndOffersTheFix) {
  const Bytes patched = sample_image_bytes(false, rebuilt_sample(3, sample::sample_files()));
  const std::string info = info_block("disk.xdf", "raw", sample_after(0), {"applies", "applies", "applies"});
  const std::string offer = "fix it with revision 3 and save it as 'disk.NEW.xdf'? [y/N] ";
  // At a terminal the text is offered too, after the fix.
  const std::string text_offer = "save the conversation text as 'disk.xdf.txt'? [y/N] ";
  const std::string saved = fix_lines(3, sample_after(0)) + "saved 'disk.NEW.xdf'\n";
  struct Row {
    const char* name;
    std::string image;  // the one operand
    bool terminal;
    std::string typed;
    bool output_there;  // disk.NEW.xdf exists before the run
    int status;
    std::string out;
    std::string err;
    bool fixed;  // disk.NEW.xdf holds the patched image afterwards
  };
  const Row rows[] = {
      {"terminal, y", "disk.xdf", true, "y\nn\n", false, 0, info + saved, offer + text_offer, true},
      {"terminal, n", "disk.xdf", true, "n\nn\n", false, 0, info, offer + text_offer, false},
      {"terminal, end of input", "disk.xdf", true, "\x04", false, 0, info, offer + "\n", false},
      {"no terminal, y", "disk.xdf", false, "y\n", false, 0, info + saved, offer, true},
      {"no terminal, no input", "disk.xdf", false, "", false, 0, info, offer + "\n", false},
      {"terminal, y, and y to replace the output", "disk.xdf", true, "y\ny\nn\n", true, 0,
       info + fix_lines(3, sample_after(0)) + "replaced 'disk.NEW.xdf'\n",
       offer + "overwrite 'disk.NEW.xdf'? [y/N] " + text_offer, true},
      // Nothing to fix: the verdict ends what is shown, and the text is offered.
      {"already patched: nothing offered but the text", "disk.NEW.xdf", true, "n\n", true, 0,
       info_block(
           "disk.NEW.xdf", "raw", sample_after(3),
           {"does not apply (KEEP.TLK: byte 0x04A7 is 0x" + hex2(sample_file("KEEP.TLK")[0x04B1]) + ", expected 0x13)",
            "does not apply (KEEP.TLK: byte 0x04A7 is 0x" + hex2(sample_file("KEEP.TLK")[0x04B1]) + ", expected 0x13)",
            "patched"}) +
           "This data disk already carries revision 3; there is nothing to do.\n",
       "save the conversation text as 'disk.NEW.xdf.txt'? [y/N] ", true},
      // Expected: whatever `parle info notes.txt` says, and nothing more.
      {"not an image: info's error, nothing offered", "notes.txt", true, "y\n", false, 1, "", "", false},
      {"a mistyped image name: no such file", "nothere.xdf", true, "y\n", false, 1, "",
       "parle: nothere.xdf: no such file; check its name (the commands are info, fix, dump and changes)\n", false},
      {"an empty folder dropped", "sub", true, "y\n", false, 1, "",
       "parle: sub: holds neither the conversation files nor a disk image; drop the disk image file itself\n", false},
      {"a word that is no command and names no file", "frobnicate", true, "y\n", false, 1, "",
       "parle: frobnicate: no such file; check its name (the commands are info, fix, dump and changes)\n", false},
      {"a command mistyped", "chnages", true, "y\n", false, 2, "",
       "parle: unknown command 'chnages' (did you mean 'changes'?); see 'parle --help'\n", false},
  };
  for (const Row& row : rows) {
    Scratch s;
    s.put("disk.xdf", sample_xdf_bytes());
    s.put("notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
    std::filesystem::create_directory(s.dir / "sub");
    if (row.output_there) s.put("disk.NEW.xdf", row.image == "disk.NEW.xdf" ? patched : Bytes{'o', 'l', 'd'});
    RunOptions options;
    options.terminal_input = row.terminal;
    options.stdin_text = row.typed;
    const RunResult r = s.parle({row.image}, options);
    std::string err = row.err;
    if (row.image == "notes.txt") {
      const RunResult info_run = s.parle({"info", "notes.txt"});
      ASSERT_NE(info_run.err, "");
      err = info_run.err;
    }
    EXPECT_EQ(r.status, row.status) << row.name;
    EXPECT_EQ(r.out, row.out) << row.name;
    EXPECT_EQ(r.err, err) << row.name;
    EXPECT_TRUE(s.get("disk.xdf") == sample_xdf_bytes()) << row.name << ": the image changed";
    if (row.fixed) {
      EXPECT_TRUE(s.get("disk.NEW.xdf") == patched) << row.name;
    } else if (row.output_there) {
      EXPECT_TRUE(s.get("disk.NEW.xdf") == Bytes({'o', 'l', 'd'})) << row.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(s.dir / "disk.NEW.xdf")) << row.name << ": something was saved";
    }
  }
}

TEST(ParleToolTest, UsageErrorsExitTwoAndWriteNothing) {
  struct Row {
    std::vector<std::string> args;
    std::string err;  // exact, or empty: one line beginning "parle"
  };
  const Row rows[] = {
      {{}, "parle: no command given (info, fix, dump or changes); see 'parle --help'\n"},
      {{"patch", "disk.xdf"}, "parle: unknown command 'patch' (info, fix, dump or changes); see 'parle --help'\n"},
      {{"inf", "disk.xdf"}, "parle: unknown command 'inf' (did you mean 'info'?); see 'parle --help'\n"},
      {{"dupm", "disk.xdf"}, "parle: unknown command 'dupm' (did you mean 'dump'?); see 'parle --help'\n"},
      {{"changes"}, "parle changes: no image given; see 'parle changes --help'\n"},
      {{"changes", "-r", "4", "disk.xdf"},
       "parle changes: revision '4' does not exist (1, 2 or 3); see 'parle changes --help'\n"},
      {{"--json", "info", "disk.xdf"}, "parle: unknown option '--json' before the command; see 'parle --help'\n"},
      {{"fix"}, "parle fix: no image given; see 'parle fix --help'\n"},
      {{"fix", "-r", "4", "disk.xdf"},
       "parle fix: revision '4' does not exist: give 1, 2 or 3; see 'parle fix --help'\n"},
      {{"fix", "--revision=0", "disk.xdf"}, ""},
      {{"fix", "-r", "1x", "disk.xdf"}, ""},
      {{"fix", "disk.xdf", "-r"}, "parle fix: option '-r' needs a value; see 'parle fix --help'\n"},
      {{"fix", "disk.xdf", "--output"}, "parle fix: option '--output' needs a value; see 'parle fix --help'\n"},
      {{"fix", "-x", "disk.xdf"}, "parle fix: unknown option '-x'; see 'parle fix --help'\n"},
      {{"fix", "--frobnicate", "disk.xdf"}, "parle fix: unknown option '--frobnicate'; see 'parle fix --help'\n"},
      {{"fix", "disk.xdf", "disk.xdf"},
       "parle fix: one image at a time ('disk.xdf' is one too many); see 'parle fix --help'\n"},
      {{"info"}, "parle info: no image given; see 'parle info --help'\n"},
      {{"info", "--sjis", "disk.xdf"}, ""},
      {{"dump"}, "parle dump: no image given; see 'parle dump --help'\n"},
      {{"dump", "disk.xdf", "disk.xdf"}, ""},
      {{"dump", "--json", "disk.xdf"}, ""},
  };
  for (const Row& row : rows) {
    Scratch s;
    s.put("disk.xdf", sample_xdf_bytes());
    const auto before = s.snapshot();
    const RunResult r = s.parle(row.args);
    std::string name;
    for (const std::string& a : row.args) name += " " + a;
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "") << name;
    if (!row.err.empty()) {
      EXPECT_EQ(r.err, row.err) << name;
    } else {
      EXPECT_EQ(r.err.rfind("parle", 0), 0u) << name;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name;
    }
    EXPECT_TRUE(s.snapshot() == before) << name;
  }
}

TEST(ParleToolTest, HelpAndVersion) {
  Scratch s;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"-h"},
                                               {"fix", "--help"},
                                               {"fix", "disk.xdf", "-h"},
                                               {"info", "-h"},
                                               {"dump", "--help"}}) {
    const RunResult r = s.parle(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out.rfind("usage: parle", 0), 0u) << args[0];
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"info", "--version"}}) {
    const RunResult r = s.parle(args);
    EXPECT_EQ(r.out, std::string("parle ") + kParleVersion + "\n");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_STREQ(kParleVersion, "1.1.0");
}

// ---- info: several images, errors, JSON ----------------------------------------------

TEST(ParleToolTest, InfoReportsEveryImageAndFailsIfAnyCannotBeRead) {
  Scratch s;
  s.put("disk.xdf", sample_xdf_bytes());
  s.put("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  std::vector<sample::SampleFile> files = sample::sample_files();
  files.erase(files.begin() + 1);  // no DWELLING.TLK
  s.put("nodwell.xdf", sample_image_bytes(false, files));

  const RunResult r = s.parle({"info", "missing.fdi", "disk.xdf", "notes.txt", "nodwell.xdf"});
  EXPECT_EQ(r.status, 1);
  // The loader's own words for a file that is no image are its business; the line is parle's.
  const std::string missing = "parle: missing.fdi: cannot open: No such file or directory\n";
  EXPECT_EQ(r.err.substr(0, missing.size()), missing);
  EXPECT_EQ(r.err.find("parle: notes.txt: ", missing.size()), missing.size()) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  const FileMap all = sample_after(0);
  std::string nodwell =
      info_block("nodwell.xdf", "raw", all, {"does not apply (DWELLING.TLK: not found)", "applies", "applies"});
  const std::string dwelling_line = "  DWELLING.TLK   9466 bytes  crc32 " + crc_hex(all.at("DWELLING.TLK")) + "\n";
  nodwell.replace(nodwell.find(dwelling_line), dwelling_line.size(), "  DWELLING.TLK not found\n");
  EXPECT_EQ(r.out, info_block("disk.xdf", "raw", all, {"applies", "applies", "applies"}) + "\n" + nodwell);
}

// Turns parle's JSON back into info's text (and its error lines into parle's standard
// error), checking the fields' types on the way.
constexpr const char* kJsonToText = R"PY(
import json, re, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
assert isinstance(data, list)
blocks = []
codes = ("fits", "write-protected", "patched", "not-data-disk", "differs", "unreadable")
for o in data:
    assert o["verdict"]["code"] in codes and o["verdict"]["sentence"].endswith("."), o
    if "error" in o:
        assert set(o) == {"image", "error", "verdict"} and o["verdict"]["code"] == "unreadable", o
        sys.stderr.buffer.write(("parle: %s: %s\n" % (o["image"], o["error"])).encode("utf-8"))
        continue
    assert o["warnings"] == [], o
    assert o["form"] in ("raw", "fdi", "dip", "d88", "dim", "nfd", "fdd", "dcp")
    g = o["geometry"]
    lines = ["%s: %s, %d cylinders, %d heads, %d sectors of %d bytes%s" % (o["image"], o["form"], g["cylinders"],
             g["heads"], g["sectors_per_track"], g["bytes_per_sector"], ", write-protected" if o["write_protected"] else ""),
             "  " + o["verdict"]["sentence"]]
    for f in o["files"]:
        if "error" in f:
            lines.append("  %-12s %s" % (f["name"], f["error"]))
        else:
            assert re.fullmatch("[0-9A-F]{8}", f["crc32"]), f
            lines.append("  %-12s %6d bytes  crc32 %s" % (f["name"], f["size"], f["crc32"]))
    for r in o["revisions"]:
        assert r["status"] in ("applies", "patched", "does not apply")
        assert (r["reason"] is None) == (r["status"] != "does not apply")
        lines.append("  revision %d: %s%s" % (r["revision"], r["status"], " (%s)" % r["reason"] if r["reason"] else ""))
        what = "    " + r["summary"]
        changed = r["records_changed"]
        assert (changed is None) == (r["status"] == "does not apply"), r
        if changed is not None:
            listed, last = "", None
            for c in changed:
                listed += (", %d" % c["record"]) if c["file"] == last else \
                          ("%s%s %d" % ("; " if last else " (", c["file"], c["record"]))
                last = c["file"]
            what += "; %s %d conversation record%s%s on this disk" % (
                "changed" if r["status"] == "patched" else "changes", len(changed), "" if len(changed) == 1 else "s",
                listed + ")" if changed else "")
        lines.append(what)
    blocks.append("\n".join(lines) + "\n")
sys.stdout.buffer.write("\n".join(blocks).encode("utf-8"))
)PY";

TEST(ParleToolTest, JsonParsesAndHoldsWhatInfoPrints) {
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  Scratch s;
  s.put("disk.fdi", sample_fdi_bytes());
  ASSERT_EQ(s.tool("parlefix-fdi2", {"-o", "p2.fdi", "disk.fdi"}).status, 0);
  const std::string odd_name = "odd\xff\xfe name.xdf";  // not UTF-8
  s.put(odd_name, sample_xdf_bytes());
  s.put("junk.img", Bytes(3000, 0xE5));

  const std::vector<std::string> images = {"disk.fdi", "p2.fdi", odd_name, "junk.img", "gone.xdf"};
  std::vector<std::string> args = {"info"};
  args.insert(args.end(), images.begin(), images.end());
  const RunResult text = s.parle(args);
  args.insert(args.begin() + 1, "--json");
  const RunResult json = s.parle(args);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(json.err, text.err);
  s.put("out.json", Bytes(json.out.begin(), json.out.end()));

  const RunResult back = run_program(python, {"-c", kJsonToText, s.dir / "out.json"});
  ASSERT_EQ(back.status, 0) << back.err;
  // Bytes that are not UTF-8 come back as U+FFFD, one for each.
  std::string expected_out = text.out;
  std::string expected_err = text.err;
  for (std::string* t : {&expected_out, &expected_err}) {
    for (std::size_t at; (at = t->find_first_of("\xff\xfe")) != std::string::npos;) t->replace(at, 1, "\xEF\xBF\xBD");
  }
  EXPECT_EQ(back.out, expected_out);
  EXPECT_EQ(back.err, expected_err);
  EXPECT_NE(text.out.find("  revision 2: patched\n"), std::string::npos);
}

// ---- Write protection ----------------------------------------------------------------

TEST(ParleToolTest, AWriteProtectedImageIsPatchedOnlyWithForceAndStaysProtected) {
  const std::string d88 = std::string(PARLE_SAMPLE_DIR) + "/K7_Wealdmor.d88";
  if (!file_exists(d88)) GTEST_SKIP() << "the build made no D88 sample";
  constexpr std::size_t kD88WriteProtect = 0x1A;  // 1 byte: 0x10 on, 0x00 off
  Bytes image = read_file(d88);
  image[kD88WriteProtect] = 0x10;
  Scratch s;
  s.put("disk.d88", image);
  RunResult r = s.parle({"fix", "disk.d88"});
  EXPECT_EQ(r.err, "parle: disk.d88: the image is marked write-protected; use --force to patch it all the same\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(list_dir(s.dir.path()), std::vector<std::string>{"disk.d88"});
  r = s.parle({"fix", "-f", "disk.d88"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Bytes out = s.get("disk.NEW.d88");
  ASSERT_EQ(out.size(), image.size());
  EXPECT_EQ(out[kD88WriteProtect], 0x10);
  r = s.parle({"info", "disk.NEW.d88"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "disk.NEW.d88: d88, 77 cylinders, 2 heads, 8 sectors of 1024 bytes, write-protected\n");
}

}  // namespace

namespace {

// Images kept in archives: info looks inside, fix patches the one data disk and writes it
// uncompressed beside the archive, and a member can be named as ARCHIVE:MEMBER. The
// archives are made by the real zip and gzip programs.
TEST(ParleToolTest, ImagesInsideArchives) {
  const std::string zip = find_tool("zip");
  const std::string gzip = find_tool("gzip");
  if (zip.empty() || gzip.empty()) GTEST_SKIP() << "zip or gzip is not installed";
  Scratch s;
  const Bytes d88 = read_file(std::string(PARLE_SAMPLE_DIR) + "/K7_Wealdmor.d88");
  s.put("K7_Wealdmor.d88", d88);
  s.put("copy.d88", d88);
  s.put("README.TXT", Bytes{'h', 'i', '\n'});
  RunOptions in_dir;
  in_dir.cwd = s.dir.path();
  ASSERT_EQ(run_program(zip, {"-q", "-9", "one.zip", "K7_Wealdmor.d88", "README.TXT"}, in_dir).status, 0);
  ASSERT_EQ(run_program(zip, {"-q", "-0", "two.zip", "K7_Wealdmor.d88", "copy.d88"}, in_dir).status, 0);
  ASSERT_EQ(run_program(gzip, {"-k", "copy.d88"}, in_dir).status, 0);
  s.put("other.7z", Bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4});
  // What fix makes of the plain image is what it must make of the image in an archive.
  ASSERT_EQ(s.parle({"fix", "-o", "plain.NEW.d88", "K7_Wealdmor.d88"}).status, 0);
  const Bytes expected = s.get("plain.NEW.d88");

  const RunResult plain_info = s.parle({"info", "K7_Wealdmor.d88"});
  const RunResult info = s.parle({"info", "one.zip"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out, "one.zip:" + plain_info.out);
  EXPECT_EQ(info.err, "parle: one.zip:README.TXT: not a disk image parle reads (left out)\n");

  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
    const char* written;  // the file the fix writes, or null
  };
  const Row rows[] = {
      {"the one data disk of a zip", {"fix", "one.zip"}, 0, "", "K7_Wealdmor.NEW.d88"},
      {"a zip of two data disks", {"fix", "two.zip"}, 1,
       "parle: two.zip: holds several data disks (two.zip:K7_Wealdmor.d88, two.zip:copy.d88); name one as "
       "two.zip:MEMBER\n",
       nullptr},
      {"one member named", {"fix", "two.zip:copy.d88"}, 0, "", "copy.NEW.d88"},
      {"a gzip of one image", {"fix", "-o", "gz.NEW.d88", "copy.d88.gz"}, 0, "", "gz.NEW.d88"},
      {"a member that is not there", {"fix", "two.zip:nothing.d88"}, 1,
       "parle: two.zip:nothing.d88: has no member 'nothing.d88'\n", nullptr},
      {"a 7z archive", {"info", "other.7z"}, 1, "parle: other.7z: is a 7z archive; extract the image from it first\n",
       nullptr},
  };
  for (const Row& row : rows) {
    const RunResult r = s.parle(row.args);
    EXPECT_EQ(r.status, row.status) << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
    if (row.written != nullptr) {
      EXPECT_TRUE(s.get(row.written) == expected) << row.name;
      std::remove((s.dir / row.written).c_str());
    }
  }
}

}  // namespace

namespace {

// A D88 set (several disks in one file, as game sets are kept): info names every disk,
// fix patches the one that holds the conversation files and leaves every other byte of
// the set as it was, and with the files on several disks --disk chooses.
TEST(ParleToolTest, EveryDiskOfAD88Set) {
  Scratch s;
  const Bytes d88 = read_file(std::string(PARLE_SAMPLE_DIR) + "/K7_Wealdmor.d88");
  // Another disk: the same volume with its conversation files renamed.
  Bytes other = d88;
  for (const std::string entry : {"CASTLE  TLK", "DWELLINGTLK", "KEEP    TLK", "TOWNE   TLK"}) {
    const auto at = std::search(other.begin(), other.end(), entry.begin(), entry.end());
    ASSERT_NE(at, other.end()) << entry;
    std::copy_n("XXX", 3, at);
  }
  Bytes set = other;
  set.insert(set.end(), d88.begin(), d88.end());
  s.put("set.d88", set);
  Bytes both = d88;
  both.insert(both.end(), d88.begin(), d88.end());
  s.put("both.d88", both);
  s.put("one.d88", d88);
  ASSERT_EQ(s.parle({"fix", "-o", "one.NEW.d88", "one.d88"}).status, 0);
  const Bytes patched = s.get("one.NEW.d88");

  const RunResult info = s.parle({"info", "set.d88"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("set.d88, disk 1 of 2 'PARLE': d88,"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\nset.d88, disk 2 of 2 'PARLE': d88,"), std::string::npos) << info.out;

  const RunResult fix = s.parle({"fix", "set.d88"});
  EXPECT_EQ(fix.status, 0) << fix.err;
  Bytes expected = other;
  expected.insert(expected.end(), patched.begin(), patched.end());
  EXPECT_TRUE(s.get("set.NEW.d88") == expected);

  const RunResult refused = s.parle({"fix", "both.d88"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "parle: both.d88: the conversation files are on several of its disks (1, 2); choose one with --disk\n");
  EXPECT_EQ(s.parle({"fix", "--disk", "2", "both.d88"}).status, 0);
  expected = d88;
  expected.insert(expected.end(), patched.begin(), patched.end());
  EXPECT_TRUE(s.get("both.NEW.d88") == expected);
  const RunResult none = s.parle({"fix", "-d", "3", "-o", "x.d88", "both.d88"});
  EXPECT_EQ(none.err, "parle: both.d88: it holds 2 disks, so it has no disk 3\n");

  // The same set inside a zip: the data disk is still the second, for fix and dump alike.
  const std::string zip = find_tool("zip");
  if (zip.empty()) return;
  RunOptions in_dir;
  in_dir.cwd = s.dir.path();
  ASSERT_EQ(run_program(zip, {"-q", "set.zip", "set.d88"}, in_dir).status, 0);
  const RunResult zipped = s.parle({"fix", "-o", "zipped.d88", "set.zip"});
  EXPECT_EQ(zipped.status, 0) << zipped.err;
  expected = other;
  expected.insert(expected.end(), patched.begin(), patched.end());
  EXPECT_TRUE(s.get("zipped.d88") == expected);
  EXPECT_EQ(s.parle({"dump", "set.zip"}).out, s.parle({"dump", "one.d88"}).out);
}

}  // namespace

namespace {

// What is dropped onto the program besides one plain image: two images, shown and offered
// one after the other; an image marked write-protected, offered with that said, and
// patched all the same on a yes (a dropped file cannot carry --force).
TEST(ParleToolTest, DroppedImagesAreEachShownAndOffered) {
  Scratch s;
  s.put("a.xdf", sample_xdf_bytes());
  s.put("b.xdf", sample_xdf_bytes());
  ContainerOptions protect;
  protect.write_protect = true;
  s.put("wp.d88", image_bytes(sample::sample_volume(sample::sample_files()).file(ImageForm::kD88, protect)));

  RunOptions yes_yes;
  yes_yes.stdin_text = "y\ny\n";
  const RunResult two = s.parle({"a.xdf", "b.xdf"}, yes_yes);
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err, "fix it with revision 3 and save it as 'a.NEW.xdf'? [y/N] "
                     "fix it with revision 3 and save it as 'b.NEW.xdf'? [y/N] ");
  EXPECT_TRUE(file_exists(s.dir / "a.NEW.xdf"));
  EXPECT_TRUE(file_exists(s.dir / "b.NEW.xdf"));

  RunOptions yes;
  yes.stdin_text = "y\n";
  const RunResult wp = s.parle({"wp.d88"}, yes);
  EXPECT_EQ(wp.status, 0) << wp.err;
  EXPECT_EQ(wp.err,
            "the image is marked write-protected; save a patched copy as 'wp.NEW.d88' with revision 3 all the same "
            "(the copy stays marked write-protected)? [y/N] ");
  EXPECT_TRUE(file_exists(s.dir / "wp.NEW.d88"));

  // A folder of images: each image in it in turn, anything else named and left out.
  std::filesystem::create_directory(s.dir / "set");
  s.put("set/c.xdf", sample_xdf_bytes());
  s.put("set/notes.txt", {'n', 'o', '\n'});
  RunOptions no;
  no.stdin_text = "n\n";
  const RunResult set = s.parle({"set"}, no);
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out.rfind("set/c.xdf: raw, ", 0), 0u) << set.out;
  // In the folder's order of names: c.xdf, then notes.txt.
  EXPECT_EQ(set.err.rfind("fix it with revision 3 and save it as 'set/c.NEW.xdf'? [y/N] "
                          "parle: set/notes.txt: left out (",
                          0),
            0u)
      << set.err;
  EXPECT_EQ(std::count(set.err.begin(), set.err.end(), '\n'), 1) << set.err;
  EXPECT_FALSE(file_exists(s.dir / "set/c.NEW.xdf"));

  // A folder of conversation files: read like a disk, its rebuilt files offered as a
  // new folder.
  std::filesystem::create_directory(s.dir / "game");
  for (const sample::SampleFile& f : sample::sample_files()) s.put("game/" + f.name, f.data);
  const RunResult game = s.parle({"game"}, yes);
  EXPECT_EQ(game.status, 0) << game.err;
  EXPECT_EQ(game.err, "fix it with revision 3 and save the rebuilt files in 'game.NEW'? [y/N] ");
  EXPECT_TRUE(file_exists(s.dir / "game.NEW/KEEP.TLK"));
  EXPECT_TRUE(file_exists(s.dir / "game.NEW/TOWNE.TLK"));

  // A zip dropped: the data disk in it offered, written uncompressed beside the archive,
  // as `parle fix ARCHIVE` writes it.
  if (const std::string zip = find_tool("zip"); !zip.empty()) {
    std::filesystem::create_directory(s.dir / "zipped");
    s.put("zipped/disk.d88", image_bytes(sample::sample_volume(sample::sample_files()).file(ImageForm::kD88, {})));
    ASSERT_EQ(run_program(zip, {"-q", "-j", s.dir / "zipped/disks.zip", s.dir / "zipped/disk.d88"}).status, 0);
    std::filesystem::remove(s.dir / "zipped/disk.d88");
    const RunResult zipped = s.parle({"zipped/disks.zip"}, yes);
    EXPECT_EQ(zipped.status, 0) << zipped.err;
    EXPECT_EQ(zipped.err, "fix it with revision 3 and save it as 'zipped/disk.NEW.d88'? [y/N] ");
    const Bytes dropped = s.get("zipped/disk.NEW.d88");
    std::filesystem::remove(s.dir / "zipped/disk.NEW.d88");
    ASSERT_EQ(s.parle({"fix", "zipped/disks.zip"}).status, 0);
    EXPECT_TRUE(s.get("zipped/disk.NEW.d88") == dropped);
  }

  // At a terminal, the text saved beside the image: what dump prints.
  RunOptions text;
  text.terminal_input = true;
  text.stdin_text = "n\ny\n";
  const RunResult saved = s.parle({"b.xdf"}, text);
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.err, "fix it with revision 3 and save it as 'b.NEW.xdf'? [y/N] "
                       "save the conversation text as 'b.xdf.txt'? [y/N] ");
  const std::string dumped = s.parle({"dump", "b.xdf"}).out;
  EXPECT_TRUE(s.get("b.xdf.txt") == Bytes(dumped.begin(), dumped.end()));
}

}  // namespace

namespace {

// dump -o saves the text a dump prints, as a file, with the safe save.
TEST(ParleToolTest, DumpSavesItsTextToAFile) {
  Scratch s;
  s.put("disk.xdf", sample_xdf_bytes());
  const RunResult printed = s.parle({"dump", "disk.xdf"});
  const RunResult saved = s.parle({"dump", "-o", "text.txt", "disk.xdf"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "saved 'text.txt'\n");
  const Bytes text = s.get("text.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()), printed.out);

  // A save that fails (the file-size limit stops the write) leaves nothing behind: the
  // old text as it was, no new file, no temporary one.
  for (const char* output : {"text.txt", "new.txt"}) {
    SCOPED_TRACE(output);
    s.put("text.txt", {'o', 'l', 'd', '\n'});
    const auto before = s.snapshot();
    RunOptions limited;
    limited.file_size_limit = 4096;
    const RunResult failed = s.parle({"dump", "-o", output, "disk.xdf"}, limited);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("parle: " + std::string(output) + ": cannot save: ", 0), 0u) << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_TRUE(s.snapshot() == before);
  }
}

}  // namespace

// ---- What a revision changes -----------------------------------------------------------

namespace {

// The records of a dump's text, by file and record number, each as its lines without
// their two-tab prefix and without the empty line a record ending in 0x00 prints last.
using RecordKey = std::pair<std::string, int>;
std::map<RecordKey, std::vector<std::string>> dump_records(const std::string& text) {
  std::map<RecordKey, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  std::string file;
  std::vector<std::string>* record = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == ':' && line[0] != '\t') {
      file = line.substr(0, line.size() - 1);
    } else if (line.rfind("\t[", 0) == 0) {
      record = &out[{file, std::stoi(line.substr(2))}];
    } else if (line == "\t}") {
      if (record != nullptr && !record->empty() && record->back().empty()) record->pop_back();
      record = nullptr;
    } else if (record != nullptr) {
      record->push_back(line.rfind("\t\t", 0) == 0 ? line.substr(2) : line);
    }
  }
  return out;
}

// `parle changes` read back: the records it names, with the lines each side has.
struct ReadChanges {
  std::string first_line;
  std::map<RecordKey, std::pair<std::vector<std::string>, std::vector<std::string>>> records;
};
ReadChanges read_changes(const std::string& text) {
  ReadChanges out;
  std::istringstream in(text);
  std::getline(in, out.first_line);
  std::string line;
  std::string file;
  std::pair<std::vector<std::string>, std::vector<std::string>>* record = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("--- ", 0) == 0) {
      file = line.substr(4, line.find(' ', 4) - 4);
    } else if (line.rfind("+++ ", 0) == 0) {
      continue;
    } else if (line.rfind("@@ record ", 0) == 0) {
      record = &out.records[{file, std::stoi(line.substr(10))}];
    } else if (record != nullptr && line.size() >= 3 && line.compare(1, 2, "\t\t") == 0) {
      if (line[0] != '+') record->first.push_back(line.substr(3));
      if (line[0] != '-') record->second.push_back(line.substr(3));
    } else {
      ADD_FAILURE() << "a line changes should not print: " << line;
    }
  }
  return out;
}

}  // namespace

TEST(ParleToolTest, ChangesShowsWhatTheDumpsOfTheImageBeforeAndAfterDiffer) {
  // The independent reading: the patch program's output and the original, each dumped,
  // compared record by record.
  for (int revision = 1; revision <= 3; ++revision) {
    SCOPED_TRACE("revision " + std::to_string(revision));
    Scratch s;
    s.put("disk.xdf", sample_xdf_bytes());
    const std::string program = revision == 1 ? "parlefix-xdf" : "parlefix-xdf" + std::to_string(revision);
    ASSERT_EQ(s.tool(program, {"-o", "p.xdf", "disk.xdf"}).status, 0);
    const auto before = dump_records(s.parle({"dump", "disk.xdf"}).out);
    const auto after = dump_records(s.parle({"dump", "p.xdf"}).out);
    ASSERT_EQ(before.size(), after.size());
    std::map<RecordKey, std::pair<std::vector<std::string>, std::vector<std::string>>> differing;
    for (const auto& [key, lines] : before) {
      if (after.at(key) != lines) differing[key] = {lines, after.at(key)};
    }
    ASSERT_FALSE(differing.empty());

    const RunResult fresh = s.parle({"changes", "-r", std::to_string(revision), "disk.xdf"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.err, "");
    const ReadChanges read = read_changes(fresh.out);
    EXPECT_EQ(read.first_line.rfind("revision " + std::to_string(revision) + " changes " +
                                        std::to_string(differing.size()) + " conversation record",
                                    0),
              0u)
        << read.first_line;
    EXPECT_TRUE(read.records == differing);

    // The patched image: what the revision changed, the original rebuilt from it.
    const RunResult carried = s.parle({"changes", "-r", std::to_string(revision), "p.xdf"});
    ASSERT_EQ(carried.status, 0) << carried.err;
    EXPECT_EQ(carried.out.rfind("revision " + std::to_string(revision) + " (carried by this image) changed ", 0), 0u);
    // The same records and the same text after; before, the bytes the patch dropped
    // without reading them cannot be known and read as '?', each in place of one
    // character of the original.
    const ReadChanges back = read_changes(carried.out);
    ASSERT_EQ(back.records.size(), differing.size());
    int unknown = 0;
    for (const auto& [key, sides] : differing) {
      SCOPED_TRACE(key.first + " record " + std::to_string(key.second));
      ASSERT_EQ(back.records.count(key), 1u);
      const auto& [was, now] = back.records.at(key);
      EXPECT_TRUE(now == sides.second);
      ASSERT_EQ(was.size(), sides.first.size());
      for (std::size_t i = 0; i < was.size(); ++i) {
        ASSERT_EQ(was[i].size(), sides.first[i].size()) << was[i];
        for (std::size_t k = 0; k < was[i].size(); ++k) {
          if (was[i][k] == sides.first[i][k]) continue;
          EXPECT_EQ(was[i][k], '?') << was[i];
          ++unknown;
        }
      }
    }
    if (unknown > 0) {
      EXPECT_NE(back.first_line.find("; " + std::to_string(unknown) + " bytes it dropped unread are not on the disk"),
                std::string::npos)
          << back.first_line;
    }
    EXPECT_TRUE(s.get("disk.xdf") == sample_xdf_bytes());
  }
}

TEST(ParleToolTest, ChangesRefusesWhatNoRevisionFitsInOneSentence) {
  Scratch s;
  s.put("disk.xdf", sample_xdf_bytes());
  s.put("junk.img", Bytes(3000, 0xE5));
  ASSERT_EQ(s.tool("parlefix-xdf3", {"-o", "p3.xdf", "disk.xdf"}).status, 0);
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      // Revision 2 verifies bytes that revision 3 changed.
      {{"changes", "-r", "2", "p3.xdf"},
       "parle: p3.xdf: revision 2 neither applies to this image nor is carried by it (KEEP.TLK: byte 0x04A7 is 0x" +
           hex2(sample_file("KEEP.TLK")[0x04B1]) + ", expected 0x13)\n"},
  };
  for (const Row& row : rows) {
    const RunResult r = s.parle(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err);
  }
  const RunResult junk = s.parle({"changes", "junk.img"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.out, "");
  EXPECT_EQ(std::count(junk.err.begin(), junk.err.end(), '\n'), 1) << junk.err;
}

// ---- A folder of conversation files ----------------------------------------------------

TEST(ParleToolTest, AFolderOfConversationFilesIsReadAndFixedLikeADisk) {
  const std::string mcopy = find_tool("mcopy");
  if (mcopy.empty()) GTEST_SKIP() << "mtools is not installed";
  // The referee: the files mtools copies out of the image the patch program wrote.
  Scratch ref;
  ref.put("disk.xdf", sample_xdf_bytes());
  ASSERT_EQ(ref.tool("parlefix-xdf3", {"-o", "p3.xdf", "disk.xdf"}).status, 0);
  std::map<std::string, Bytes> patched;
  for (const char* name : {"KEEP.TLK", "TOWNE.TLK"}) {
    ASSERT_EQ(run_program(mcopy, {"-n", "-i", ref.dir / "p3.xdf", std::string("::") + name, ref.dir / name}).status, 0);
    patched[name] = ref.get(name);
  }
  const std::string disk_dump = ref.parle({"dump", "disk.xdf"}).out;

  struct Row {
    const char* name;
    std::vector<std::string> left_out;  // files not put into the folder
    int fix_status;
    std::string fix_err;
  };
  const Row rows[] = {
      {"the four files", {}, 0, ""},
      // Revision 3 does not need CASTLE.TLK.
      {"CASTLE.TLK missing", {"CASTLE.TLK"}, 0, ""},
      {"KEEP.TLK missing", {"KEEP.TLK"}, 1,
       "parle: game: no patch revision applies (revision 1: KEEP.TLK: not found; revision 2: KEEP.TLK: not found; "
       "revision 3: KEEP.TLK: not found)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch s;
    std::filesystem::create_directory(s.dir / "game");
    for (const sample::SampleFile& f : sample::sample_files()) {
      if (std::find(row.left_out.begin(), row.left_out.end(), f.name) != row.left_out.end()) continue;
      // The folder's own spelling of a name: file systems keep case, the disk does not.
      std::string leaf = f.name;
      if (f.name == "KEEP.TLK") leaf = "Keep.tlk";
      s.put("game/" + leaf, f.data);
    }
    const auto before = s.snapshot();

    const RunResult info = s.parle({"info", "game"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "game: a folder of conversation files");
    const RunResult dump = s.parle({"dump", "game"});
    if (row.left_out.empty()) {
      EXPECT_EQ(dump.status, 0);
      EXPECT_EQ(dump.out, disk_dump);
    } else {
      EXPECT_EQ(dump.status, 1);
      EXPECT_EQ(dump.err, "parle: game: " + row.left_out[0] + ": not found\n");
    }

    const RunResult fix = s.parle({"fix", "game"});
    EXPECT_EQ(fix.status, row.fix_status) << fix.err;
    EXPECT_EQ(fix.err, row.fix_err);
    if (row.fix_status == 0) {
      EXPECT_EQ(fix.out, fix_lines(3, file_map(sample::sample_files())) +
                             "saved 'game.NEW/KEEP.TLK'\nsaved 'game.NEW/TOWNE.TLK'\n");
      EXPECT_TRUE(s.get("game.NEW/KEEP.TLK") == patched["KEEP.TLK"]);
      EXPECT_TRUE(s.get("game.NEW/TOWNE.TLK") == patched["TOWNE.TLK"]);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir / "game.NEW"),
                              std::filesystem::directory_iterator()),
                2);
      // The folder itself, named as the output: its files replaced as the folder spells them.
      const RunResult in_place = s.parle({"fix", "-f", "-o", "game", "game"});
      EXPECT_EQ(in_place.status, 0) << in_place.err;
      EXPECT_TRUE(s.get("game/Keep.tlk") == patched["KEEP.TLK"]);
      EXPECT_TRUE(s.get("game/TOWNE.TLK") == patched["TOWNE.TLK"]);
      EXPECT_FALSE(std::filesystem::exists(s.dir / "game/KEEP.TLK.NEW"));
    } else {
      EXPECT_EQ(fix.out, "");
      EXPECT_TRUE(s.snapshot() == before);
    }
  }
}

TEST(ParleToolTest, AFolderWithAReadOnlyFileIsLeftAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  Scratch s;
  std::filesystem::create_directory(s.dir / "game");
  for (const sample::SampleFile& f : sample::sample_files()) s.put("game/" + f.name, f.data);
  // TOWNE.TLK, the second file revision 3 rebuilds, may not be replaced: nothing is,
  // KEEP.TLK included.
  std::filesystem::permissions(s.dir / "game/TOWNE.TLK", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
  ASSERT_EQ(chown(s.dir.path().c_str(), 65534, 65534), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.dir.path()))
    ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
  const auto before = s.snapshot();
  // A copy of the program in a folder of its own, since the build tree may be closed to
  // that user.
  TempDir bin;
  ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
  write_file(bin / "parle", read_file(program_path("parle")));
  ASSERT_EQ(chmod((bin / "parle").c_str(), 0755), 0);
  RunOptions options;
  options.uid = 65534;
  options.cwd = s.dir.path();
  const RunResult r = run_program(bin / "parle", {"fix", "-f", "-o", "game", "game"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("parle: game/TOWNE.TLK: cannot save: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(s.snapshot() == before);
}

// ---- Every verdict, in text, JSON and the drop path ---------------------------------------

namespace {

// A byte of a record as the verdict words it: a printable character in quotes, or its value.
std::string byte_words(int b) {
  if (b >= 0x20 && b < 0x7F && b != '\'') return std::string("'") + static_cast<char>(b) + "'";
  return "byte 0x" + hex2(static_cast<std::uint8_t>(b));
}

}  // namespace

TEST(ParleToolTest, EveryVerdictIsOneSentenceInTextJsonAndTheDropPath) {
  Scratch s;
  s.put("fits.xdf", sample_xdf_bytes());
  ContainerOptions protect;
  protect.write_protect = true;
  s.put("wp.d88", image_bytes(sample::sample_volume(sample::sample_files()).file(ImageForm::kD88, protect)));
  ASSERT_EQ(s.tool("parlefix-xdf3", {"-o", "patched.xdf", "fits.xdf"}).status, 0);
  s.put("other.xdf", sample_image_bytes(false, {}));
  std::vector<sample::SampleFile> files = sample::sample_files();
  files[2].data[0x04A8] = 0x47;  // KEEP.TLK: a byte every revision verifies (0x48)
  s.put("edited.xdf", sample_image_bytes(false, files));
  s.put("junk.img", Bytes(3000, 0xE5));

  // The edited byte in words, from the file's own table: record i runs from entry i to
  // entry i + 1 of the 16-bit offsets after the count, scrambled with 0x3B + i.
  const Bytes& keep = files[2].data;
  const auto entry = [&](int i) {
    const auto at = 2 + 2 * static_cast<std::size_t>(i);
    return keep[at] | keep[at + 1] << 8;
  };
  int record = 0;
  while (entry(record + 1) <= 0x04A8) ++record;
  const int key = (0x3B + record) & 0xFF;
  const std::string edited_words = "KEEP.TLK record " + std::to_string(record) + ", its byte " +
                                   std::to_string(0x04A8 - entry(record) + 1) + ", reads " +
                                   byte_words(0x47 ^ key) + " where the patches expect " + byte_words(0x48 ^ key);

  struct Row {
    const char* image;
    const char* code;
    std::string sentence;
    bool offered;  // the drop path offers a fix
  };
  const Row rows[] = {
      {"fits.xdf", "fits", "This is the data disk and revision 3 fits it; 'parle fix' applies it.", true},
      {"wp.d88", "write-protected",
       "This is the data disk and revision 3 fits it, but the image is marked write-protected; 'parle fix --force' "
       "patches it all the same.",
       true},
      {"patched.xdf", "patched", "This data disk already carries revision 3; there is nothing to do.", false},
      {"other.xdf", "not-data-disk",
       "This is not the data disk: none of its four conversation files is on it; choose the image of the data disk.",
       false},
      {"edited.xdf", "differs",
       "The conversation files differ from every version the patches know (" + edited_words +
           "), so the disk was edited or is damaged; use an unchanged image of the disk.",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.image);
    const RunResult text = s.parle({"info", row.image});
    EXPECT_EQ(text.status, 0);
    const std::size_t line2 = text.out.find('\n') + 1;
    EXPECT_EQ(text.out.substr(line2, text.out.find('\n', line2) - line2), "  " + row.sentence);

    const RunResult json = s.parle({"info", "--json", row.image});
    EXPECT_NE(json.out.find("\"code\": \"" + std::string(row.code) + "\",\n      \"sentence\": \"" + row.sentence +
                            "\""),
              std::string::npos)
        << json.out;

    RunOptions no;
    no.stdin_text = "n\n";
    const RunResult dropped = s.parle({row.image}, no);
    EXPECT_EQ(dropped.status, 0) << dropped.err;
    if (row.offered) {
      EXPECT_NE(dropped.err.find("? [y/N] "), std::string::npos) << dropped.err;
    } else {
      // Nothing asked: the sentence is the last thing the window shows.
      EXPECT_EQ(dropped.err, "");
      EXPECT_EQ(dropped.out.substr(dropped.out.rfind('\n', dropped.out.size() - 2) + 1), row.sentence + "\n");
    }
  }

  // What cannot be read: one line naming the file, in every front end's way.
  const RunResult junk = s.parle({"info", "--json", "junk.img"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.out.find("\"code\": \"unreadable\",\n      \"sentence\": \"This file cannot be read as a disk image ("),
            std::string::npos)
      << junk.out;
  const RunResult junk_dropped = s.parle({"junk.img"});
  EXPECT_EQ(junk_dropped.status, 1);
  EXPECT_EQ(junk_dropped.out, "");
  EXPECT_EQ(std::count(junk_dropped.err.begin(), junk_dropped.err.end(), '\n'), 1) << junk_dropped.err;
}
