// Whole-program runs of the patch tools: exact standard output (the golden transcript of
// tests/golden and the lines that follow it), exit status, the files left behind, and an
// input image that never changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sample_workspace.h"
#include "tools/settings.h"

using namespace testing_support;

namespace {

// One row per tool: the program, whether it reads FDI (true) or XDF images, the revision of its
// patch pass, and the three usage lines that differ between tools. They are the first, fifth and
// sixth lines of the text usage() assembles.
struct ToolText {
  const char* program;
  bool fdi;
  int revision;
  const char* line1;
  const char* line5;
  const char* line6;
};

// The order must match kPatchTools in tools/settings.h, since the first test compares the two
// tables index by index.
const ToolText kTools[] = {
    {"parlefix-fdi", true, 1, "usage: parlefix-fdi [options] [DISK-IMG]\n", "supported disk image format is *.fdi only\n",
     "read Wealdmoor disk image from 'K7_Wealdmor.fdi' if not specified\n"},
    {"parlefix-fdi2", true, 2, "usage: parlefix-fdi2 [options] [DISK-IMG]\n", "supported disk image format is *.fdi only\n",
     "read Wealdmoor disk image from 'K7_Wealdmor.fdi' if not specified\n"},
    {"parlefix-fdi3", true, 3, "usage: parlefix-fdi3 [options] [DISK-IMG]\n", "supported disk image format is *.fdi only\n",
     "read Wealdmoor disk image from 'K7_Wealdmor.fdi' if not specified\n"},
    {"parlefix-xdf", false, 1, "usage: parlefix-xdf [options] [DISK-IMG]\n", "supported disk image format is *.xdf only\n",
     "read Wealdmoor disk image from 'k7-wealdmoor.xdf' if not specified\n"},
    {"parlefix-xdf2", false, 2, "usage: parlefix-xdf2 [options] [DISK-IMG]\n", "supported disk image format is *.xdf only\n",
     "read Wealdmoor disk image from 'k7-wealdmoor.xdf' if not specified\n"},
    {"parlefix-xdf3", false, 3, "usage: parlefix-xdf3 [options] [DISK-IMG]\n", "supported disk image format is *.xdf only\n",
     "read Wealdmoor disk image from 'k7-wealdmoor.xdf' if not specified\n"},
};

// Assembles the seven-line help text: line1, then the fixed option line, the --help line and a
// blank line, then line5 and line6, then the fixed line about filename.NEW.ext. A run with --help
// must print exactly this.
std::string usage(const ToolText& t) {
  return std::string(t.line1) +
         "option: --write|-o DISK-IMG     write modified Wealdmoor Disk to specified file\n"
         "        --help                  print usage\n"
         "\n" +
         t.line5 + t.line6 + "write modified disk image to filename.NEW.ext if not specified\n";
}

// The sample disk in the given form after a revision's patch pass.
std::vector<std::uint8_t> patched_image(int revision, bool fdi) {
  // No geometry is passed to sample_image, so this image matches only runs on workspaces made
  // without a geometry argument, as every caller in this file does.
  return sample::sample_image(fdi, rebuilt_sample(revision, sample::sample_files()));
}

// A run with no arguments reads the default image and saves under the derived name. A --help run
// prints only the usage text and ends with status 1, not 0.
TEST(PatchToolTest, EveryToolSavesUnderTheDerivedNameAndPrintsItsUsage) {
  for (const ToolText& t : kTools) {
    Workspace ws(t.fdi);
    RunResult r = ws.run(t.program, {});
    EXPECT_EQ(r.out, golden_run(t.program)) << t.program;
    EXPECT_EQ(r.status, 0) << t.program;
    // The derived name puts ".NEW" before the extension: K7_Wealdmor.fdi becomes
    // K7_Wealdmor.NEW.fdi.
    const std::string derived = t.fdi ? "K7_Wealdmor.NEW.fdi" : "k7-wealdmoor.NEW.xdf";
    EXPECT_EQ(read_file(ws.dir / derived), patched_image(t.revision, t.fdi)) << t.program;

    // Same workspace as the first run, so the derived output already exists here. --help still
    // asks nothing and prints only the usage text.
    r = ws.run(t.program, {"--help"});
    EXPECT_EQ(r.out, usage(t)) << t.program;
    EXPECT_EQ(r.status, 1) << t.program;
  }
  // The settings table the programs are built from says the same.
  for (std::size_t i = 0; i < std::size(kTools); ++i) EXPECT_STREQ(kPatchTools[i]->program, kTools[i].program);
}

// One command line for the FDI tool. `files` is compared with list_dir, and the rows list the
// names in byte order: "--help" sorts before "K7_Wealdmor.fdi", and "K7_Wealdmor.NEW.fdi" before
// "K7_Wealdmor.fdi" because 'N' < 'f'.
struct ArgCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int status;
  std::vector<std::string> files;  // the directory afterwards
};

