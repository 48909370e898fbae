// The browser's way into the core: a WebAssembly module (a WASI reactor) with a plain C
// interface over bytes in its own memory. The page copies the image into memory taken
// with parle_alloc, runs one job with parle_run, and reads the results back with
// parle_result and parle_result_size; nothing leaves the page.
//
// The jobs give the same bytes as the command line for the same image under the same
// name: the text `parle info NAME` prints, its --json, the fixed image `parle fix -o`
// saves with the report lines it prints, the dump `parle dump` prints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text_sink.h"
#include "core/dump_text.h"
#include "core/fix.h"
#include "core/image_file.h"
#include "core/inspect.h"
#include "core/operand.h"
#include "core/report.h"
#include "core/verdict.h"

#define PARLE_EXPORT(name) __attribute__((export_name(#name)))

namespace {

enum Job : int {
  kInfoText = 1,  // out: what `parle info NAME` prints
  kInfoJson = 2,  // out: what `parle info --json NAME` prints (the verdict included)
  kFix = 3,       // arg: revision 0-3, arg2: force; out: the report lines, image: the new image
  kDump = 4,      // arg: offsets, arg2: Shift-JIS; out: what `parle dump` prints
  kNewName = 5,   // out: the name `parle fix` saves NAME as
};

enum Result : int { kOut = 0, kErr = 1, kImage = 2 };

// The results of the last run, kept until the next.
std::string g_out;
std::string g_err;
// The fixed image is the loaded one itself, handed out where it lies rather than copied.
OwnedDisk g_fixed;

// "parle: NAME: WHY", as the command line's line on standard error.
int fail(const char* name, const std::string& why) {
  g_err = std::string("parle: ") + name + ": " + why + "\n";
  return 1;
}

int run_fix(const std::uint8_t* data, std::size_t size, const char* name, int revision, bool force) {
  OwnedDisk& loaded = g_fixed;
  LoadReport load;
  // A D88 set: the disk that holds the conversation files.
  if (load_work_disk_bytes(data, size, name, 0, &loaded.disk, &load) < 0) return fail(name, load.error);
  const Inspection inspection = inspect_disk(loaded.disk, name, load.notes, false);
  const FixPlan plan = plan_fix(inspection, {revision, force});
  if (plan.decision == FixDecision::kAlreadyPatched) {
    vol_free(&loaded.disk, 0);
    g_out = std::string(name) + " already carries revision " + std::to_string(plan.patched) + "; nothing written\n";
    return 0;
  }
  if (plan.decision != FixDecision::kApply) {
    vol_free(&loaded.disk, 0);
    return fail(name, plan.message);
  }
  const std::string output = fixed_name(name, false);
  const FixResult result = apply_fix(&loaded.disk, plan.revision, inspection.files, name, output.c_str(), nullptr);
  if (!result.ok) {
    vol_free(&loaded.disk, 0);  // half patched: never handed out
    return fail(name, result.error);
  }
  g_out = fix_report(result, plan.revision);
  return 0;
}

}  // namespace

extern "C" {

PARLE_EXPORT(parle_alloc) void* parle_alloc(std::size_t size) { return std::malloc(size > 0 ? size : 1); }

PARLE_EXPORT(parle_free) void parle_free(void* p) { std::free(p); }

// Runs `job` on the `size` bytes at `data`, the image file named `name` (UTF-8, ended by
// NUL). Returns the command line's exit status for the same job: 0, or 1 with the line
// it would print on standard error in result kErr.
PARLE_EXPORT(parle_run) int parle_run(int job, const std::uint8_t* data, std::size_t size, const char* name, int arg,
                                      int arg2) {
  g_out.clear();
  g_err.clear();
  vol_free(&g_fixed.disk, 0);
  switch (job) {
    case kInfoText:
    case kInfoJson: {
      const std::vector<Inspection> disks = inspect_bytes(data, size, name);
      for (const Inspection& d : disks) {
        for (const std::string& note : d.notes) g_err += "parle: " + note + "\n";
      }
      if (job == kInfoJson) g_out = info_json(disks);
      if (!disks.front().error.empty()) return fail(name, disks.front().error);
      for (std::size_t k = 0; job == kInfoText && k < disks.size(); ++k) g_out += (k > 0 ? "\n" : "") + info_text(disks[k]);
      return 0;
    }
    case kFix:
      return run_fix(data, size, name, arg, arg2 != 0);
    case kDump: {
      OwnedDisk loaded;
      LoadReport load;
      if (load_work_disk_bytes(data, size, name, 0, &loaded.disk, &load) < 0) return fail(name, load.error);
      StringSink out;
      std::string error;
      const int r = dump_text(loaded.disk, arg != 0, arg2 != 0 ? TlkText::kShiftJis : TlkText::kUtf8, &out, &error);
      g_out = out.text();
      return r < 0 ? fail(name, error) : 0;
    }
    case kNewName:
      g_out = fixed_name(name, false);
      return 0;
    default:
      g_err = "parle: unknown job\n";
      return 2;
  }
}

PARLE_EXPORT(parle_result) const std::uint8_t* parle_result(int which) {
  if (which == kImage) return g_fixed.disk.image;
  return reinterpret_cast<const std::uint8_t*>(which == kErr ? g_err.data() : g_out.data());
}

PARLE_EXPORT(parle_result_size) std::size_t parle_result_size(int which) {
  if (which == kImage) return g_fixed.disk.image != nullptr ? static_cast<std::size_t>(g_fixed.disk.image_size) : 0;
  return which == kErr ? g_err.size() : g_out.size();
}

}  // extern "C"
