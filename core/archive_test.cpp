// The archive reader over archives made by the real zip and gzip at test time: what it
// lists, that what it extracts is byte for byte the file the tool was given, and what
// it refuses, with archives damaged at chosen fields. The fields are found here by a
// small reading of the zip layout of the test's own, not by the reader under test.
#include "core/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/le.h"
#include "sample/sample_disk.h"
#include "tests/support/process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::find_tool;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunOptions;
using testing_support::TempDir;
using testing_support::write_file;

// No limit at all: the largest size_t, so a member is never refused for its declared size alone
// and only its data decides.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
// 16 << 20 is 16777216 bytes, the figure the damage rows quote in "more than the 16777216 read
// here".
constexpr std::size_t kFloppyLimit = std::size_t{16} << 20;

// Copies every char of `text`, NULs included. A std::string built from a bare literal already
// stops at its first zero byte, so rows whose bytes hold a zero build their string with an
// explicit length or list the bytes one by one.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file to lay out in the folder zip or gzip runs in, with the bytes it must hold.
struct InputFile {
  std::string name;  // relative to the folder the tool runs in; a name ending in '/' is a folder
  Bytes bytes;
};

// The files most rows archive: the sample disk image, a text file, a megabyte of zeros
// (which deflates a thousandfold).
const Bytes& image() {
  // Built once, on first use, and shared by every row and test that needs the image.
  static const Bytes b = sample::sample_xdf();
  return b;
}
// The default name is the one the rows expect to list, and the one the extracted bytes are read
// back from in the folder.
InputFile image_file(const std::string& name = "GAME.D88") { return {name, image()}; }
InputFile text_file() { return {"readme.txt", bytes_of("Unpack GAME.D88 and give it to parle.\n")}; }
// 1 << 20 gives 1048576 zero bytes. The damage test declares 4096 for this member, so that its
// inflation must be stopped far short of its real size.
InputFile zeros_file() { return {"zeros.bin", Bytes(std::size_t{1} << 20, 0)}; }

// Writes each file under `dir`, creating its parent folders first so that a name such as
// "disks/GAME.D88" can be written; a name ending in '/' only makes an empty folder.
void put_files(const TempDir& dir, const std::vector<InputFile>& files) {
  for (const InputFile& f : files) {
    const std::filesystem::path p = dir / f.name;
    if (f.name.back() == '/') {
      std::filesystem::create_directories(p);
    } else {
      std::filesystem::create_directories(p.parent_path());
      write_file(p.string(), f.bytes);
    }
  }
}

// find_tool gives an empty string when the tool is absent, and each test turns that into a skip.
std::string zip_tool() { return find_tool("zip"); }
std::string gzip_tool() { return find_tool("gzip"); }

// The archive zip makes of `files` in `dir` with `options`. With `piped`, zip writes it to
// a pipe, which it cannot seek back in: each member's sizes then follow its data in a data
// descriptor (flag bit 3).
Bytes make_zip(const TempDir& dir, const std::vector<std::string>& options, const std::vector<InputFile>& files,
               bool piped = false) {
  // The files must exist before zip runs, since zip reads them from the folder it is started in.
  put_files(dir, files);
  std::vector<std::string> args{"-q"};
  args.insert(args.end(), options.begin(), options.end());
  // "-" makes zip write the archive to standard output instead of to out.zip.
  args.push_back(piped ? "-" : "out.zip");
  // A folder is named without its trailing '/'; its entry is still listed with one, as the rows
  // expecting "disks/" show.
  for (const InputFile& f : files) args.push_back(f.name.back() == '/' ? f.name.substr(0, f.name.size() - 1) : f.name);
  RunOptions run;
  run.cwd = dir.path();
  const testing_support::RunResult r = run_program(zip_tool(), args, run);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void, and this one returns the archive.
  EXPECT_EQ(r.status, 0) << "zip failed: " << r.err;
  if (piped) return bytes_of(r.out);
  const Bytes zip = read_file(dir / "out.zip");
  // zip adds to an archive that already exists. Removing out.zip keeps a second call in the same
  // folder, as the damage and locate tests make, from carrying the first archive's members into
  // the second.
  std::filesystem::remove(dir / "out.zip");
  return zip;
}

// ---- the zip layout, as the test reads it ----

std::size_t end_record(const Bytes& z) {
  // Scans backwards for the end record's signature, starting at the last place its fixed 22 bytes
  // still fit. For a 100-byte archive `at` starts at 79, the condition decrements it, and offset
  // 78 is checked first, then 77, down to 0.
  for (std::size_t at = z.size() - 22 + 1; at-- > 0;) {
    if (z[at] == 'P' && z[at + 1] == 'K' && z[at + 2] == 5 && z[at + 3] == 6) return at;
  }
  // A failure, but not a fatal one, since this function returns a value; 0 is returned so the
  // caller can go on.
  ADD_FAILURE() << "no end record";
  return 0;
}

// Where each central directory entry starts.
std::vector<std::size_t> central_entries(const Bytes& z) {
  const std::size_t end = end_record(z);
  std::vector<std::size_t> entries;
  // The central directory's offset sits at 16 in the end record, and its total entry count at 10.
  std::size_t at = static_cast<std::uint32_t>(get_le32(&z[end + 16]));
  for (int i = 0; i < get_le16(&z[end + 10]); ++i) {
    entries.push_back(at);
    // Each entry is 46 fixed bytes followed by a name, an extra field and a comment, whose lengths
    // sit at 28, 30 and 32. A name of 8 bytes, an extra field of 24 and no comment put the next
    // entry 78 bytes on.
    at += 46 + static_cast<std::size_t>(get_le16(&z[at + 28]) + get_le16(&z[at + 30]) + get_le16(&z[at + 32]));
  }
  return entries;
}

std::size_t local_header(const Bytes& z, std::size_t member) {
  // Offset 42 of a central entry is where the member's local header starts. The directory is
  // re-read on each call, so the answer stays right after any field has been patched.
  return static_cast<std::uint32_t>(get_le32(&z[central_entries(z)[member] + 42]));
}

// Where the member's data starts, after its local header.
std::size_t member_data(const Bytes& z, std::size_t member) {
  const std::size_t local = local_header(z, member);
  // The local header's own name and extra-field lengths, at 26 and 28, are used: the local extra
  // field need not be as long as the central one.
  return local + 30 + static_cast<std::size_t>(get_le16(&z[local + 26]) + get_le16(&z[local + 28]));
}

