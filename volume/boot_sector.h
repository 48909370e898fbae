// Reading the volume's layout from its boot sector, for the loads that recognise the
// container from the content (vol_load_any_block). The fixed programs never come here:
// their layout is one of kGeometries, chosen by the file's length.
//
// Sector 0 of a FAT12 volume begins with a jump, a formatting system's name and the
// parameter block (BPB, fields in volume/fat_layout.h): bytes per sector, sectors per
// cluster, reserved sectors, FAT copies, root directory entries, total sectors, media
// descriptor, sectors per FAT, and the track geometry. A formatted DOS disk carries one
// and ends the sector with 55 AA; many PC-98 disks of 1232 KiB carry none, and their
// layout is the one that sector size and track shape always had.
//
// read_boot_sector only reads the bytes it is given; nothing is printed. A layout that
// contradicts itself or the container is told in one clause that names the field, for
// the caller's line ("unsupported image 'NAME': " + problem).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "volume/image.h"

// The parameter block's fields as stored, unchecked (zero where the sector is too short).
struct BootFields {
  std::int32_t bytes_per_sector = 0;
  std::int32_t sectors_per_cluster = 0;
  std::int32_t reserved_sectors = 0;
  std::int32_t fat_count = 0;
  std::int32_t root_entries = 0;
  std::int64_t total_sectors = 0;  // the 16-bit field, or the 32-bit one when that holds 0
  std::int32_t media = 0;
  std::int32_t sectors_per_fat = 0;
  std::int32_t sectors_per_track = 0;
  std::int32_t heads = 0;
};

enum class BootVerdict : std::uint8_t {
  kNone,           // no parameter block: no 55 AA end mark (no x86 jump for sectors under
                   // 512 bytes), or 0 bytes per sector
  kLayout,         // a FAT12 volume that fits the container: `layout` holds it
  kContradiction,  // a parameter block whose fields contradict each other or the container
};

struct BootReading {
  BootVerdict verdict = BootVerdict::kNone;
  BootFields fields;  // as stored, whatever the verdict
  // kLayout: bytes_per_sector, total_sectors, fat_start, sectors_per_fat, root_start,
  // root_entries, root_sectors, data_start, sectors_per_cluster and data_size (total
  // sectors times their size); the track fields (cylinders, heads, sectors_per_track) are
  // the parameter block's, cylinders rounded up, 0 where it leaves them 0.
  Geometry layout{};
  std::int64_t clusters = 0;  // kLayout: data clusters, (total - data_start) / sectors_per_cluster
  std::string problem;        // kContradiction: "its boot sector says ...", no name, no newline
};

// The most clusters a FAT12 volume addresses: 4085 or more make it FAT16.
inline constexpr std::int64_t kFat12MaxClusters = 4084;

// Reads the parameter block from `sector` (sector 0, all of it). `sector_size` is the
// container's sector size and `sectors` the sectors it holds; 0 for either means the
// container does not fix it (raw sectors whose length no known geometry has), and then
// only the block's own consistency is checked.
BootReading read_boot_sector(std::span<const std::uint8_t> sector, std::int32_t sector_size, std::int64_t sectors);

// True when `first` (the first three bytes of a FAT copy) is a FAT12 signature: a media
// descriptor (F0, or F8 to FF) and then FF FF, entry 0 and the end mark of entry 1.
// REQUIRES: first.size() >= 3 (fewer bytes are no signature).
bool fat12_signature(std::span<const std::uint8_t> first);

// True for a byte that a FAT media descriptor may be: F0, or F8 to FF.
inline constexpr bool fat_media_byte(std::int32_t b) { return b == 0xF0 || (b >= 0xF8 && b <= 0xFF); }
