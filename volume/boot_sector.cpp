/*
 * Reads a FAT12 parameter block from sector 0 and decides one of three things: there is none,
 * there is a layout, or the first field that contradicts the block itself or the container. Each
 * field is read through field(), which yields 0 for bytes past the sector's end, so a short sector
 * reads as zero fields rather than out of bounds. read_boot_sector first decides whether a block
 * is present at all, then checks the fields in a fixed order and stops at the first failure. Each
 * failure is turned into text by contradiction(). The Geometry is filled only after every check
 * has passed.
 */
#include "volume/boot_sector.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/le.h"
#include "volume/fat_layout.h"

namespace {

using i64 = std::int64_t;

// The x86 jumps a boot sector begins with: EB xx (short) or E9 xx xx (near).
constexpr std::uint8_t kJumpShort = 0xEB;
constexpr std::uint8_t kJumpNear = 0xE9;

// Sector sizes a parameter block may name: powers of two from 128 to 4096.
constexpr std::int32_t kSmallestSector = 128;
constexpr std::int32_t kLargestSector = 4096;
// Sectors per cluster: a power of two up to 128.
constexpr std::int32_t kMostSectorsPerCluster = 128;

// v > 0 rules out 0 and negatives; v & (v - 1) clears the lowest set bit, so 512 & 511 is 0 while
// 500 & 499 is not.
bool power_of_two(i64 v) { return v > 0 && (v & (v - 1)) == 0; }

// The text is cut at 199 characters, and a formatting failure leaves the problem empty; returning
// `r` lets each check return the result in one statement.
[[gnu::format(PARLE_PRINTF, 2, 3)]] BootReading& contradiction(BootReading& r, const char* format, ...) {
  char text[200];
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
  va_end(args);
  r.verdict = BootVerdict::kContradiction;
  r.problem = text;
  return r;
}

// The field at `offset`, `width` bytes, or 0 when the sector ends before it.
i64 field(std::span<const std::uint8_t> s, std::int32_t offset, int width) {
  const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(width);
  // A field the sector does not reach reads as 0, so a 256-byte sector has zero bytes at 0x1FE and
  // every later check sees a plain zero.
  if (s.size() < end) return 0;
  const std::uint8_t* p = s.data() + offset;
  if (width == 1) return p[0];
  if (width == 2) return get_le16(p);
  // Going through uint32_t keeps a 32-bit value above INT32_MAX positive once it is widened to 64
  // bits.
  return static_cast<i64>(static_cast<std::uint32_t>(get_le32(p)));
}

// The end mark 55 AA: at 0x1FE, where DOS puts it whatever the sector size, or in the
// last two bytes of a larger sector, where some PC-98 formatters put it.
bool has_end_mark(std::span<const std::uint8_t> s) {
  auto mark_at = [&](std::size_t at) {
    return s.size() >= at + 2 && s[at] == kBootMarkBytes[0] && s[at + 1] == kBootMarkBytes[1];
  };
  // A sector under 514 bytes fails the first test on its size alone, and for exactly 512 bytes the
  // last two bytes are those at 0x1FE, so the second test needs a larger sector.
  return mark_at(static_cast<std::size_t>(kBootMark)) || (s.size() > 512 && mark_at(s.size() - 2));
}

}  // namespace

bool fat12_signature(std::span<const std::uint8_t> first) {
  // The size test makes a span of fewer than three bytes simply false rather than read past its
  // end.
  return first.size() >= 3 && fat_media_byte(first[0]) && first[1] == 0xFF && first[2] == 0xFF;
}