// Overwrites one field of a member's central entry only, at an offset such as kUnpacked. The local
// header keeps its value, so a row shows what the reader makes of the central directory's word.
void put_central32(Bytes* z, std::size_t member, std::size_t field, std::uint32_t v) {
  put_le32(&(*z)[central_entries(*z)[member] + field], v);
}
void put_central16(Bytes* z, std::size_t member, std::size_t field, int v) {
  put_le16(&(*z)[central_entries(*z)[member] + field], v);
}

// Gives member `from` the name `to`, of the same length, in its local header and its
// central directory entry, where zip would not have written it.
void rename_member(Bytes* z, const std::string& from, const std::string& to) {
  // An equal length keeps every offset after the name where it was, so the directory and the local
  // headers still line up.
  ASSERT_EQ(from.size(), to.size());
  int renamed = 0;
  for (std::size_t member = 0; member < central_entries(*z).size(); ++member) {
    const std::size_t central = central_entries(*z)[member] + 46;
    const std::size_t local = local_header(*z, member) + 30;
    // A member is matched on the first from.size() bytes of its central name, which start after
    // the entry's 46 fixed bytes.
    if (std::string(z->begin() + static_cast<std::ptrdiff_t>(central),
                    z->begin() + static_cast<std::ptrdiff_t>(central + from.size())) != from)
      continue;
    // Both copies are changed, so the local header still agrees with the central entry.
    std::copy(to.begin(), to.end(), z->begin() + static_cast<std::ptrdiff_t>(central));
    std::copy(to.begin(), to.end(), z->begin() + static_cast<std::ptrdiff_t>(local));
    ++renamed;
  }
  // Exactly one member must have been renamed; otherwise the row would test a name the archive
  // does not hold.
  EXPECT_EQ(renamed, 1) << from;
}

// One line for failure messages, such as "disks/ 0 not readable: a folder".
std::string show(const ArchiveMember& m) {
  return m.name + " " + std::to_string(m.size) + (m.readable ? " readable" : " not readable: " + m.why_not);
}

// ---- recognition ----

TEST(ArchiveKindTest, EachKindIsKnownByItsFirstBytes) {
  struct Row {
    const char* name;
    Bytes bytes;
    ArchiveKind kind;
    std::string kind_name;
  };
  // Pads a signature with spaces up to 64 bytes, so each kind is recognised from a header of
  // ordinary length. The rows testing short input build their bytes without this padding.
  const auto with = [](const std::string& head) {
    Bytes b = bytes_of(head);
    b.resize(64, 0x20);
    return b;
  };
  // The last five rows must not be taken for an archive: they are empty, too short to hold a whole
  // signature, or hold one that does not start the file.
  const Row rows[] = {
      {"zip", with(std::string("PK\x03\x04", 4)), ArchiveKind::kZip, "zip"},
      {"empty zip: the end record alone", with(std::string("PK\x05\x06", 4)), ArchiveKind::kZip, "zip"},
      {"gzip", with("\x1F\x8B\x08"), ArchiveKind::kGzip, "gzip"},
      {"LZH -lh5-", with("\x2A\x3B-lh5-"), ArchiveKind::kOther, "LZH"},
      {"LZH -lh0-", with("\x2A\x3B-lh0-"), ArchiveKind::kOther, "LZH"},
      {"LArc -lzs-", with("\x2A\x3B-lzs-"), ArchiveKind::kOther, "LZH"},
      {"7z", with("7z\xBC\xAF\x27\x1C"), ArchiveKind::kOther, "7z"},
      {"RAR 4", with(std::string("Rar!\x1A\x07\x00", 7)), ArchiveKind::kOther, "RAR"},
      {"RAR 5", with(std::string("Rar!\x1A\x07\x01\x00", 8)), ArchiveKind::kOther, "RAR"},
      {"bzip2", with("BZh91AY&SY"), ArchiveKind::kOther, "bzip2"},
      {"xz", with(std::string("\xFD\x37zXZ\x00", 6)), ArchiveKind::kOther, "xz"},
      {"a disk image", image(), ArchiveKind::kNone, ""},
      {"nothing", {}, ArchiveKind::kNone, ""},
      {"PK alone", bytes_of("PK"), ArchiveKind::kNone, ""},
      {"gzip's first byte alone", bytes_of("\x1F"), ArchiveKind::kNone, ""},
      {"LZH cut inside its method", bytes_of("\x2A\x3B-lh5"), ArchiveKind::kNone, ""},
      {"zip magic later in the file", with(std::string("xxPK\x03\x04", 6)), ArchiveKind::kNone, ""},
  };
  for (const Row& row : rows) {
    // Set beforehand, so the check also proves that kind_name is written, and emptied for kNone.
    std::string kind_name = "untouched";
    EXPECT_EQ(archive_kind(row.bytes.data(), row.bytes.size(), &kind_name), row.kind) << row.name;
    EXPECT_EQ(kind_name, row.kind_name) << row.name;
    // A null kind_name is accepted and does not change the answer.
    EXPECT_EQ(archive_kind(row.bytes.data(), row.bytes.size(), nullptr), row.kind) << row.name;
  }
}

