// Fixing an image: the decision (plan_fix), taken from an inspection alone and free of
// side effects, and the patch itself (apply_fix), which rewrites the conversation files
// of a loaded image in memory. Saving the bytes is the front end's: a file beside the
// input for the command line, a download for the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/inspect.h"
#include "volume/image.h"

class TextSink;

struct FixRequest {
  int revision = 0;    // 1 to 3, or 0: the one that fits
  bool force = false;  // patch an image whose container is marked write-protected
};

enum class FixDecision : std::uint8_t {
  kApply,             // patch with `revision`
  kAlreadyPatched,    // the image carries `patched` (the one asked for, or any when none was): nothing to do
  kDoesNotApply,      // the revision asked for does not apply: `message` says why
  kNoneApplies,       // no revision applies: `message` gives each one's reason
  kWriteProtected,    // the container is marked write-protected and force was not given
  kUnreadable,        // the image could not be read: `message` is why
};

struct FixPlan {
  FixDecision decision = FixDecision::kUnreadable;
  int revision = 0;     // kApply: the revision to patch with
  int patched = 0;      // the revision the image carries, or 0
  std::string message;  // a refusal's text, without the image's name ("no patch revision applies (...)")
};

FixPlan plan_fix(const Inspection& inspection, const FixRequest& request);

// One file a fix rebuilt.
struct FileChange {
  std::string name;
  std::uint32_t old_crc = 0;  // CRC-32 before the patch
  std::uint32_t new_crc = 0;  // and as the image now holds it
};

struct FixResult {
  bool ok = false;
  std::string error;  // !ok: "cannot patch with revision N (...); nothing written"
  std::vector<FileChange> files;
};

// Patches `disk` in memory with `revision` (1 to 3), as the patch programs do; the patch
// records' lines go to `transcript` (null: nowhere), the images named `input` and
// `output` in them. `before` are the conversation files as read before (read_tlk_files),
// for the CRCs. On failure the image in memory is half patched and must not be saved.
FixResult apply_fix(DiskImage* disk, int revision, const std::vector<TlkFile>& before, const char* input,
                    const char* output, TextSink* transcript);

// The patch of conversation files that lie in a folder: each file `revision` rebuilds,
// made from its version in `before` (inspect_files' files, which the revision applies
// to) into `rebuilt`, in the revision's order, with the records' lines going to
// `transcript` (null: nowhere). Nothing is written anywhere; saving the files is the
// caller's.
FixResult apply_fix_files(const std::vector<TlkFile>& before, int revision, std::vector<TlkFile>* rebuilt,
                          TextSink* transcript);

// "NAME: rebuilt by revision N (crc32 OLD -> NEW)" for each file, each line ended.
std::string fix_report(const FixResult& result, int revision);

// The name a fix saves IMAGE as by default: ".NEW" before the extension of the file's
// own name ("dir.x/disk.d88" gives "dir.x/disk.NEW.d88"), or after a name without one;
// a leading dot marks a hidden file, not an extension. `windows_paths`: "\" and ":"
// also end a folder's name.
std::string fixed_name(const std::string& path, bool windows_paths);
