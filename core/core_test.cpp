// The core in-process: the fix decision from a table of inspections, the default output
// name, the CRC against zlib's, and inspection, fix and dump of images built here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/text_sink.h"
#include "core/crc32.h"
#include "core/dump_text.h"
#include "core/fix.h"
#include "core/image_file.h"
#include "core/inspect.h"
#include "core/report.h"
#include "sample/sample_disk.h"
#include "tests/support/rebuilt_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Short names for the three statuses keep each table row below on one line.
constexpr RevisionStatus kA = RevisionStatus::kApplies;
constexpr RevisionStatus kP = RevisionStatus::kPatched;
constexpr RevisionStatus kN = RevisionStatus::kDoesNotApply;

// An inspection with the given verdicts; a revision that does not apply differs at
// KEEP.TLK byte 0x04A7, 0x3C where 0x13 is expected.
Inspection inspection_of(RevisionStatus r1, RevisionStatus r2, RevisionStatus r3, bool write_protected = false) {
  Inspection r;
  r.name = "disk.d88";
  r.write_protected = write_protected;
  const RevisionStatus statuses[] = {r1, r2, r3};
  for (int i = 0; i < kRevisionCount; ++i) {
    r.verdicts[i].revision = i + 1;
    r.verdicts[i].status = statuses[i];
    // Only a refused revision gets a reason, and every refused one gets the same, so the expected
    // messages can be spelled out once.
    if (statuses[i] == kN) r.verdicts[i].reason = {RefusalKind::kByte, "KEEP.TLK", 0x04A7, 0x3C, 0x13, nullptr};
  }
  return r;
}

TEST(PlanFixTest, EachInspectionGetsItsDecision) {
  Inspection unreadable;
  unreadable.name = "x";
  unreadable.error = "cannot open: No such file or directory";
  const std::string byte = "KEEP.TLK: byte 0x04A7 is 0x3C, expected 0x13";
  struct Row {
    const char* name;
    Inspection inspection;
    FixRequest request;
    FixDecision decision;
    int revision;
    int patched;
    std::string message;
  };
  // Judging by the rows, a request is a revision and a force flag: {2, false} asks for revision 2
  // without forcing, and {0, true} asks for none but forces. patched is the carried revision, 2
  // where the table uses kP.
  const Row rows[] = {
      {"every revision applies: the highest", inspection_of(kA, kA, kA), {}, FixDecision::kApply, 3, 0, ""},
      {"only the first applies", inspection_of(kA, kN, kN), {}, FixDecision::kApply, 1, 0, ""},
      {"the one asked for", inspection_of(kA, kA, kA), {2, false}, FixDecision::kApply, 2, 0, ""},
      {"patched: nothing to do", inspection_of(kA, kP, kN), {}, FixDecision::kAlreadyPatched, 0, 2, ""},
      {"the revision asked for is carried", inspection_of(kA, kP, kN), {2, false}, FixDecision::kAlreadyPatched, 0, 2,
       ""},
      {"the revision asked for does not apply to a patched image", inspection_of(kA, kP, kN), {3, false},
       FixDecision::kDoesNotApply, 0, 2, "revision 3 does not apply (" + byte + "); the image already carries revision 2"},
      {"the revision asked for does not apply", inspection_of(kA, kA, kN), {3, false}, FixDecision::kDoesNotApply, 0,
       0, "revision 3 does not apply (" + byte + "); 'parle info' shows every revision"},
      {"none applies", inspection_of(kN, kN, kN), {}, FixDecision::kNoneApplies, 0, 0,
       "no patch revision applies (revision 1: " + byte + "; revision 2: " + byte + "; revision 3: " + byte + ")"},
      {"write-protected", inspection_of(kA, kA, kA, true), {}, FixDecision::kWriteProtected, 3, 0,
       "the image is marked write-protected; use --force to patch it all the same"},
      {"write-protected, forced", inspection_of(kA, kA, kA, true), {0, true}, FixDecision::kApply, 3, 0, ""},
      {"unreadable", unreadable, {}, FixDecision::kUnreadable, 0, 0, "cannot open: No such file or directory"},
  };
  for (const Row& row : rows) {
    const FixPlan plan = plan_fix(row.inspection, row.request);
    EXPECT_EQ(plan.decision, row.decision) << row.name;
    // For rows that do not apply the patch, the revision column is not compared.
    if (row.decision == FixDecision::kApply) {
      EXPECT_EQ(plan.revision, row.revision) << row.name;
    }
    EXPECT_EQ(plan.patched, row.patched) << row.name;
    EXPECT_EQ(plan.message, row.message) << row.name;
  }
}