TEST(ArchiveKindTest, KindsNotReadAreRefusedByName) {
  struct Row {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Row rows[] = {
      {"LZH", bytes_of("\x2A\x3B-lh5-\x10\x20\x30\x40"), "this is an LZH archive; extract the image from it first"},
      {"7z", bytes_of("7z\xBC\xAF\x27\x1C\x00\x04"), "this is a 7z archive; extract the image from it first"},
      {"RAR", bytes_of("Rar!\x1A\x07\x01"), "this is a RAR archive; extract the image from it first"},
      {"bzip2", bytes_of("BZh91AY&SY"), "this is a bzip2 archive; extract the image from it first"},
      {"xz", Bytes{0xFD, '7', 'z', 'X', 'Z', 0, 0, 4}, "this is an xz archive; extract the image from it first"},
      {"an image", image(), "not a zip or gzip archive"},
  };
  for (const Row& row : rows) {
    // One member is put in beforehand, so a refused list is shown to empty the vector rather than
    // merely leave it alone.
    std::vector<ArchiveMember> members{ArchiveMember{}};
    std::string error;
    EXPECT_EQ(archive_list(row.bytes.data(), row.bytes.size(), "x", &members, &error), -1) << row.name;
    EXPECT_EQ(error, row.error) << row.name;
    EXPECT_TRUE(members.empty()) << row.name;
    // Likewise a non-empty output, which a refusal must empty. The error is cleared so that the
    // text compared is the one archive_extract wrote.
    Bytes out{1, 2, 3};
    error.clear();
    EXPECT_EQ(archive_extract(row.bytes.data(), row.bytes.size(), 0, kNoLimit, &out, &error), -1) << row.name;
    EXPECT_EQ(error, row.error) << row.name;
    EXPECT_TRUE(out.empty()) << row.name;
  }
}

// ---- zip ----

struct Expected {
  std::string name;
  std::uint64_t size;
  std::string why_not;  // empty: readable
};

TEST(ArchiveZipTest, ReadsWhatZipWrote) {
  // Skips rather than fails where zip is absent.
  if (zip_tool().empty()) GTEST_SKIP() << "zip is not installed (Debian: apt-get install zip)";
  const std::uint64_t image_size = image().size();
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool piped;
    std::vector<InputFile> files;
    std::vector<Expected> members;
  };
  // Each row lists its members in the order zip was given the files.
  const Row rows[] = {
      {"stored (zip -0)", {"-0"}, false, {image_file()}, {{"GAME.D88", image_size, ""}}},
      {"deflated (zip -9)", {"-9"}, false, {image_file()}, {{"GAME.D88", image_size, ""}}},
      {"deflated, without extra fields (zip -X)", {"-9", "-X"}, false, {image_file()}, {{"GAME.D88", image_size, ""}}},
      {"several members, a folder and a text file among them",
       {"-9"},
       false,
       {text_file(), {"disks/", {}}, image_file("disks/GAME.D88"), zeros_file()},
       {{"readme.txt", text_file().bytes.size(), ""},
        {"disks/", 0, "a folder"},
        {"disks/GAME.D88", image_size, ""},
        {"zeros.bin", zeros_file().bytes.size(), ""}}},
      {"sizes after the data (written to a pipe)",
       {"-9"},
       true,
       {image_file(), text_file()},
       {{"GAME.D88", image_size, ""}, {"readme.txt", text_file().bytes.size(), ""}}},
      {"stored, sizes after the data", {"-0"}, true, {image_file()}, {{"GAME.D88", image_size, ""}}},
      {"an empty file", {"-9"}, false, {{"empty.d88", {}}}, {{"empty.d88", 0, ""}}},
  };
  for (const Row& row : rows) {
    // A fresh folder for each row, so no row sees another row's files or archive.
    TempDir dir;
    const Bytes zip = make_zip(dir, row.options, row.files, row.piped);
    if (row.piped) {
      // The fixture is what the row says: every member's sizes follow its data.
      for (std::size_t m = 0; m < row.members.size(); ++m)
        EXPECT_NE(get_le16(&zip[local_header(zip, m) + 6]) & 8, 0) << row.name << ": no data descriptor";
    }
    std::string kind_name;
    EXPECT_EQ(archive_kind(zip.data(), zip.size(), &kind_name), ArchiveKind::kZip) << row.name;
    std::vector<ArchiveMember> members;
    std::string error;
    // ASSERT, because the members are indexed below.
    ASSERT_EQ(archive_list(zip.data(), zip.size(), "disk.zip", &members, &error), 0) << row.name << ": " << error;
    ASSERT_EQ(members.size(), row.members.size()) << row.name;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Expected& want = row.members[i];
      EXPECT_EQ(members[i].name, want.name) << row.name;
      EXPECT_EQ(members[i].size, want.size) << row.name << ": " << want.name;
      EXPECT_EQ(members[i].readable, want.why_not.empty()) << row.name << ": " << show(members[i]);
      EXPECT_EQ(members[i].why_not, want.why_not) << row.name << ": " << want.name;
      Bytes out;
      error.clear();
      // Every member is asked for, unreadable ones too, to check that each is refused with the
      // same words it is listed with.
      const int r = archive_extract(zip.data(), zip.size(), i, kFloppyLimit, &out, &error);
      if (want.why_not.empty()) {
        ASSERT_EQ(r, 0) << row.name << ": " << want.name << ": " << error;
        // Against the file zip read, read back from the folder.
        EXPECT_TRUE(out == read_file(dir / want.name)) << row.name << ": " << want.name << " differs";
      } else {
        EXPECT_EQ(r, -1) << row.name << ": " << want.name;
        EXPECT_EQ(error, want.why_not) << row.name << ": " << want.name;
        EXPECT_TRUE(out.empty()) << row.name;
      }
    }
    Bytes out;
    // An index equal to the count is one past the list. The message counts from 1, so with 4
    // members index 4 is refused as "there is no member 5: the archive holds 4".
    EXPECT_EQ(archive_extract(zip.data(), zip.size(), members.size(), kFloppyLimit, &out, &error), -1) << row.name;
    EXPECT_EQ(error, "there is no member " + std::to_string(members.size() + 1) + ": the archive holds " +
                         std::to_string(members.size()))
        << row.name;
  }
}

TEST(ArchiveZipTest, AnEmptyArchiveHasNoMembers) {
  // The end record alone, all zero after its signature: no members, and a directory of no size at
  // offset 0.
  Bytes empty = bytes_of("PK\x05\x06");
  empty.resize(22, 0);
  // A member is put in beforehand, so a successful but empty list must clear it.
  std::vector<ArchiveMember> members{ArchiveMember{}};
  std::string error;
  EXPECT_EQ(archive_list(empty.data(), empty.size(), "empty.zip", &members, &error), 0) << error;
  EXPECT_TRUE(members.empty());
  Bytes out;
  EXPECT_EQ(archive_extract(empty.data(), empty.size(), 0, kNoLimit, &out, &error), -1);
  EXPECT_EQ(error, "there is no member 1: the archive holds 0");
}

