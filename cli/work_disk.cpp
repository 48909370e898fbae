// What a reading command (dump, changes) works on: a disk from a file or an archive, or
// a folder of conversation files.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "common/platform.h"
#include "core/operand.h"

int load_command_source(const char* operand_text, int chosen_disk, CommandSource* source) {
  source->name = operand_text;
  // A folder that holds none of the files is refused below as the directory it is.
  if (platform_is_directory(operand_text) && folder_holds_any(operand_text)) {
    std::string error;
    if (read_folder_files(operand_text, &source->files, &error) < 0) {
      (void)std::fprintf(stderr, "parle: %s: %s\n", operand_text, error.c_str());
      return -1;
    }
    source->folder = true;
    return 0;
  }
  Operand operand;
  if (open_operand(operand_text, &operand) < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", operand_text, operand.error.c_str());
    return -1;
  }
  LoadReport* load = &source->load;
  if (operand.archive) {
    // The one data disk in the archive.
    const ArchiveImage* member = nullptr;
    std::string failed_name;
    if (load_archive_work_disk(operand, &source->disk.disk, load, &member, &failed_name) < 0) {
      (void)std::fprintf(stderr, "parle: %s: %s\n", failed_name.c_str(), load->error.c_str());
      return -1;
    }
    source->name = member->name;
  } else if (load_work_disk(operand_text, nullptr, chosen_disk, &source->disk.disk, load) < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", operand_text, load->error.c_str());
    return -1;
  }
  for (const std::string& note : load->notes) (void)std::fprintf(stderr, "parle: %s\n", note.c_str());
  return 0;
}

std::vector<TlkFile> source_files(const CommandSource& source, bool with_crc) {
  return source.folder ? source.files : read_tlk_files(source.disk.disk, with_crc);
}

Inspection inspect_source(const CommandSource& source) {
  return source.folder ? inspect_files(source.name, source.files)
                       : inspect_disk(source.disk.disk, source.name, source.load.notes, false);
}
