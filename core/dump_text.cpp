/*
 * Writes the conversation files' text to a sink one file at a time. Each file's read status, size
 * and header are checked before anything of it is written, and the first refused file ends the
 * dump with one line naming it.
 */
#include "core/dump_text.h"

#include "common/text_sink.h"
#include "core/inspect.h"
#include "dump/tlk_files.h"

int dump_text(const DiskImage& disk, bool show_offsets, TlkText text, TextSink* out, std::string* error) {
  // The files are read without CRCs, which the dump does not show.
  return dump_text_files(read_tlk_files(disk, false), show_offsets, text, out, error);
}

int dump_text_files(const std::vector<TlkFile>& files, bool show_offsets, TlkText text, TextSink* out,
                    std::string* error) {
  for (const TlkFile& f : files) {
    if (!f.ok) {
      *error = f.name + ": " + f.error;
      return -1;
    }
    // The size is narrowed to the 32-bit form the tlk functions take.
    const auto size = static_cast<std::int32_t>(f.data.size());
    if (!tlk_size_valid(size)) {
      *error = f.name + ": " + std::to_string(size) + " bytes is no conversation file";
      return -1;
    }
    // The header is checked before the name is written, so that a refused file leaves
    // nothing half written.
    TlkTable table;
    TlkFault fault;
    if (tlk_check(f.data.data(), size, &table, &fault) < 0) {
      *error = f.name + ": bad header (" + fault.what + ": " + std::to_string(fault.value) + ")";
      return -1;
    }
    sink_printf(out, "%s:\n", f.name.c_str());
    (void)tlk_dump_to(f.data.data(), size, show_offsets, text, out, &fault);
  }
  return 0;
}