// Member names that would lead out of a folder are listed as unsafe and never extracted;
// zip would not write them, so they are put over a name of the same length.
TEST(ArchiveZipTest, UnsafeNamesAreNotExtracted) {
  if (zip_tool().empty()) GTEST_SKIP() << "zip is not installed (Debian: apt-get install zip)";
  struct Row {
    const char* name;
    std::string written;  // the name zip writes
    std::string patched;  // the name the archive is given
    std::string why_not;  // empty: safe
  };
  const Row rows[] = {
      {"a '..' step first", "qq/x", "../x", "an unsafe name: it holds a '..' step"},
      {"'..' steps inside", "a/qq/qq/b", "a/../../b", "an unsafe name: it holds a '..' step"},
      {"'..' alone", "qq", "..", "an unsafe name: it holds a '..' step"},
      {"dots Windows reads as '..'", "qqq", "...", "an unsafe name: it holds a '..' step"},
      {"absolute", "qabs", "/abs", "an unsafe name: it is an absolute path"},
      {"drive letter", "Cqxy", "C:xy", "an unsafe name: it starts with a drive letter"},
      {"drive letter, absolute", "Cq/xy", "C:/xy", "an unsafe name: it starts with a drive letter"},
      {"backslash", "aqbc", "a\\bc", "an unsafe name: it holds a backslash"},
      {"backslash '..' step", "qqqx", "..\\x", "an unsafe name: it holds a backslash"},
      {"NUL", "aqbc", std::string("a\0bc", 4), "an unsafe name: it holds a NUL byte"},
      {"newline", "aqbc", "a\nbc", "an unsafe name: it holds a control character"},
      {"colon (a Windows stream)", "abqc", "ab:c", "an unsafe name: it holds a colon (a drive or a stream on Windows)"},
      {"two dots inside a name are no step", "aqqb", "a..b", ""},
      {"a '.' step is harmless", "q/x", "./x", ""},
  };
  for (const Row& row : rows) {
    TempDir dir;
    // The member under test comes first, as index 0, with a text file second. The written name has
    // letters wherever the patched name has its dots, slashes, colons or control bytes, so the two
    // are the same length.
    Bytes zip = make_zip(dir, {"-9"}, {{row.written, bytes_of("the member under test\n")}, text_file()});
    rename_member(&zip, row.written, row.patched);
    std::vector<ArchiveMember> members;
    std::string error;
    ASSERT_EQ(archive_list(zip.data(), zip.size(), "disk.zip", &members, &error), 0) << row.name << ": " << error;
    ASSERT_EQ(members.size(), 2u) << row.name;
    EXPECT_EQ(members[0].name, row.patched) << row.name;
    EXPECT_EQ(members[0].readable, row.why_not.empty()) << row.name;
    EXPECT_EQ(members[0].why_not, row.why_not) << row.name;
    Bytes out;
    // Asked for even when listed as unsafe, to check that archive_extract refuses it itself, with
    // the listed reason.
    const int r = archive_extract(zip.data(), zip.size(), 0, kFloppyLimit, &out, &error);
    if (row.why_not.empty()) {
      EXPECT_EQ(r, 0) << row.name << ": " << error;
      EXPECT_TRUE(out == bytes_of("the member under test\n")) << row.name;
    } else {
      EXPECT_EQ(r, -1) << row.name;
      EXPECT_EQ(error, row.why_not) << row.name;
    }
    // The other member is not affected.
    EXPECT_TRUE(members[1].readable) << row.name;
    ASSERT_EQ(archive_extract(zip.data(), zip.size(), 1, kFloppyLimit, &out, &error), 0) << row.name << ": " << error;
    EXPECT_TRUE(out == text_file().bytes) << row.name;
  }
}

// Archives zip makes in forms not read here.
TEST(ArchiveZipTest, FormsNotReadAreRefusedWithTheReason) {
  if (zip_tool().empty()) GTEST_SKIP() << "zip is not installed (Debian: apt-get install zip)";
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::string list_error;  // empty: the list succeeds
    std::string why_not;     // of the member
  };
  // The ZIP64 row fails the whole list, since that form concerns the archive itself. The other two
  // rows list the member and refuse only it.
  const Row rows[] = {
      {"encrypted (zip -P)", {"-P", "secret"}, "", "encrypted: unpack it with its password first"},
      {"bzip2 (zip -Z bzip2)",
       {"-Z", "bzip2"},
       "",
       "compressed with bzip2 (method 12), which is not read here; unpack it with another tool first"},
      {"ZIP64 (zip -fz)",
       {"-fz"},
       "the archive is in ZIP64 form (for archives over 4 GiB), which is not read here",
       ""},
  };
  for (const Row& row : rows) {
    TempDir dir;
    const Bytes zip = make_zip(dir, row.options, {image_file()});
    std::vector<ArchiveMember> members;
    std::string error;
    const int r = archive_list(zip.data(), zip.size(), "disk.zip", &members, &error);
    if (!row.list_error.empty()) {
      EXPECT_EQ(r, -1) << row.name;
      EXPECT_EQ(error, row.list_error) << row.name;
      // The list failed, so there is no member to ask for.
      continue;
    }
    ASSERT_EQ(r, 0) << row.name << ": " << error;
    ASSERT_EQ(members.size(), 1u) << row.name;
    EXPECT_FALSE(members[0].readable) << row.name;
    EXPECT_EQ(members[0].why_not, row.why_not) << row.name;
    Bytes out;
    EXPECT_EQ(archive_extract(zip.data(), zip.size(), 0, kFloppyLimit, &out, &error), -1) << row.name;
    EXPECT_EQ(error, row.why_not) << row.name;
  }
}