// Each row holds the exact output, status and directory contents. A path given before --help does
// not stop the usage text. A second path is refused before --help is reached. -o consumes the next
// argument even if it is "--help". The last -o or --write wins, and only that file is made. An
// empty argument counts as the image path. In "./K7_Wealdmor.fdi", ".NEW" goes before the file's
// own extension, not after the dot of "./".
TEST(PatchToolTest, CommandLine) {
  const ToolText& fdi = kTools[0];
  // The full transcript of a successful run, shared by the rows that save.
  const std::string completed = golden_run(fdi.program);
  const ArgCase cases[] = {
      {"--help after a path", {"K7_Wealdmor.fdi", "--help"}, usage(fdi), 1, {"K7_Wealdmor.fdi"}},
      {"second path before --help", {"x.fdi", "y.fdi", "--help"}, "unneeded parameter 'y.fdi'\n\n", 1, {"K7_Wealdmor.fdi"}},
      {"-o last", {"-o"}, "no disk image (output)\n", 1, {"K7_Wealdmor.fdi"}},
      {"--write last", {"K7_Wealdmor.fdi", "--write"}, "no disk image (output)\n", 1, {"K7_Wealdmor.fdi"}},
      {"later output wins", {"-o", "a.fdi", "--write", "b.fdi"}, completed, 0, {"K7_Wealdmor.fdi", "b.fdi"}},
      {"-o takes --help as a path", {"-o", "--help"}, completed, 0, {"--help", "K7_Wealdmor.fdi"}},
      {"lone dash", {"-"}, "unknown option '-'\n", 1, {"K7_Wealdmor.fdi"}},
      {"upper-case -O", {"-O", "x"}, "unknown option '-O'\n", 1, {"K7_Wealdmor.fdi"}},
      {"percent in an argument", {"-%s%n"}, "unknown option '-%s%n'\n", 1, {"K7_Wealdmor.fdi"}},
      {"options after the path", {"K7_Wealdmor.fdi", "-o", "c.fdi"}, completed, 0, {"K7_Wealdmor.fdi", "c.fdi"}},
      {"empty argument is the path", {""}, "open error ''\nERROR: read disk image ''\n", 1, {"K7_Wealdmor.fdi"}},
      {"missing image", {"none.fdi"}, "open error 'none.fdi'\nERROR: read disk image 'none.fdi'\n", 1, {"K7_Wealdmor.fdi"}},
      {"derived name beside a dotted directory", {"./K7_Wealdmor.fdi"}, completed, 0, {"K7_Wealdmor.NEW.fdi", "K7_Wealdmor.fdi"}},
  };
  // A fresh workspace per row, so a file saved by one row cannot show up in the next row's
  // listing.
  for (const ArgCase& c : cases) {
    Workspace ws(true);
    RunResult r = ws.run(fdi.program, c.args);
    EXPECT_EQ(r.out, c.out) << "row: " << c.name;
    EXPECT_EQ(r.status, c.status) << "row: " << c.name;
    EXPECT_EQ(list_dir(ws.dir.path()), c.files) << "row: " << c.name;
  }
}

// An XDF image passed to the FDI tool is refused by the loader with two lines and status 1. The
// smaller XDF geometries then run through the revision-3 tool. Their transcript is the same golden
// one as the 1232 KiB disk.
TEST(PatchToolTest, WrongFormOrSizeIsRefusedByTheLoader) {
  Workspace ws(false);  // an XDF image, given to the FDI tool
  RunResult r = ws.run("parlefix-fdi", {"k7-wealdmoor.xdf"});
  EXPECT_EQ(r.out, "unsupported image 'k7-wealdmoor.xdf'\nERROR: read disk image 'k7-wealdmoor.xdf'\n");
  EXPECT_EQ(r.status, 1);
  // Every geometry loads through a tool.
  for (int g : {kGeometry720, kGeometry640}) {
    // Only the transcript is compared for these geometries; the status and the saved image are not
    // checked here.
    Workspace small(false, sample::sample_files(), g);
    r = small.run("parlefix-xdf3", {});
    EXPECT_EQ(r.out, golden_run("parlefix-xdf3")) << g;
  }
}

