// Recognising a floppy image's container form from its bytes, mapping the disk's linear
// sectors to their places in the file, and reading the FAT12 volume's layout. Internal
// to the volume library (vol_load_any_block builds a DiskImage from the map), except for
// the list of a file's disks, which front ends show.
//
// The form is decided from the content only, never from a file name, in this order:
// NFD, FDD, DIM, D88, DIP, FDI, DCP/DCU, raw sectors, and last an FDI-sized file whose
// 4096-byte header is not a valid FDI header (kept as it is, the sectors behind it used
// raw). The track shape (cylinders, heads, sectors per track, sector size) comes from the
// container itself: its header fields or media byte, the size code and record numbers of
// its sector IDs, or for raw sectors the length (1232 KiB: 77 x 2 x 8 x 1024; 1440, 1200,
// 720 and 640 KiB: 80 cylinders of 18, 15, 9 or 8 sectors of 512 bytes), or a boot
// sector that describes exactly the file's length.
//
// The volume's layout then comes from the boot sector's parameter block (boot_sector.h)
// when it has one that fits the container. Without one, the track shape picks the layout
// of kGeometries it always had (a PC-98 disk of 1232 KiB often has no parameter block),
// provided the first FAT copy begins with a FAT12 signature; a file with neither holds
// no volume at all and is refused.
//
// Every sector of the container is located once, at open: a container that stores one
// twice, lacks one it should store, marks one as a read error or deleted data, or whose
// tables, pointers or lengths reach outside the file, overlap each other or do not add up
// to the file's length, is refused as damaged. Nothing outside the `size` input bytes is
// ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "volume/image.h"
#include "volume/source.h"

class TextSink;

struct ContainerMap {
  TextSink* diag = nullptr;  // where the line of a refusal goes (null discards)
  ImageForm form = ImageForm::kRaw;
  // The whole geometry, computed at load: the container's track shape (cylinders, heads,
  // sectors_per_track, bytes_per_sector) and the volume's layout (total_sectors, which
  // may be fewer than the container holds, to sectors_per_cluster; data_size is
  // total_sectors times the sector size). It need not be one of kGeometries.
  Geometry geometry{};
  std::int32_t container_sectors = 0;  // sectors the container holds: cylinders x heads x sectors per track
  std::int32_t data_offset = 0;        // file position of sector 0
  bool linear = true;                  // sectors lie back to back from data_offset, all stored
  bool write_protected = false;        // the container's own write-protect switch is on
  bool legacy_header = false;          // a 4096-byte header that is no FDI header was skipped
  // When not linear, one element per sector of the container (container_sectors):
  std::vector<std::int64_t> offsets;  // file position of its data, or -1: not stored
  std::vector<std::uint8_t> fill;     // the byte a sector that is not stored reads as
  std::vector<SectorState> states;    // what a rewrite in place may do
};

// Recognises the `size` bytes at `data` and fills `map` for the disk `disk` of the file
// (0: the first; only a D88 set holds more than one). 0, or -1 after writing one line to
// `diag` that names `name` (the file's path) and what is wrong.
// REQUIRES: size fits a 32-bit signed length; disk >= 0.
int container_map(const std::uint8_t* data, std::size_t size, const char* name, TextSink* diag, ContainerMap* map,
                   int disk = 0);

// One disk of an image file.
struct ContainerDisk {
  int index = 0;                    // 0 for the first disk
  std::int64_t offset = 0;          // file position of its first byte (a D88 disk's header)
  std::int64_t size = 0;            // its bytes, header included (a D88 disk's size field)
  std::vector<std::uint8_t> name;   // a D88 disk's name field as stored, up to its first zero byte
                                    // (17 bytes when it has none); empty for other forms
  bool write_protected = false;     // a D88 disk's write-protect byte is set; false for other forms
};

// The disks of the `size` bytes at `data`. A D88 set (D88 disks back to back, each with
// its own header and size field, the sizes adding up to the file's length, at most
// kMaxContainerDisks of them) gives one
// element per disk, in file order; anything else (any other form, a single D88 disk, or
// bytes that are no image at all) gives one element for the whole file, offset 0, size
// `size`, which says nothing about whether it loads. Only the headers are read: whether
// a disk's tracks are sound is told when it is loaded (container_map or
// vol_load_block_disk). Never empty. The result owns its bytes; `data` is not kept.
std::vector<ContainerDisk> container_disks(const std::uint8_t* data, std::size_t size);

// container_disks(data, size).size(): 1 for every file but a D88 set.
int container_disk_count(const std::uint8_t* data, std::size_t size);