// Damage laid over a real archive of the image (member 0) and the zeros (member 1).
TEST(ArchiveZipTest, DamageIsRefusedBeforeMemoryIsTaken) {
  if (zip_tool().empty()) GTEST_SKIP() << "zip is not installed (Debian: apt-get install zip)";
  TempDir dir;
  // Both archives are made in one folder; make_zip removes out.zip after each, so the second holds
  // only its own members.
  const Bytes deflated = make_zip(dir, {"-9"}, {image_file(), zeros_file()});
  const Bytes stored = make_zip(dir, {"-0"}, {image_file(), zeros_file()});
  // Offsets within a central entry: the flags, method, CRC-32, compressed size, uncompressed size,
  // and where the local header lies.
  constexpr std::size_t kFlags = 8, kMethod = 10, kCrc = 16, kPacked = 20, kUnpacked = 24, kLocal = 42;
  struct Row {
    const char* name;
    bool is_stored;
    std::function<void(Bytes*)> damage;
    std::size_t member;
    std::size_t limit;
    std::string list_error;     // text it holds; empty: the list succeeds
    std::string why_not;        // text the member's holds; empty: readable
    std::string extract_error;  // text it holds; empty: extracted, and the same as the file
  };
  // Member 0 is the image and member 1 the zeros. The no-limit row declares 0xFFFFFF00 rather than
  // 0xFFFFFFFF, because 0xFFFFFFFF in a size field is what the ZIP64 row below uses to mark that
  // form. The bomb row declares 4096 for the zeros, whose megabyte must be stopped once it
  // inflates past that.
  const Row rows[] = {
      {"untouched", false, [](Bytes*) {}, 0, kFloppyLimit, "", "", ""},
      {"untouched, stored", true, [](Bytes*) {}, 0, kFloppyLimit, "", "", ""},
      {"cut to half", false, [](Bytes* z) { z->resize(z->size() / 2); }, 0, kFloppyLimit,
       "the archive is cut short: the end record of its central directory is missing", "", ""},
      {"last 10 bytes cut", false, [](Bytes* z) { z->resize(z->size() - 10); }, 0, kFloppyLimit,
       "the archive is cut short: the end record of its central directory is missing", "", ""},
      {"the central directory past the end", false, [](Bytes* z) { put_le32(&(*z)[end_record(*z) + 16], 0x7FFFFFF0u); },
       0, kFloppyLimit, "the archive is cut short: its central directory (", "", ""},
      {"more members counted than the directory holds", false,
       [](Bytes* z) {
         // The count on this disk (at 8) and the total (at 10) are both set, so they still agree
         // with each other. 60000 entries of at least 46 bytes each need 2760000 bytes, far more
         // than the archive holds.
         put_le16(&(*z)[end_record(*z) + 8], 60000);
         put_le16(&(*z)[end_record(*z) + 10], 60000);
       },
       0, kFloppyLimit, "too small for the 60000 members the end record counts", "", ""},
      {"split over several disks", false, [](Bytes* z) { put_le16(&(*z)[end_record(*z) + 4], 1); }, 0, kFloppyLimit,
       "the archive is split over several files (a spanned zip), which is not read here", "", ""},
      {"declared size far above the real one, over the limit", false,
       [&](Bytes* z) { put_central32(z, 0, kUnpacked, 0x7FFFFFFFu); }, 0, kFloppyLimit, "", "",
       "the member is 2147483647 bytes, more than the 16777216 read here"},
      {"declared size far above the real one, no limit", false,
       [&](Bytes* z) { put_central32(z, 0, kUnpacked, 0xFFFFFF00u); }, 0, kNoLimit, "", "",
       "the data inflates to " + std::to_string(image().size()) + " bytes, fewer than the 4294967040 declared"},
      {"declared size below the real one (a bomb)", false, [&](Bytes* z) { put_central32(z, 1, kUnpacked, 4096); }, 1,
       kNoLimit, "", "", "the data inflates past the 4096 bytes declared for it"},
      {"CRC-32 recorded wrong", false,
       [&](Bytes* z) {
         // Flips the lowest bit of the recorded CRC-32, so the data stays whole and only the check
         // can fail.
         put_central32(z, 0, kCrc, static_cast<std::uint32_t>(get_le32(&(*z)[central_entries(*z)[0] + kCrc])) ^ 1u);
       },
       0, kFloppyLimit, "", "", "the data is damaged: its CRC-32 is 0x"},
      {"deflated data changed", false, [](Bytes* z) { (*z)[member_data(*z, 0) + 1000] ^= 0x55; }, 0, kFloppyLimit, "",
       "", "damaged"},
      {"stored data changed", true, [](Bytes* z) { (*z)[member_data(*z, 0) + 1000] ^= 0x55; }, 0, kFloppyLimit, "", "",
       "the data is damaged: its CRC-32 is 0x"},
      {"stored with two sizes", true, [&](Bytes* z) { put_central32(z, 0, kPacked, 1000); }, 0, kFloppyLimit, "",
       "stored, but with two different sizes", ""},
      {"compressed size past the end", false, [&](Bytes* z) { put_central32(z, 0, kPacked, 0x7FFFFFF0u); }, 0,
       kFloppyLimit, "", "the archive is cut short: the member's data runs past its end", ""},
      {"compressed size in ZIP64 form", false, [&](Bytes* z) { put_central32(z, 0, kPacked, 0xFFFFFFFFu); }, 0,
       kFloppyLimit, "", "stored in ZIP64 form", ""},
      {"local header moved", false,
       [&](Bytes* z) { put_central32(z, 1, kLocal, static_cast<std::uint32_t>(local_header(*z, 1) + 1)); }, 1,
       kFloppyLimit, "", "the member's local header is not where the central directory says", ""},
      {"local header past the end", false, [&](Bytes* z) { put_central32(z, 0, kLocal, 0x7FFFFFF0u); }, 0, kFloppyLimit,
       "", "the archive is cut short: the member's local header lies past its end", ""},
      {"encryption flag set", false, [&](Bytes* z) { put_central16(z, 0, kFlags, 1); }, 0, kFloppyLimit, "",
       "encrypted", ""},
      {"method Deflate64", false, [&](Bytes* z) { put_central16(z, 0, kMethod, 9); }, 0, kFloppyLimit, "",
       "compressed with Deflate64 (method 9)", ""},
      {"method unknown", false, [&](Bytes* z) { put_central16(z, 0, kMethod, 77); }, 0, kFloppyLimit, "",
       "compressed with an unknown method (method 77)", ""},
  };
  // Rows give a piece of the expected message, not the whole of it.
  const auto has = [](const std::string& s, const std::string& piece) { return s.find(piece) != std::string::npos; };
  for (const Row& row : rows) {
    // A fresh copy of the undamaged archive for each row.
    Bytes zip = row.is_stored ? stored : deflated;
    row.damage(&zip);
    std::vector<ArchiveMember> members;
    std::string error;
    const int listed = archive_list(zip.data(), zip.size(), "disk.zip", &members, &error);
    if (!row.list_error.empty()) {
      EXPECT_EQ(listed, -1) << row.name;
      // Only a piece is compared, because some list errors go on with figures, as the central
      // directory row's ends at "(".
      EXPECT_TRUE(has(error, row.list_error)) << row.name << ": " << error;
      EXPECT_TRUE(members.empty()) << row.name;
      Bytes out;
      std::string extract_error;
      EXPECT_EQ(archive_extract(zip.data(), zip.size(), row.member, row.limit, &out, &extract_error), -1) << row.name;
      // After a failed list, archive_extract must fail with exactly the same words.
      EXPECT_EQ(extract_error, error) << row.name;
      continue;
    }
    ASSERT_EQ(listed, 0) << row.name << ": " << error;
    ASSERT_EQ(members.size(), 2u) << row.name;
    const ArchiveMember& m = members[row.member];
    EXPECT_EQ(m.readable, row.why_not.empty()) << row.name << ": " << show(m);
    // An empty why_not is found in any string, so for readable rows the check above does the work.
    EXPECT_TRUE(has(m.why_not, row.why_not)) << row.name << ": " << m.why_not;
    Bytes out;
    error.clear();
    const int r = archive_extract(zip.data(), zip.size(), row.member, row.limit, &out, &error);
    if (!row.why_not.empty()) {
      EXPECT_EQ(r, -1) << row.name;
      // A member listed as unreadable is refused with its why_not, word for word.
      EXPECT_EQ(error, m.why_not) << row.name;
    } else if (!row.extract_error.empty()) {
      EXPECT_EQ(r, -1) << row.name;
      EXPECT_TRUE(has(error, row.extract_error)) << row.name << ": " << error;
      EXPECT_TRUE(out.empty()) << row.name;
    } else {
      EXPECT_EQ(r, 0) << row.name << ": " << error;
      // The folder still holds the files zip read, under their own names.
      EXPECT_TRUE(out == read_file(dir / (row.member == 0 ? "GAME.D88" : "zeros.bin"))) << row.name;
    }
  }
}

