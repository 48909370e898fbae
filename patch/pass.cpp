#include "patch/pass.h"

#include <cstring>

#include "common/text_sink.h"
#include "volume/dir.h"
#include "volume/file.h"


int patch_pass(DiskImage* disk, const PatchSet& set, const char* input_path, const char* output_path,
               PatchBuffers* buffers) {
  // The fixed programs print the volume's lines and the pass's own in one stream.
  FileSink out(stdout);
  return patch_pass_to(disk, set, input_path, output_path, buffers, &out, &out);
}

int patch_pass_to(DiskImage* disk, const PatchSet& set, const char* input_path, const char* output_path,
                  PatchBuffers* buffers, TextSink* log, TextSink* diag) {
  for (int t = 0; t < set.target_count; ++t) {
    const PatchTarget& target = set.targets[t];
    // Nothing of one file may carry over into the next.
    std::memset(buffers->source, 0, sizeof buffers->source);
    std::memset(buffers->target, 0, sizeof buffers->target);

    sink_printf(log, "modifying %s\n", target.file_name);
    if (vol_read_file_to(disk, target.file_name, buffers->source, target.file_length, kIgnoreCase, diag) < 0) {
      sink_printf(log, "ERROR: read disk image '%s/%s'\n", input_path, target.file_name);
      return -1;
    }
    if (patch_apply_to(target.records, buffers->target, buffers->source, target.file_length, log) < 0) {
      sink_printf(log, "ERROR: modify '%s'\n", target.file_name);
      return -1;
    }
    if (vol_write_file_to(disk, target.file_name, buffers->target, target.file_length, kIgnoreCase, diag) < 0) {
      sink_printf(log, "ERROR: write disk image '%s/%s'\n", output_path, target.file_name);
      return -1;
    }
    sink_printf(log, "modified\n\n");
  }
  return 0;
}
