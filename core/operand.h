// What a user's operand names: an image file, or an archive of images ("disks.zip"), or
// one member of an archive ("disks.zip:GAME.D88"). Archives are read in memory (see
// core/archive.h); their members are handed on as bytes, named ARCHIVE:MEMBER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "core/inspect.h"

// One image inside an archive.
struct ArchiveImage {
  std::string name;                 // "ARCHIVE:MEMBER", as parle shows it
  std::string leaf;                 // the member's last name component, for an output name
  std::vector<std::uint8_t> bytes;  // the member, extracted
  std::string error;                // it cannot be extracted: why (bytes empty)
};

struct Operand {
  std::string path;                   // the file read
  bool archive = false;               // a zip or gzip archive: `members` is set
  std::vector<ArchiveImage> members;  // its members, or the one named after the ':'
  std::string error;                  // the operand cannot be read at all: why
};

// Reads `operand`. An operand that names an existing file is that file; otherwise
// "ARCHIVE:MEMBER" names a member of the archive ARCHIVE. For a file that is no zip or
// gzip archive, `archive` stays false and nothing is read beyond its first bytes (the
// caller loads it as an image); an archive of another kind (7z, RAR, LZH) is an error.
// 0, or -1 with `error` set.
int open_operand(const char* operand, Operand* out);

// The largest member extracted from an archive: the largest image file read
// (kMaxContainerSize, volume/source.h). A member that declares more is no image, and is
// not inflated.
extern const std::size_t kArchiveMemberLimit;

// The images of an archive inspected: one inspection per member that is a disk image.
// Members that are not (a text file beside the image) are left out and named in
// *skipped ("ARCHIVE:README.TXT"); `error` is set (kNoArchiveImage) when none is an image.
std::vector<Inspection> inspect_archive(const Operand& operand, std::vector<std::string>* skipped, std::string* error);
inline constexpr const char* kNoArchiveImage = "holds no disk image parle reads";

// One member's share of inspect_archive: the member named `name` (ARCHIVE:MEMBER), its
// `size` bytes at `data`, or `error` when it could not be extracted. Its disks'
// inspections are added to *found; or it is left out, and the reason returned
// ("not a disk image parle reads", or `error`). Empty when it is an image.
std::string inspect_archive_member(const std::string& name, const std::uint8_t* data, std::size_t size,
                                   const std::string& error, std::vector<Inspection>* found);

// The member a fix or a dump works on: the one data disk of the archive (the member
// whose inspection finds the conversation files), or the only member named. -1 with
// `error` when there is none, or more than one ("name one as ARCHIVE:MEMBER"). With
// `candidates`, the indexes of the inspections it chose among (the data disks, or the
// one inspection there is), in their order.
int pick_archive_image(const Operand& operand, const std::vector<Inspection>& inspections, std::string* error,
                       std::vector<std::size_t>* candidates = nullptr);

// The disk a fix or a dump works on, loaded: disk `chosen` (counted from 1) of a D88 set,
// else the set's one data disk (pick_disk), else the only disk. From the image file at
// `path` (staged beside `stage_for` where the system allows, see load_image_file), or
// from `size` bytes at `data` named `name`. 0, or -1 with report->error set (the load's
// line, or why no disk was picked) and `disk` empty.
int load_work_disk(const char* path, const char* stage_for, int chosen, DiskImage* disk, LoadReport* report);
int load_work_disk_bytes(const std::uint8_t* data, std::size_t size, const char* name, int chosen, DiskImage* disk,
                         LoadReport* report);

// The archive's one data disk (pick_archive_image), loaded, and the member it came from
// in *member. -1 with report->error set, and *failed_name what the error concerns (the
// archive when no disk was picked, the member when it would not load).
int load_archive_work_disk(const Operand& operand, DiskImage* disk, LoadReport* report, const ArchiveImage** member,
                           std::string* failed_name);