// ---- gzip ----

// The gzip file gzip makes of `file` in `dir` with `options`; with `from_stdin` the file
// is given on standard input, so no name can be stored.
Bytes make_gzip(const TempDir& dir, const std::vector<std::string>& options, const InputFile& file,
                bool from_stdin = false) {
  // The file is written even when it goes in on standard input, so the extracted bytes can always
  // be compared with it.
  put_files(dir, {file});
  std::vector<std::string> args = options;
  // "-c" sends the compressed data to standard output and leaves the input file in place.
  args.push_back("-c");
  RunOptions run;
  run.cwd = dir.path();
  if (from_stdin) {
    // Given on standard input, gzip has no file name to store.
    run.stdin_text.assign(file.bytes.begin(), file.bytes.end());
  } else {
    args.push_back(file.name);
  }
  const testing_support::RunResult r = run_program(gzip_tool(), args, run);
  EXPECT_EQ(r.status, 0) << "gzip failed: " << r.err;
  return bytes_of(r.out);
}

TEST(ArchiveGzipTest, ReadsWhatGzipWrote) {
  if (gzip_tool().empty()) GTEST_SKIP() << "gzip is not installed";
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool from_stdin;
    std::string archive_name;
    std::string member_name;
  };
  // A stored name beats the archive's own. Without one, the member takes the archive name's last
  // component (split at '\' as well as '/') less ".gz" in either case. ".tgz" becomes ".tar", a
  // name with no suffix is kept, and no archive name gives "image".
  const Row rows[] = {
      {"name kept (gzip -N)", {"-N"}, false, "renamed.gz", "GAME.D88"},
      {"name kept by default, best compression", {"-9"}, false, "/a/b/other.gz", "GAME.D88"},
      {"no name (gzip -n): the archive's own", {"-n"}, false, "dir/Disk One.d88.gz", "Disk One.d88"},
      {"no name, upper-case suffix", {"-n"}, false, "DISK.D88.GZ", "DISK.D88"},
      {"no name, .tgz", {"-n"}, false, "backup.tgz", "backup.tar"},
      {"no name, no suffix", {"-n"}, false, "disk", "disk"},
      {"no name, no archive name", {"-n"}, false, "", "image"},
      {"from standard input", {"-1"}, true, "c:\\games\\x.d88.gz", "x.d88"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    const Bytes gz = make_gzip(dir, row.options, image_file(), row.from_stdin);
    std::string kind_name;
    EXPECT_EQ(archive_kind(gz.data(), gz.size(), &kind_name), ArchiveKind::kGzip) << row.name;
    EXPECT_EQ(kind_name, "gzip") << row.name;
    std::vector<ArchiveMember> members;
    std::string error;
    // The archive's name matters only to the rows that store no name.
    ASSERT_EQ(archive_list(gz.data(), gz.size(), row.archive_name, &members, &error), 0) << row.name << ": " << error;
    ASSERT_EQ(members.size(), 1u) << row.name;
    EXPECT_EQ(members[0].name, row.member_name) << row.name;
    EXPECT_EQ(members[0].size, image().size()) << row.name;
    EXPECT_TRUE(members[0].readable) << row.name << ": " << members[0].why_not;
    Bytes out;
    ASSERT_EQ(archive_extract(gz.data(), gz.size(), 0, kFloppyLimit, &out, &error), 0) << row.name << ": " << error;
    EXPECT_TRUE(out == read_file(dir / "GAME.D88")) << row.name;
    EXPECT_EQ(archive_extract(gz.data(), gz.size(), 1, kFloppyLimit, &out, &error), -1) << row.name;
    // A gzip file's second member is refused in words of its own.
    EXPECT_EQ(error, "there is no member 2: a gzip file holds one") << row.name;
  }
}

