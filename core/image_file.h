// Loading an image for the front ends: from a path (or standard input), or from bytes
// already in memory (the browser's file), in whatever container form it has.
//
// Nothing is printed. A failure is a value: one line without the image's name ("cannot
// open: No such file or directory", "is a FIFO (a pipe), not a disk image; ...", or the
// volume library's own line). A load that succeeds may carry notices (an FDI header that
// does not describe its file), which the front end shows as warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "volume/image.h"

// The name that stands for standard input as an image.
inline constexpr char kStandardInput[] = "-";

// What a load says besides the image: why it failed, or the notices of one that did not.
struct LoadReport {
  std::string error;               // empty on success
  std::vector<std::string> notes;  // warnings of a successful load, one line each
};

// Loads the file at `path` into `disk`. Only a regular file is read: a FIFO, a device, a
// socket or a directory is refused at once, without waiting on it. Standard input is
// read, to its end, only when `path` is kStandardInput ("-"). With `stage_for`, the
// output the image will be saved as, the image is loaded into a staged copy beside it
// where the system allows (see common/staged_copy.h): the same results. 0, or -1 with
// report->error set and `disk` empty.
// `disk_index` picks one disk of a D88 set (0 for the first, and for every other form);
// the record then holds the whole set, so that a save writes every other disk back as it was.
int load_image_file(const char* path, const char* stage_for, DiskImage* disk, LoadReport* report,
                    int disk_index = 0);

// The same load from `size` bytes at `data` (copied), named `name` in its messages.
int load_image_bytes(const std::uint8_t* data, std::size_t size, const char* name, DiskImage* disk,
                     LoadReport* report, int disk_index = 0);

// The disks an image file holds: several for a D88 set (their name fields, as the set
// stores them), one (named "") for every other form.
std::vector<std::string> image_disk_names(const std::uint8_t* data, std::size_t size);
