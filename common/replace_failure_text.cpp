// The explanations of replace_file's failures, the same on every system.
#include "common/replace_file.h"

const char* replace_failure_text(ReplaceFailure why) {
  switch (why) {
    case ReplaceFailure::kNone:
      return "";
    case ReplaceFailure::kOpen:
      return "cannot create a file there; check that the directory exists and is writable";
    case ReplaceFailure::kReadOnly:
      return "the file is read-only; make it writable or choose another output";
    case ReplaceFailure::kProtectedLink:
      return "symbolic link owned by another user in a sticky world-writable directory, not followed; "
             "remove the link or choose another output";
    case ReplaceFailure::kLinkLoop:
      return "too many levels of symbolic links (a loop?); fix the link or choose another output";
    case ReplaceFailure::kWrite:
      return "the disk is full or the file too large for it; nothing was changed; free some space or choose another output";
    case ReplaceFailure::kReadOnlyFs:
      return "the disk or folder is mounted read-only; choose an output on a writable disk";
    case ReplaceFailure::kNotPermitted:
      return "the folder does not let you replace that file (another user's file in a shared folder?); "
             "choose another output";
    case ReplaceFailure::kNameTooLong:
      return "the name is too long for the file system; choose a shorter output name";
    case ReplaceFailure::kIo:
      return "the disk reported an error while saving; nothing was changed; check the disk or choose another output";
    case ReplaceFailure::kChanged:
      return "the output changed while it was being saved (another program?); nothing was written; try again";
    case ReplaceFailure::kNoDirectory:
      return "the folder does not exist; create it or choose another output";
    case ReplaceFailure::kInUse:
      return "another program has the file open (an emulator?); close it there or choose another output";
  }
  return "";
}
