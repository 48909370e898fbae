#include "core/verdict.h"

Verdict verdict_of(const Inspection& r) {
  Verdict v;
  if (!r.error.empty()) {
    v.code = VerdictCode::kUnreadable;
    v.detail = r.error;
    v.sentence = "This file cannot be read as a disk image (" + r.error +
                 "); choose the image file of the data disk.";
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
    v.sentence = "This is not the data disk: none of its four conversation files is on it; choose the image of the "
                 "data disk.";
  } else {
    v.code = VerdictCode::kDiffers;
    // The reason of the revision that comes closest: the one the disk's release was
    // made for fails last, so the latest revision's reason is shown.
    v.detail = reason_text(r.verdicts[kRevisionCount - 1].reason);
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