TEST(ArchiveGzipTest, DamageIsRefused) {
  if (gzip_tool().empty()) GTEST_SKIP() << "gzip is not installed";
  TempDir dir;
  // "-N" stores the file name in the header and "-n" does not, so in `unnamed` the deflate data
  // follows the fixed 10 header bytes directly.
  const Bytes named = make_gzip(dir, {"-N"}, image_file());
  const Bytes unnamed = make_gzip(dir, {"-n"}, image_file());
  struct Row {
    const char* name;
    // A reference to one of the two archives above, which outlive the rows.
    const Bytes& base;
    std::function<void(Bytes*)> damage;
    std::size_t limit;
    std::string list_error;     // text it holds; empty: the list succeeds
    std::string why_not;        // empty: readable
    std::string extract_error;  // text it holds; empty: extracted, and the same as the file
  };
  // Makes a damage that cuts the archive to n bytes. n is captured by value, so each row keeps its
  // own length.
  const auto cut_to = [](std::size_t n) { return [n](Bytes* g) { g->resize(n); }; };
  // Offsets follow the gzip format: the method at byte 2, the flags at byte 3, a stored name from
  // byte 10, and a trailer holding the CRC-32 at size - 8 and the size at size - 4. Writing '/'
  // over the name's first byte turns "GAME.D88" into an absolute path.
  const Row rows[] = {
      {"untouched", named, [](Bytes*) {}, kFloppyLimit, "", "", ""},
      {"cut to half", unnamed, cut_to(unnamed.size() / 2), kNoLimit, "", "", "cut short"},
      {"cut to half, under a limit", unnamed, cut_to(unnamed.size() / 2), kFloppyLimit, "", "", "cut short"},
      {"trailer cut", unnamed, cut_to(unnamed.size() - 3), kNoLimit, "", "", "cut short"},
      {"header alone", named, cut_to(12), kNoLimit, "the archive is cut short: 12 bytes", "", ""},
      {"name runs to the end", named, cut_to(24), kNoLimit,
       "the archive is cut short: its gzip header runs past its end", "", ""},
      {"two streams joined", unnamed, [&](Bytes* g) { g->insert(g->end(), unnamed.begin(), unnamed.end()); }, kNoLimit,
       "", "", "the gzip file holds several streams one after another, which is not read here"},
      {"CRC-32 wrong", unnamed, [](Bytes* g) { (*g)[g->size() - 8] ^= 1; }, kNoLimit, "", "",
       "the data is damaged: its CRC-32 is 0x"},
      {"size in the trailer too small (a bomb)", unnamed, [](Bytes* g) { put_le32(&(*g)[g->size() - 4], 4096); },
       kNoLimit, "", "", "the data inflates past the 4096 bytes its trailer declares"},
      {"size in the trailer over the limit", unnamed, [](Bytes* g) { put_le32(&(*g)[g->size() - 4], 0x7FFFFFFFu); },
       kFloppyLimit, "", "", "the gzip trailer declares 2147483647 bytes, more than the 16777216 read here"},
      {"not deflate", unnamed, [](Bytes* g) { (*g)[2] = 7; }, kNoLimit,
       "the gzip file is compressed with method 7, which is not read here", "", ""},
      {"reserved flags", unnamed, [](Bytes* g) { (*g)[3] |= 0x20; }, kNoLimit,
       "the gzip header sets reserved flags: the file is damaged", "", ""},
      {"stored name unsafe", named, [](Bytes* g) { (*g)[10] = '/'; }, kNoLimit, "",
       "an unsafe name: it is an absolute path", ""},
  };
  const auto has = [](const std::string& s, const std::string& piece) { return s.find(piece) != std::string::npos; };
  for (const Row& row : rows) {
    Bytes gz = row.base;
    row.damage(&gz);
    std::vector<ArchiveMember> members;
    std::string error;
    // "disk.d88.gz" gives the unnamed archive's member its name.
    const int listed = archive_list(gz.data(), gz.size(), "disk.d88.gz", &members, &error);
    if (!row.list_error.empty()) {
      EXPECT_EQ(listed, -1) << row.name;
      EXPECT_TRUE(has(error, row.list_error)) << row.name << ": " << error;
      continue;
    }
    ASSERT_EQ(listed, 0) << row.name << ": " << error;
    ASSERT_EQ(members.size(), 1u) << row.name;
    EXPECT_EQ(members[0].why_not, row.why_not) << row.name;
    Bytes out;
    error.clear();
    const int r = archive_extract(gz.data(), gz.size(), 0, row.limit, &out, &error);
    // A member listed as unreadable is refused with its why_not; only a readable member can reach
    // an extraction error.
    const std::string want = row.why_not.empty() ? row.extract_error : row.why_not;
    if (!want.empty()) {
      EXPECT_EQ(r, -1) << row.name;
      EXPECT_TRUE(has(error, want)) << row.name << ": " << error;
      EXPECT_TRUE(out.empty()) << row.name;
    } else {
      EXPECT_EQ(r, 0) << row.name << ": " << error;
      EXPECT_TRUE(out == read_file(dir / "GAME.D88")) << row.name;
    }
  }
}

// ---- extraction by another reader ----
//
// What a reader other than zlib is given (the browser's, in the page): where the data
// lies, and the verdict on what it made of it, in archive_extract's words.

