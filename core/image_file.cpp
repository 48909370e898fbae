/*
 * Turns a path, standard input or a byte buffer into a DiskImage for the front ends. Each route
 * first gets the bytes into an ImageBlock within the container size limit. load_block then hands
 * the block to the volume library and splits its printed lines into an error or into notes. Source
 * failures become single lines through failure_text and refusal_for. Both loaders reset disk and
 * report on entry.
 */
#include "core/image_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text_sink.h"
#include "volume/container_map.h"
#include "volume/source.h"

namespace {

// What a file that is no image file is, said so that the user knows what to give instead.
const char* refusal_for(FileKind kind) {
  // kRegular, or any kind not listed, falls through to the generic line after the switch.
  switch (kind) {
    case FileKind::kDirectory:
      return "is a directory, not a disk image";
    case FileKind::kFifo:
      return "is a FIFO (a pipe), not a disk image; to read an image from standard input, name it as '-'";
    case FileKind::kSocket:
      return "is a socket, not a disk image";
    case FileKind::kDevice:
      return "is a device, not a disk image; save the disk as an image file first";
    case FileKind::kRegular:
      break;
  }
  return "is not a disk image";
}

std::string failure_text(const SourceResult& result) {
  // `why` is empty when the source gave no errno, so the lines below then stop at "cannot open" or
  // "cannot read".
  const std::string why = result.error_number != 0 ? std::string(": ") + std::strerror(result.error_number) : "";
  switch (result.failure) {
    case SourceFailure::kOpen:
      // For EBUSY, advice replaces the system's message.
      if (result.error_number == EBUSY)
        return "cannot open: another program has it open (an emulator?); close it there and try again";
      return "cannot open" + why;
    case SourceFailure::kNotAFile:
      return refusal_for(result.kind);
    case SourceFailure::kTooLarge:
      return "too large to be a floppy-disk image";
    case SourceFailure::kMemory:
      return "not enough memory to read it";
    case SourceFailure::kChanged:
      return "changed while it was read; try again";
    // Seek failures, read failures and kNone all share the generic "cannot read" line, with the
    // errno text when there is one.
    case SourceFailure::kSeekEnd:
    case SourceFailure::kSeekSet:
    case SourceFailure::kRead:
    case SourceFailure::kNone:
      break;
  }
  return "cannot read" + why;
}

// Builds the record from the block, with the library's lines as the error or the notes.
int load_block(ImageBlock* block, const char* name, DiskImage* disk, LoadReport* report, int disk_index) {
  StringSink lines;
  const int r = vol_load_block_disk(disk, block, name, disk_index, &lines);
  const std::string& text = lines.text();
  if (r < 0) {
    report->error = joined_lines(text);
    // A rejection the library printed no line for still gets a message.
    if (report->error.empty()) report->error = "not a disk image parle can read";
    return -1;
  }
  // The library's text is split on newlines: empty lines are dropped, and a last line without a
  // newline is kept. For example, "a\n\nb" gives the notes "a" and "b".
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > start) report->notes.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return 0;
}

}  // namespace

int load_image_file(const char* path, const char* stage_for, DiskImage* disk, LoadReport* report, int disk_index) {
  *disk = DiskImage{};
  *report = LoadReport{};
  SourceRequest request;
  request.limit = kMaxContainerSize;
  request.room = vol_fill_room();
  // Non-regular files are refused here, before any read that could wait on them.
  request.regular_only = true;
  request.check_end = true;
  request.stage_for = stage_for;
  ImageBlock block;
  SourceResult result;
  // An image piped in is read to its end, whatever kind of file standard input is.
  const int r = std::strcmp(path, kStandardInput) == 0 ? vol_read_stream(STDIN_FILENO, request, &block, &result)
                                                       : vol_read_source(path, request, &block, &result);
  if (r < 0) {
    report->error = failure_text(result);
    return -1;
  }
  return load_block(&block, path, disk, report, disk_index);
}

int load_image_bytes(const std::uint8_t* data, std::size_t size, const char* name, DiskImage* disk,
                     LoadReport* report, int disk_index) {
  *disk = DiskImage{};
  *report = LoadReport{};
  // This is the same size limit and message as the file route, checked before anything is copied.
  if (size > kMaxContainerSize) {
    report->error = "too large to be a floppy-disk image";
    return -1;
  }
  ImageBlock block;
  // A copy that fails is reported as a lack of memory.
  if (!vol_copy_block(data, size, vol_fill_room(), &block)) {
    report->error = "not enough memory to read it";
    return -1;
  }
  return load_block(&block, name, disk, report, disk_index);
}

std::vector<std::string> image_disk_names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  // Each container disk's name field is copied byte for byte into a string.
  for (const ContainerDisk& d : container_disks(data, size)) names.emplace_back(d.name.begin(), d.name.end());
  return names;
}