BootReading read_boot_sector(std::span<const std::uint8_t> sector, std::int32_t sector_size, std::int64_t sectors) {
  BootReading r;
  BootFields& f = r.fields;
  f.bytes_per_sector = static_cast<std::int32_t>(field(sector, kBpbBytesPerSector, 2));
  f.sectors_per_cluster = static_cast<std::int32_t>(field(sector, kBpbSectorsPerCluster, 1));
  f.reserved_sectors = static_cast<std::int32_t>(field(sector, kBpbReservedSectors, 2));
  f.fat_count = static_cast<std::int32_t>(field(sector, kBpbFatCount, 1));
  f.root_entries = static_cast<std::int32_t>(field(sector, kBpbRootEntries, 2));
  f.total_sectors = field(sector, kBpbTotalSectors, 2);
  // When both total fields hold 0 the volume is refused further down as having 0 sectors.
  if (f.total_sectors == 0) f.total_sectors = field(sector, kBpbTotalSectors32, 4);
  f.media = static_cast<std::int32_t>(field(sector, kBpbMedia, 1));
  f.sectors_per_fat = static_cast<std::int32_t>(field(sector, kBpbSectorsPerFat, 2));
  f.sectors_per_track = static_cast<std::int32_t>(field(sector, kBpbSectorsPerTrack, 2));
  f.heads = static_cast<std::int32_t>(field(sector, kBpbHeads, 2));

  // A sector of 512 bytes or more ends with 55 AA when it holds a parameter block; a
  // smaller one cannot hold the mark, and there the jump over the block must do.
  const bool small = sector.size() < 512;
  const bool marked = small ? (!sector.empty() && (sector[0] == kJumpShort || sector[0] == kJumpNear))
                            : has_end_mark(sector);
  // Fields are already filled here, so a kNone reading still carries whatever the block held.
  if (!marked || f.bytes_per_sector == 0) return r;

  if (f.bytes_per_sector < kSmallestSector || f.bytes_per_sector > kLargestSector || !power_of_two(f.bytes_per_sector))
    return contradiction(r, "its boot sector says %d bytes per sector, which is no sector size", f.bytes_per_sector);
  // A container sector size of 0 skips this comparison, as the header describes for raw images.
  if (sector_size != 0 && f.bytes_per_sector != sector_size) {
    return contradiction(r, "its boot sector says %d bytes per sector, but the image's sectors hold %d",
                         f.bytes_per_sector, sector_size);
  }
  // power_of_two(0) is false, so 0 sectors per cluster fails here with the same message.
  if (!power_of_two(f.sectors_per_cluster) || f.sectors_per_cluster > kMostSectorsPerCluster) {
    return contradiction(r, "its boot sector says %d sectors per cluster, which is no power of two up to 128",
                         f.sectors_per_cluster);
  }
  if (f.reserved_sectors == 0)
    return contradiction(r, "its boot sector says 0 reserved sectors, though the boot sector itself is one");
  if (f.fat_count == 0) return contradiction(r, "its boot sector says 0 FAT copies");
  if (f.root_entries == 0) return contradiction(r, "its boot sector says 0 root directory entries");
  if (f.total_sectors == 0) return contradiction(r, "its boot sector says the volume has 0 sectors");
  if (sectors != 0 && f.total_sectors > sectors) {
    return contradiction(r, "its boot sector says %" PRId64 " sectors, but the image holds %" PRId64, f.total_sectors,
                         sectors);
  }
  // At most 2^32 sectors of 4096 bytes fit in 64 bits; passing this check is what lets every
  // Geometry value below be narrowed to 32 bits.
  if (f.total_sectors * f.bytes_per_sector > INT32_MAX) {
    return contradiction(r, "its boot sector says %" PRId64 " sectors of %d bytes, more than any floppy disk holds",
                         f.total_sectors, f.bytes_per_sector);
  }
  if (!fat_media_byte(f.media)) {
    return contradiction(r, "its boot sector says media byte %02X, which is no FAT media descriptor (F0, F8 to FF)",
                         static_cast<unsigned>(f.media));
  }
  if (f.sectors_per_fat == 0) return contradiction(r, "its boot sector says 0 sectors per FAT");

  // Rounded up to whole sectors: 224 entries of 32 bytes in 512-byte sectors give 7168 / 512 = 14,
  // and 192 entries in 1024-byte sectors give 6.
  const i64 root_sectors = (static_cast<i64>(f.root_entries) * kDirEntrySize + f.bytes_per_sector - 1) / f.bytes_per_sector;
  const i64 root_start = static_cast<i64>(f.reserved_sectors) + static_cast<i64>(f.fat_count) * f.sectors_per_fat;
  const i64 data_start = root_start + root_sectors;
  // Reserved 2390 plus 2 FATs of 7 and 14 root sectors puts data at 2418, which is refused for a
  // 2400-sector volume.
  if (data_start >= f.total_sectors) {
    return contradiction(r,
                         "its boot sector places the data area at sector %" PRId64 ", but the volume has %" PRId64
                         " sectors",
                         data_start, f.total_sectors);
  }
  // Sectors after the data start that do not fill a whole cluster are left out by the integer
  // division.
  const i64 clusters = (f.total_sectors - data_start) / f.sectors_per_cluster;
  if (clusters == 0) return contradiction(r, "its boot sector leaves no room for a single cluster");
  if (clusters > kFat12MaxClusters) {
    return contradiction(r,
                         "its boot sector describes %" PRId64 " clusters of %d bytes, too many for FAT12 (4084 at most)",
                         clusters, f.sectors_per_cluster * f.bytes_per_sector);
  }
  // Two entries share three bytes; entries 0 and 1 precede cluster 2.
  const i64 entries = static_cast<i64>(f.sectors_per_fat) * f.bytes_per_sector * 2 / 3;
  // Seven 512-byte FAT sectors give 7 * 512 * 2 / 3 = 2389 entries, enough for 2371 clusters plus
  // the two leading entries; two sectors give 682, too few for 2400.
  if (entries < clusters + kFirstDataCluster) {
    return contradiction(r, "its boot sector says %d sectors per FAT, too few for %" PRId64 " clusters",
                         f.sectors_per_fat, clusters);
  }

  r.verdict = BootVerdict::kLayout;
  r.clusters = clusters;
  Geometry& g = r.layout;
  // Every value below fits 32 bits: the volume's bytes do, and its data start lies
  // before its end.
  g.bytes_per_sector = f.bytes_per_sector;
  g.total_sectors = static_cast<std::int32_t>(f.total_sectors);
  g.data_size = static_cast<std::int32_t>(f.total_sectors * f.bytes_per_sector);
  g.fat_start = f.reserved_sectors;
  g.sectors_per_fat = f.sectors_per_fat;
  g.root_start = static_cast<std::int32_t>(root_start);
  g.root_entries = f.root_entries;
  g.root_sectors = static_cast<std::int32_t>(root_sectors);
  g.data_start = static_cast<std::int32_t>(data_start);
  g.sectors_per_cluster = f.sectors_per_cluster;
  g.sectors_per_track = f.sectors_per_track;
  g.heads = f.heads;
  const i64 per_cylinder = static_cast<i64>(f.sectors_per_track) * f.heads;
  // 2400 sectors at 15 a track on 2 heads give 80 cylinders; a partial cylinder counts as one.
  g.cylinders = per_cylinder > 0 ? static_cast<std::int32_t>((f.total_sectors + per_cylinder - 1) / per_cylinder) : 0;
  return r;
}