TEST(ArchiveLocateTest, TheDataLiesWhereItIsSaidToAndIsHeldToItsSizeAndCrc) {
  if (zip_tool().empty() || gzip_tool().empty()) GTEST_SKIP() << "zip or gzip is not installed";
  // Every archive here is made in one folder. Each maker writes its input files again before
  // running its tool.
  TempDir dir;
  const Bytes stored = make_zip(dir, {"-0"}, {image_file(), text_file()});
  const Bytes deflated = make_zip(dir, {"-9"}, {text_file(), {"disks/", {}}, image_file("disks/GAME.D88")});
  // With "-N" the name is stored, and the gzip row's offset counts it.
  const Bytes gz = make_gzip(dir, {"-N"}, image_file());
  const Bytes& file = image();
  struct Row {
    const char* name;
    const Bytes& archive;
    std::size_t index;
    int method;
    std::size_t offset;  // where the data starts, from the test's own reading
    std::size_t length;
    std::string why_not;  // archive_locate's refusal; empty: located
  };
  // Offsets and lengths come from the test's own reading, not from the reader. A stored member's
  // data spans exactly its bytes; a deflated member's spans the compressed size at offset 20 of
  // its central entry.
  const Row rows[] = {
      {"stored image", stored, 0, 0, member_data(stored, 0), file.size(), ""},
      {"stored text", stored, 1, 0, member_data(stored, 1), text_file().bytes.size(), ""},
      {"deflated image", deflated, 2, 8, member_data(deflated, 2),
       static_cast<std::uint32_t>(get_le32(&deflated[central_entries(deflated)[2] + 20])), ""},
      {"a folder", deflated, 1, 0, 0, 0, "a folder"},
      // gzip -N stores the name "GAME.D88" and its NUL after the 10-byte header; the
      // trailer is the last 8 bytes.
      {"gzip", gz, 0, 8, 10 + 9, gz.size() - 8 - (10 + 9), ""},
  };
  for (const Row& row : rows) {
    ArchiveData where;
    std::string error;
    // Its answer is kept until archive_locate_each has run, so the two can be compared.
    const int r = archive_locate(row.archive.data(), row.archive.size(), row.index, kFloppyLimit, &where, &error);
    // Every member located at once says the same.
    std::vector<ArchiveData> each;
    std::vector<std::string> refused;
    ASSERT_EQ(archive_locate_each(row.archive.data(), row.archive.size(), kFloppyLimit, &each, &refused, &error), 0)
        << row.name << ": " << error;
    ASSERT_GT(each.size(), row.index) << row.name;
    // A refusal is the same for this member in both calls, word for word.
    EXPECT_EQ(refused[row.index], row.why_not) << row.name;
    if (!row.why_not.empty()) {
      EXPECT_EQ(r, -1) << row.name;
      EXPECT_EQ(error, row.why_not) << row.name;
      continue;
    }
    ASSERT_EQ(r, 0) << row.name << ": " << error;
    EXPECT_EQ(where.method, row.method) << row.name;
    EXPECT_EQ(where.offset, row.offset) << row.name;
    EXPECT_EQ(where.length, row.length) << row.name;
    // Both calls find the same data, with the same CRC-32.
    EXPECT_EQ(each[row.index].offset, where.offset) << row.name;
    EXPECT_EQ(each[row.index].length, where.length) << row.name;
    EXPECT_EQ(each[row.index].crc, where.crc) << row.name;
    // Only member 1 of the stored archive is the text file; every other member located here is the
    // image.
    const Bytes member = row.index == 1 && &row.archive == &stored ? text_file().bytes : file;
    EXPECT_EQ(where.size, member.size()) << row.name;
    // Stored data is the member byte for byte, so a reader may take it just as it lies in the
    // archive.
    if (row.method == 0) {
      EXPECT_TRUE(Bytes(row.archive.begin() + static_cast<std::ptrdiff_t>(where.offset),
                        row.archive.begin() + static_cast<std::ptrdiff_t>(where.offset + where.length)) == member)
          << row.name << ": the stored data is the member";
    }
    // The member's own bytes, as any inflater makes them, are accepted; damaged or
    // short, or an inflation that failed, are refused with archive_extract's words.
    EXPECT_EQ(archive_check(where, ArchiveInflated::kDone, "", member.data(), member.size(), &error), 0)
        << row.name << ": " << error;
    Bytes changed = member;
    // One bit flipped in the middle keeps the size, so only the CRC-32 can refuse it.
    changed[changed.size() / 2] ^= 0x40;
    EXPECT_EQ(archive_check(where, ArchiveInflated::kDone, "", changed.data(), changed.size(), &error), -1);
    // rfind from position 0 tests that the error starts with these words; the figure after "0x" is
    // not compared.
    EXPECT_EQ(error.rfind("the data is damaged: its CRC-32 is 0x", 0), 0u) << row.name << ": " << error;
    const std::string size = std::to_string(member.size());
    // A gzip member is worded after its trailer, a zip member after its central directory.
    const bool gzip = &row.archive == &gz;
    struct Outcome {
      ArchiveInflated result;
      std::size_t made;  // bytes made
      std::string error;
    };
    // One byte fewer than declared with kDone, and no bytes at all for the other outcomes, whose
    // messages depend only on the outcome.
    const Outcome outcomes[] = {
        {ArchiveInflated::kDone, member.size() - 1,
         gzip ? "the data inflates to another size than the gzip trailer records: the file is damaged"
              : "the data inflates to " + std::to_string(member.size() - 1) + " bytes, fewer than the " + size +
                    " declared: the archive is damaged"},
        {ArchiveInflated::kPastDeclared, 0,
         gzip ? "the data inflates past the " + size + " bytes its trailer declares: the file is cut short or damaged"
              : "the data inflates past the " + size +
                    " bytes declared for it (a damaged archive, or one made to exhaust memory)"},
        {ArchiveInflated::kInputEnded, 0,
         gzip ? "the archive is cut short: the compressed data stops before its end"
              : "the compressed data stops before its end: the archive is damaged"},
        {ArchiveInflated::kDamaged, 0, "the compressed data is damaged (invalid block type)"},
        {ArchiveInflated::kNoMemory, 0, "not enough memory to extract it"},
    };
    for (const Outcome& o : outcomes) {
      error.clear();
      // The inflater's word is passed every time but shows only in kDamaged's message.
      EXPECT_EQ(archive_check(where, o.result, "invalid block type", member.data(), o.made, &error), -1) << row.name;
      EXPECT_EQ(error, o.error) << row.name;
    }
  }
  // A member asked for past the list, or past the limit, is refused before its data.
  ArchiveData where;
  std::string error;
  // Index 2 of a two-member archive, counted from 1 in the message just as archive_extract counts
  // it.
  EXPECT_EQ(archive_locate(stored.data(), stored.size(), 2, kFloppyLimit, &where, &error), -1);
  EXPECT_EQ(error, "there is no member 3: the archive holds 2");
  // A limit of 1000 bytes, below the image's size, refuses member 0 before its data is located.
  EXPECT_EQ(archive_locate(stored.data(), stored.size(), 0, 1000, &where, &error), -1);
  EXPECT_EQ(error, "the member is " + std::to_string(file.size()) +
                       " bytes, more than the 1000 read here: too large to be a floppy-disk image");
  // `where` began with length 0, and a refused call leaves no length in it.
  EXPECT_EQ(where.length, 0u);
}

// ---- names ----

TEST(ArchiveLeafTest, TheLastComponentOfAName) {
  struct Row {
    std::string name;
    std::string leaf;
  };
  const Row rows[] = {
      {"GAME.D88", "GAME.D88"}, {"disks/GAME.D88", "GAME.D88"}, {"a/b/c.fdi", "c.fdi"}, {"disks/", ""}, {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(archive_member_leaf(row.name), row.leaf) << row.name;
}

}  // namespace