TEST(FixedNameTest, NewGoesBeforeTheExtensionOfTheFilesOwnName) {
  struct Row {
    const char* path;
    bool windows;
    const char* expected;
  };
  // The rows cover a dot in a directory name, a leading dot, several dots and a drive prefix; a
  // backslash separates components only when windows is true, otherwise it is part of the name.
  const Row rows[] = {
      {"disk.d88", false, "disk.NEW.d88"},
      {"K7_Wealdmor.fdi", false, "K7_Wealdmor.NEW.fdi"},
      {"john.doe/WEALDMOOR", false, "john.doe/WEALDMOOR.NEW"},
      {"./noext", false, "./noext.NEW"},
      {".hidden", false, ".hidden.NEW"},
      {"dir/.hidden", false, "dir/.hidden.NEW"},
      {"a.b/c.d.e", false, "a.b/c.d.NEW.e"},
      {"back\\slash.d88", false, "back\\slash.NEW.d88"},
      {"C:\\Users\\john.doe\\WEALDMOOR", true, "C:\\Users\\john.doe\\WEALDMOOR.NEW"},
      {"C:\\Users\\john.doe\\disk.d88", true, "C:\\Users\\john.doe\\disk.NEW.d88"},
      {"C:disk", true, "C:disk.NEW"},
  };
  for (const Row& row : rows) EXPECT_EQ(fixed_name(row.path, row.windows), row.expected) << row.path;
}

TEST(Crc32Test, TheTableGivesZlibsCrc) {
  const std::string check = "123456789";
  const auto* nine = reinterpret_cast<const std::uint8_t*>(check.data());
  EXPECT_EQ(crc32_by_table(nine, check.size()), 0xCBF43926u);  // the check value of CRC-32
  Bytes bytes(70000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  // Sizes 0, 1, 4096 and 70000 cover empty input, a single byte and long runs; crc32(0, Z_NULL, 0)
  // is zlib's starting value, and its length parameter is uInt, hence the cast.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, bytes.size()}) {
    const auto zlib = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(size)));
    EXPECT_EQ(crc32_by_table(bytes.data(), size), zlib) << size;
    EXPECT_EQ(crc32_of(bytes.data(), size), zlib) << size;
  }
}

TEST(InspectTest, TheSampleDiskAndWhatIsNoImage) {
  const Bytes xdf = sample::sample_xdf();
  // inspect_bytes returns a list, and only its first inspection is checked.
  const Inspection good = inspect_bytes(xdf.data(), xdf.size(), "disk.xdf").front();
  EXPECT_EQ(good.error, "");
  EXPECT_EQ(good.form, ImageForm::kRaw);
  EXPECT_EQ(good.cylinders, 77);
  // The sample disk holds four files, all readable, and every revision applies to it.
  ASSERT_EQ(good.files.size(), 4u);
  for (const TlkFile& f : good.files) EXPECT_TRUE(f.ok) << f.name;
  for (const RevisionVerdict& v : good.verdicts) EXPECT_EQ(v.status, kA) << v.revision;

  // 3000 bytes of 0xE5 match no size or container, so the inspection fails, lists the forms it
  // reads, and has no files.
  const Bytes junk(3000, 0xE5);
  const Inspection bad = inspect_bytes(junk.data(), junk.size(), "junk.img").front();
  EXPECT_EQ(bad.error,
            "unsupported image 'junk.img': 3000 bytes is no floppy-disk image parle reads (raw sectors of 640, 720, "
            "1200, 1232 or 1440 KiB, or FDI, DIP, D88, DIM, NFD, FDD, DCP containers)");
  EXPECT_TRUE(bad.files.empty());

  // Raw sectors behind 4096 bytes that are no FDI header: read, with a warning.
  Bytes legacy(4096, 0x55);
  // 4096 bytes of 0x55 in front of the sample, under an .fdi name, are no valid header; the
  // sectors behind them are still read, and the note reaches info_json's warnings at six spaces of
  // indent.
  legacy.insert(legacy.end(), xdf.begin(), xdf.end());
  const Inspection warned = inspect_bytes(legacy.data(), legacy.size(), "old.fdi").front();
  EXPECT_EQ(warned.error, "");
  EXPECT_EQ(warned.notes,
            std::vector<std::string>{"no valid fdi header in 'old.fdi' ... its first 4096 bytes are kept as they are"});
  EXPECT_NE(info_json({warned}).find("\"warnings\": [\n      \"no valid fdi header"), std::string::npos);
}