// `input` is written to the tool's standard input, unless `close_stdin` gives it none at all.
// `saved` says whether out.fdi must end up as the patched image or keep its old bytes.
struct PromptCase {
  const char* name;
  std::string input;
  bool close_stdin;
  int status;
  bool saved;
};

// out.fdi exists before the run, so the tool asks before saving. In these rows a blank, a line end
// or another letter is passed over, and the first y or n in either case decides. End of input
// without one, or no input at all, refuses with status 1.
TEST(PatchToolTest, OverwritePrompt) {
  const PromptCase cases[] = {
      {"x, line end, then y", "x\ny\n", false, 0, true},
      {"upper-case Y", "Y", false, 0, true},
      {"n", "n\n", false, 1, false},
      {"N after blanks", "  N", false, 1, false},
      {"end of input", "", false, 1, false},
      {"no standard input", "", true, 1, false},
      {"end of input after other characters", "abc\n", false, 1, false},
  };
  // Three bytes that must survive every refusal unchanged.
  const std::vector<std::uint8_t> old_output{'o', 'l', 'd'};
  for (const PromptCase& c : cases) {
    Workspace ws(true);
    write_file(ws.dir / "out.fdi", old_output);
    RunOptions o;
    o.stdin_text = c.input;
    o.close_stdin = c.close_stdin;
    RunResult r = ws.run("parlefix-fdi", {"-o", "out.fdi"}, o);
    // The prompt has no line end. After yes, "completed" follows on the same line. After a
    // refusal, nothing follows it.
    const std::string prompt = golden_pass("parlefix-fdi") + "already exists 'out.fdi'\noverwrite ? (Y or N): ";
    EXPECT_EQ(r.out, c.saved ? prompt + "completed\n" : prompt) << "row: " << c.name;
    EXPECT_EQ(r.status, c.status) << "row: " << c.name;
    EXPECT_EQ(read_file(ws.dir / "out.fdi"), c.saved ? patched_image(1, true) : old_output) << "row: " << c.name;
    // The directory holds only the input and out.fdi in every row, so neither answer leaves
    // another file behind.
    EXPECT_EQ(list_dir(ws.dir.path()), (std::vector<std::string>{"K7_Wealdmor.fdi", "out.fdi"})) << "row: " << c.name;
  }
}

