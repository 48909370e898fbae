#include "core/verdict.h"

#include <cstdio>

#include "dump/tlk.h"

namespace {

// A byte of a record as the dump shows it: a printable ASCII character in quotes, else
// its value.
std::string byte_in_words(std::uint8_t b) {
  char text[16];
  if (b >= 0x20 && b < 0x7F && b != '\'') {
    (void)std::snprintf(text, sizeof text, "'%c'", b);
  } else {
    (void)std::snprintf(text, sizeof text, "byte 0x%02X", b);
  }
  return text;
}

// The first difference from what a revision expects, in words: which file, which of its
// conversation records (numbered as the dump numbers them), and what the record reads
// there against what was expected, both descrambled with the record's key.
std::string difference_in_words(const Inspection& r, const RevisionReason& reason) {
  const std::string file = reason.file == nullptr ? std::string() : reason.file;
  switch (reason.kind) {
    case RefusalKind::kUnreadable:
      return file + " cannot be read (" + (reason.error == nullptr ? "" : reason.error) + ")";
    case RefusalKind::kLength:
      return file + " is " + std::to_string(reason.found) + " bytes long where the patches expect " +
             std::to_string(reason.expected);
    case RefusalKind::kByte:
      break;
    case RefusalKind::kNone:
      return {};
  }
  const TlkFile* data = nullptr;
  for (const TlkFile& f : r.files) {
    if (f.ok && f.name == file) data = &f;
  }
  TlkTable table{};
  TlkFault fault;
  if (data == nullptr ||
      tlk_check(data->data.data(), static_cast<std::int32_t>(data->data.size()), &table, &fault) < 0 ||
      reason.offset < table.offsets[0]) {
    return file + ": its table of record offsets is not the one the patches expect";
  }
  std::int32_t record = 0;
  while (record + 1 < table.npc_count && table.offsets[record + 1] <= reason.offset) ++record;
  const auto key = static_cast<std::uint8_t>(TLK_XOR_SEED + record);
  const auto found = static_cast<std::uint8_t>(reason.found ^ key);
  const auto expected = static_cast<std::uint8_t>(reason.expected ^ key);
  return file + " record " + std::to_string(record) + ", its byte " +
         std::to_string(reason.offset - table.offsets[record] + 1) + ", reads " + byte_in_words(found) +
         " where the patches expect " + byte_in_words(expected);
}

}  // namespace

Verdict verdict_of(const Inspection& r) {
  Verdict v;
  if (!r.error.empty()) {
    v.code = VerdictCode::kUnreadable;
    v.detail = r.error;
    v.sentence = "This file cannot be read as a disk image (" + r.error + "); choose the image file of the data disk.";
    return v;
  }
  bool any_file = false;
  for (const TlkFile& f : r.files) any_file = any_file || f.ok;
  const int patched = patched_revision(r.verdicts);
  const int fits = pick_revision(r.verdicts);
  if (patched != 0) {
    v.code = VerdictCode::kPatched;
    v.revision = patched;
    v.sentence = "This data disk already carries revision " + std::to_string(patched) + "; there is nothing to do.";
  } else if (fits != 0 && r.write_protected) {
    v.code = VerdictCode::kWriteProtected;
    v.revision = fits;
    v.sentence = "This is the data disk and revision " + std::to_string(fits) +
                 " fits it, but the image is marked write-protected; 'parle fix --force' patches it all the same.";
  } else if (fits != 0) {
    v.code = VerdictCode::kFits;
    v.revision = fits;
    v.sentence = "This is the data disk and revision " + std::to_string(fits) + " fits it; 'parle fix' applies it.";
  } else if (!any_file) {
    v.code = VerdictCode::kNotDataDisk;
    v.sentence =
        "This is not the data disk: none of its four conversation files is on it; choose the image of the "
        "data disk.";
  } else {
    v.code = VerdictCode::kDiffers;
    // The reason of the revision that comes closest: the one the disk's release was
    // made for fails last, so the latest revision's reason is shown.
    v.detail = difference_in_words(r, r.verdicts[kRevisionCount - 1].reason);
    v.sentence = "The conversation files differ from every version the patches know (" + v.detail +
                 "), so the disk was edited or is damaged; use an unchanged image of the disk.";
  }
  return v;
}

const char* verdict_code_name(VerdictCode code) {
  switch (code) {
    case VerdictCode::kFits:
      return "fits";
    case VerdictCode::kWriteProtected:
      return "write-protected";
    case VerdictCode::kPatched:
      return "patched";
    case VerdictCode::kNotDataDisk:
      return "not-data-disk";
    case VerdictCode::kDiffers:
      return "differs";
    case VerdictCode::kUnreadable:
      break;
  }
  return "unreadable";
}