TEST(ApplyFixTest, EveryRevisionRebuildsItsFilesAsTheyShouldBe) {
  const Bytes xdf = sample::sample_xdf();
  for (int revision = 1; revision <= kRevisionCount; ++revision) {
    // A fresh load on each pass, so each revision is applied to the unpatched sample and not on
    // top of the previous one.
    OwnedDisk loaded;
    LoadReport load;
    ASSERT_EQ(load_image_bytes(xdf.data(), xdf.size(), "disk.xdf", &loaded.disk, &load), 0) << load.error;
    const std::vector<TlkFile> before = read_tlk_files(loaded.disk);
    StringSink transcript;
    const FixResult result = apply_fix(&loaded.disk, revision, before, "disk.xdf", "out.xdf", &transcript);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(transcript.text().rfind("modifying ", 0), 0u) << revision;
    const std::vector<TlkFile> after = read_tlk_files(loaded.disk);
    const std::vector<std::string> rebuilt = testing_support::revision_files(revision);
    ASSERT_EQ(result.files.size(), rebuilt.size()) << revision;
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
      EXPECT_EQ(result.files[i].name, rebuilt[i]) << revision;
      // Files are found by name in after but compared with before[k], which holds only while
      // read_tlk_files lists the files in the same order both times.
      for (std::size_t k = 0; k < after.size(); ++k) {
        if (after[k].name != rebuilt[i]) continue;
        // rebuilt_file derives the expected bytes from the file before the fix; the reported CRCs
        // must be those of the files read before and after.
        EXPECT_EQ(after[k].data, testing_support::rebuilt_file(revision, rebuilt[i], before[k].data))
            << revision << " " << rebuilt[i];
        EXPECT_EQ(result.files[i].old_crc, before[k].crc32) << revision << " " << rebuilt[i];
        EXPECT_EQ(result.files[i].new_crc, after[k].crc32) << revision << " " << rebuilt[i];
      }
    }
    // The image now carries the revision, and a second fix has nothing to do.
    const Inspection again = inspect_disk(loaded.disk, "out.xdf", {});
    EXPECT_EQ(plan_fix(again, {}).decision, FixDecision::kAlreadyPatched) << revision;
  }
}

TEST(DumpTextTest, AFileThatCannotBeShownStopsTheDumpThere) {
  std::vector<sample::SampleFile> files = sample::sample_files();
  files.erase(files.begin() + 2);  // KEEP.TLK
  // The image is built without KEEP.TLK, so the dump fails on that file.
  const Bytes xdf = sample::sample_image(false, files);
  OwnedDisk loaded;
  LoadReport load;
  ASSERT_EQ(load_image_bytes(xdf.data(), xdf.size(), "disk.xdf", &loaded.disk, &load), 0) << load.error;
  StringSink out;
  std::string error;
  // The dump returns -1 but keeps what it wrote before: CASTLE.TLK from the start, then
  // DWELLING.TLK, and nothing naming KEEP.TLK, not even a heading.
  EXPECT_EQ(dump_text(loaded.disk, false, TlkText::kUtf8, &out, &error), -1);
  EXPECT_EQ(error, "KEEP.TLK: not found");
  const std::string& text = out.text();
  EXPECT_EQ(text.rfind("CASTLE.TLK:\n\t[ 0] = {\n", 0), 0u);
  EXPECT_NE(text.find("\nDWELLING.TLK:\n"), std::string::npos);
  EXPECT_EQ(text.find("KEEP.TLK"), std::string::npos);
}

}  // namespace
