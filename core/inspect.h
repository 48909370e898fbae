// What an image is: its container form and geometry, its conversation files and which
// patch revision fits it. The answer of `parle info`, and the facts every later decision
// (plan_fix) is taken from. Nothing here prints or changes the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/revision.h"
#include "volume/image.h"

// One conversation file read out of the root directory.
struct TlkFile {
  std::string name;                // as in tlk_file_names ("KEEP.TLK")
  bool ok = false;                 // read whole
  std::vector<std::uint8_t> data;  // the file's bytes, when ok
  std::string error;               // why not, when !ok ("not found", the volume's line)
  std::uint32_t crc32 = 0;         // CRC-32 of data, when ok and asked for
};

// The four conversation files, in the order of tlk_file_names. The CRC-32 is left out
// (0) unless `with_crc`: a dump prints none and need not pay for it.
std::vector<TlkFile> read_tlk_files(const DiskImage& disk, bool with_crc = true);

// The views the revision checks take; they point into `files`, which must outlive them.
std::vector<TlkFileData> tlk_file_views(const std::vector<TlkFile>& files);

struct Inspection {
  std::string name;                // the image's name as the user gave it
  int disk = 0;                    // which disk of a D88 set (0 for the first, or the only one)
  int disk_count = 1;              // the disks the file holds
  std::string disk_name;           // a D88 disk's name field
  std::string error;               // it could not be read: why; nothing below is set
  bool folder = false;             // a folder holding the files, not a disk image: no
                                   // form, protection or geometry
  std::vector<std::string> notes;  // warnings of a load that succeeded
  ImageForm form = ImageForm::kRaw;
  bool write_protected = false;
  std::int32_t cylinders = 0, heads = 0, sectors_per_track = 0, bytes_per_sector = 0;
  std::vector<TlkFile> files;
  RevisionVerdict verdicts[kRevisionCount] = {};
};

// The inspection of a loaded image.
Inspection inspect_disk(const DiskImage& disk, const std::string& name, const std::vector<std::string>& notes,
                        bool with_crc = true);

// The inspection of conversation files that lie in a folder rather than on a disk
// (copied out of a hard-disk installation, or an emulator's shared folder): `files` as
// read_tlk_files would give them, in its order, with `data` and `ok` set or `error` why
// not. The CRC-32s and the verdicts are filled in here.
Inspection inspect_files(const std::string& name, std::vector<TlkFile> files);

// Loads and inspects the file at `path` ("-": standard input), every disk of a D88 set
// in turn; a load that fails gives an inspection with only `name` and `error` set.
std::vector<Inspection> inspect_path(const char* path);

// The same from bytes in memory, named `name`.
std::vector<Inspection> inspect_bytes(const std::uint8_t* data, std::size_t size, const std::string& name);

// Among the inspections of one file's disks, the one a fix or a dump works on: the disk
// `chosen` (1-based; 0: not chosen), else the one data disk (the disk that holds any of
// the conversation files), else the first. -1 with `error` when several disks hold them
// and none was chosen, or `chosen` is not there.
int pick_disk(const std::vector<Inspection>& disks, int chosen, std::string* error);

// The revision `fix` picks for these verdicts: the highest that applies; 0 when the
// image already carries one or none applies.
int pick_revision(const RevisionVerdict (&verdicts)[kRevisionCount]);

// The revision the image carries (the verdict `patched`), or 0.
int patched_revision(const RevisionVerdict (&verdicts)[kRevisionCount]);

// A reason as text ("KEEP.TLK: byte 0x5814 is 0x00, expected 0x2D").
std::string reason_text(const RevisionReason& reason);

// A CRC-32 as eight upper-case hexadecimal digits.
std::string crc_text(std::uint32_t crc);
