// The one sentence that answers a user's question about an image: can it be patched,
// and if not, why not and what to do. Shown first by every front end; the command line
// prints `sentence`, the page words the same verdict in the user's language from `code`
// and the fields.
#pragma once

#include <string>

#include "core/inspect.h"

enum class VerdictCode : unsigned char {
  kFits,            // the data disk, and `revision` fits it
  kWriteProtected,  // it fits, but the container is marked write-protected
  kPatched,         // already patched with `revision`: nothing to do
  kNotDataDisk,     // none of the four conversation files is on the volume
  kDiffers,         // the files are there but differ from every version the patches know
  kUnreadable,      // not a disk image that can be read: `detail` says why
};

struct Verdict {
  VerdictCode code = VerdictCode::kUnreadable;
  int revision = 0;      // kFits, kWriteProtected, kPatched
  std::string detail;    // kDiffers: the first difference; kUnreadable: why
  std::string sentence;  // the whole verdict in English, one sentence
};

Verdict verdict_of(const Inspection& inspection);

// The code as the JSON report and the page name it: "fits", "write-protected",
// "patched", "not-data-disk", "differs", "unreadable".
const char* verdict_code_name(VerdictCode code);