// The prompt reaches a pipe before the tool waits for its answer: the answer is written
// only once "overwrite ? (Y or N): " has been read from the tool's standard output.
TEST(PatchToolTest, PromptIsReadableBeforeTheAnswer) {
  // With stdin_after set, "y\n" is sent only after the prompt text has been read from the tool's
  // output. input_held_back reports that the prompt never arrived, so the answer was never sent.
  Workspace ws(true);
  write_file(ws.dir / "out.fdi", {'o', 'l', 'd'});
  RunOptions o;
  o.stdin_text = "y\n";
  o.stdin_after = "overwrite ? (Y or N): ";
  const RunResult r = ws.run("parlefix-fdi", {"-o", "out.fdi"}, o);
  EXPECT_FALSE(r.input_held_back) << "the prompt was still in the tool's buffer while it waited for the answer";
  EXPECT_EQ(r.out, golden_pass("parlefix-fdi") + "already exists 'out.fdi'\noverwrite ? (Y or N): completed\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(ws.dir / "out.fdi"), patched_image(1, true));
}

// The output path names the input image itself. The prompt appears because that file exists, and
// yes replaces the input with the patched image. No other file remains in the directory.
TEST(PatchToolTest, SavingOverTheInputAfterYes) {
  TempDir dir;
  const std::vector<std::uint8_t> image = sample::sample_fdi();
  write_file(dir / "disk.fdi", image);
  RunOptions o;
  o.cwd = dir.path();
  o.stdin_text = "y\n";
  RunResult r = run_program(program_path("parlefix-fdi"), {"disk.fdi", "-o", "disk.fdi"}, o);
  EXPECT_EQ(r.out, golden_pass("parlefix-fdi") + "already exists 'disk.fdi'\noverwrite ? (Y or N): completed\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "disk.fdi"), patched_image(1, true));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"disk.fdi"}));
}

// Old outputs must keep their bytes and no partial file may remain, whether the write fails from a
// size limit, a full device or a missing directory.
TEST(PatchToolTest, FailedSaveLeavesTheOutputAsItWas) {
  const std::vector<std::uint8_t> old_output(5000, 0x42);
  {
    // The file-size limit makes the write of the new image fail part way.
    Workspace ws(true);
    write_file(ws.dir / "out.fdi", old_output);
    RunOptions o;
    // A lone "y" with no line end is enough to answer.
    o.stdin_text = "y";
    // 100000 bytes is below the size of the image but above the 5000 old bytes, so only the new
    // image's write can fail.
    o.file_size_limit = 100000;
    RunResult r = ws.run("parlefix-fdi", {"-o", "out.fdi"}, o);
    EXPECT_EQ(r.out, golden_pass("parlefix-fdi") +
                         "already exists 'out.fdi'\noverwrite ? (Y or N): write error 'out.fdi'\n"
                         "ERROR: write disk image 'out.fdi'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(ws.dir / "out.fdi"), old_output);
    EXPECT_EQ(list_dir(ws.dir.path()), (std::vector<std::string>{"K7_Wealdmor.fdi", "out.fdi"}));
  }
  {
    // Nothing existed: nothing is left behind.
    Workspace ws(true);
    RunOptions o;
    o.file_size_limit = 100000;
    // No -o: the derived output does not exist yet, so there is no prompt. The failed write then
    // removes every trace of it.
    RunResult r = ws.run("parlefix-fdi", {}, o);
    EXPECT_EQ(r.out, golden_pass("parlefix-fdi") +
                         "write error 'K7_Wealdmor.NEW.fdi'\nERROR: write disk image 'K7_Wealdmor.NEW.fdi'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list_dir(ws.dir.path()), (std::vector<std::string>{"K7_Wealdmor.fdi"}));
  }
  {
    Workspace ws(true);
    RunOptions o;
    o.stdin_text = "y";
    // /dev/full exists, so the prompt appears, and every write to it fails with ENOSPC.
    RunResult r = ws.run("parlefix-fdi", {"--write", "/dev/full"}, o);
    EXPECT_EQ(r.out, golden_pass("parlefix-fdi") +
                         "already exists '/dev/full'\noverwrite ? (Y or N): write error '/dev/full'\n"
                         "ERROR: write disk image '/dev/full'\n");
    EXPECT_EQ(r.status, 1);
  }
  {
    Workspace ws(true);
    // The parent directory does not exist, so there is no prompt: opening fails first.
    RunResult r = ws.run("parlefix-fdi", {"-o", "no/such/dir/out.fdi"});
    EXPECT_EQ(r.out, golden_pass("parlefix-fdi") +
                         "open error 'no/such/dir/out.fdi'\nERROR: write disk image 'no/such/dir/out.fdi'\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(PatchToolTest, ReadOnlyOutputIsRefused) {
  // As root every file is writable; the tool then runs as an unprivileged user who owns
  // the directory, so that only the file's own mode stands in the way.
  Workspace ws(true);
  const std::vector<std::uint8_t> old_output{'r', 'o'};
  write_file(ws.dir / "ro.fdi", old_output);
  RunOptions o;
  o.stdin_text = "y";
  // The empty name chowns the directory itself. The input image and ro.fdi go to the same user, so
  // that user owns everything it touches.
  if (geteuid() == 0) {
    o.uid = 65534;
    for (const char* name : {"", "/ro.fdi", "/K7_Wealdmor.fdi"}) {
      ASSERT_EQ(chown((ws.dir.path() + name).c_str(), 65534, 65534), 0);
    }
  }
  // Mode 0444 denies writing even to the owner, so only the file's mode refuses the open.
  ASSERT_EQ(chmod((ws.dir / "ro.fdi").c_str(), 0444), 0);
  // A copy of the program inside the directory, since the build tree may be closed to
  // that user.
  const std::string tool = ws.dir / "parlefix-fdi3";
  write_file(tool, read_file(program_path("parlefix-fdi3")));
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  o.cwd = ws.dir.path();
  RunResult r = run_program(tool, {"-o", "ro.fdi"}, o);
  // Every message goes to standard output; standard error must stay empty.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(ws.dir / "K7_Wealdmor.fdi"), ws.image);
  EXPECT_EQ(r.status, 1);
  // Only the closing lines are checked here, with find; the transcript before them is not compared
  // in this test.
  EXPECT_NE(r.out.find("already exists 'ro.fdi'\noverwrite ? (Y or N): open error 'ro.fdi'\n"
                       "ERROR: write disk image 'ro.fdi'\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(ws.dir / "ro.fdi"), old_output);
  // The copy of the program is the only added entry; nothing is left beside ro.fdi.
  EXPECT_EQ(list_dir(ws.dir.path()), (std::vector<std::string>{"K7_Wealdmor.fdi", "parlefix-fdi3", "ro.fdi"}));
}

// Outputs the save must refuse or must be able to make: the exact lines, the status,
// and nothing left behind or changed.
TEST(PatchToolTest, OutputsBehindLinksAndLongNames) {
  {
    // A loop of links is an error, not a missing file to create in the link's place.
    Workspace ws(false);
    // Two links that point at each other. Opening either fails with a loop error. The missing
    // "already exists" line in the expected output shows the loop is not taken as an existing
    // file.
    ASSERT_EQ(symlink("loop2.xdf", (ws.dir / "loop.xdf").c_str()), 0);
    ASSERT_EQ(symlink("loop.xdf", (ws.dir / "loop2.xdf").c_str()), 0);
    RunResult r = ws.run("parlefix-xdf3", {"-o", "loop.xdf"});
    EXPECT_EQ(r.out, golden_pass("parlefix-xdf3") + "open error 'loop.xdf'\nERROR: write disk image 'loop.xdf'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list_dir(ws.dir.path()), (std::vector<std::string>{"k7-wealdmoor.xdf", "loop.xdf", "loop2.xdf"}));
  }
  // Only root can give the planted link to another user with lchown, so this case is skipped
  // otherwise.
  if (geteuid() == 0) {
    // A link another user planted in a sticky, world-writable directory is not followed,
    // as the shell's own redirection would not follow it.
    Workspace ws(false);
    TempDir shared;
    // Sticky and world-writable (01777), the mode of a shared temporary directory.
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    const std::vector<std::uint8_t> victim{'v'};
    write_file(ws.dir / "victim", victim);
    ASSERT_EQ(symlink((ws.dir / "victim").c_str(), (shared / "out.xdf").c_str()), 0);
    // The link belongs to user 65534, neither the running user nor the directory's owner.
    ASSERT_EQ(lchown((shared / "out.xdf").c_str(), 65534, 65534), 0);
    RunOptions o;
    o.stdin_text = "y";
    RunResult r = ws.run("parlefix-xdf3", {"-o", shared / "out.xdf"}, o);
    EXPECT_EQ(r.out, golden_pass("parlefix-xdf3") + "already exists '" + (shared / "out.xdf") +
                         "'\noverwrite ? (Y or N): open error '" + (shared / "out.xdf") +
                         "'\nERROR: write disk image '" + (shared / "out.xdf") + "'\n");
    EXPECT_EQ(r.status, 1);
    // Refusing to follow the link leaves the target's one byte as it was, and no file joins the
    // link in the shared directory.
    EXPECT_EQ(read_file(ws.dir / "victim"), victim);
    EXPECT_EQ(list_dir(shared.path()), (std::vector<std::string>{"out.xdf"}));
  }
  {
    // The longest names the file system takes can be saved and replaced.
    Workspace ws(false);
    // 250 characters: 246 'k's plus ".xdf".
    const std::string name = std::string(246, 'k') + ".xdf";
    RunResult r = ws.run("parlefix-xdf3", {"-o", name});
    EXPECT_EQ(r.out, golden_run("parlefix-xdf3"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(ws.dir / name), patched_image(3, false));
    EXPECT_EQ(list_dir(ws.dir.path()), (std::vector<std::string>{"k7-wealdmoor.xdf", name}));
  }
}

}  // namespace
