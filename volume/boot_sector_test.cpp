// The boot-sector reader: one table of parameter blocks, each a good one (the image
// builder's, or a 1200 KiB block written here from the format's description) with one
// field changed, and what the reader must make of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/le.h"
#include "volume/boot_sector.h"
#include "volume/builder.h"
#include "volume/fat_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sector 0 of the builder's 1232 KiB volume: 1024-byte sectors, 1 reserved, 2 FATs of 2
// sectors, 192 root entries, 1232 sectors, one sector a cluster, media FE.
Bytes builder_boot() {
  const VolumeBuilder v(kGeometry1232);
  // The builder's volume starts with sector 0, so its first 1024 bytes are the boot sector.
  return {v.volume().begin(), v.volume().begin() + 1024};
}

// A 1200 KiB block as a DOS formatter writes it: 512-byte sectors, one a cluster, 1
// reserved, 2 FATs of 7 sectors, 224 root entries (14 sectors), 2400 sectors, media F9,
// 15 sectors a track, 2 heads.
Bytes dos_1200k_boot() {
  // Every field not written below stays 0.
  Bytes b(512, 0);
  // A 512-byte sector is judged by its end mark, not by these jump bytes.
  b[kBootJump] = 0xEB;
  b[kBootJump + 1] = 0x3C;
  b[kBootJump + 2] = 0x90;
  put_le16(b.data() + kBpbBytesPerSector, 512);
  b[kBpbSectorsPerCluster] = 1;
  put_le16(b.data() + kBpbReservedSectors, 1);
  b[kBpbFatCount] = 2;
  put_le16(b.data() + kBpbRootEntries, 224);
  // 2400 fits the 16-bit field, so the 32-bit one stays 0 and is never read.
  put_le16(b.data() + kBpbTotalSectors, 2400);
  b[kBpbMedia] = 0xF9;
  put_le16(b.data() + kBpbSectorsPerFat, 7);
  put_le16(b.data() + kBpbSectorsPerTrack, 15);
  put_le16(b.data() + kBpbHeads, 2);
  // Without these two bytes the reader returns kNone for this 512-byte sector.
  b[kBootMark] = 0x55;
  b[kBootMark + 1] = 0xAA;
  return b;
}

// A row builds its sector from `base`, alters it with `change`, and names the reading
// read_boot_sector must give for the container sizes it lists.
struct Row {
  const char* name;
  std::function<Bytes()> base;
  std::function<void(Bytes&)> change;
  std::int32_t sector_size;  // the container's, 0: not fixed
  std::int64_t sectors;      // the container's, 0: not fixed
  BootVerdict verdict;
  std::string problem;  // kContradiction: exact
  // kLayout: fat_start, root_start, root_sectors, data_start, total, clusters
  std::vector<std::int64_t> layout;
};

TEST(BootSectorTest, TableOfParameterBlocks) {
  // Rows that test an unaltered block pass this to leave the base as built.
  const auto keep = [](Bytes&) {};
  // More worked rows: 2880 sectors exceed the 2400-sector container; media 12 is printed as two
  // hex digits; 20000 sectors with no container size fixed pass every earlier check and give 20000
  // - 29 = 19971 clusters, refused as FAT16; reserved 2390 moves the data start to 2390 + 14 + 14
  // = 2418.
  const std::vector<Row> rows = {
      // root: 1 + 2 * 2 = 5; 192 entries of 32 bytes in 1024-byte sectors: 6; data 11.
      {"builder 1232K", builder_boot, keep, 1024, 1232, BootVerdict::kLayout, "", {1, 5, 6, 11, 1232, 1221}},
      // root: 1 + 2 * 7 = 15; 224 * 32 / 512 = 14 sectors; data 29; 2371 clusters.
      {"dos 1200K", dos_1200k_boot, keep, 512, 2400, BootVerdict::kLayout, "", {1, 15, 14, 29, 2400, 2371}},
      {"dos 1200K, container size not fixed", dos_1200k_boot, keep, 0, 0, BootVerdict::kLayout, "",
       {1, 15, 14, 29, 2400, 2371}},
      {"total sectors in the 32-bit field", dos_1200k_boot,
       [](Bytes& b) {
         // With the 16-bit field at 0 the reader falls back on the 32-bit one, and the layout must
         // match the plain block's.
         put_le16(b.data() + kBpbTotalSectors, 0);
         put_le32(b.data() + kBpbTotalSectors32, 2400);
       },
       512, 2400, BootVerdict::kLayout, "", {1, 15, 14, 29, 2400, 2371}},
      {"a volume smaller than its container", dos_1200k_boot,
       [](Bytes& b) { put_le16(b.data() + kBpbTotalSectors, 2000); }, 512, 2400, BootVerdict::kLayout, "",
       {1, 15, 14, 29, 2000, 1971}},
      {"no end mark", builder_boot, [](Bytes& b) { b[kBootMark] = 0; }, 1024, 1232, BootVerdict::kNone, "", {}},
      {"end mark at the end of a 1024-byte sector", builder_boot,
       [](Bytes& b) {
         // Clearing 0x1FE leaves only the mark in the last two bytes, so this row reaches the
         // second test of has_end_mark.
         b[kBootMark] = 0;
         b[1022] = 0x55;
         b[1023] = 0xAA;
       },
       1024, 1232, BootVerdict::kLayout, "", {1, 5, 6, 11, 1232, 1221}},
      {"zero bytes per sector", builder_boot, [](Bytes& b) { put_le16(b.data() + kBpbBytesPerSector, 0); }, 1024, 1232,
       BootVerdict::kNone, "", {}},
      {"all zero", [] { return Bytes(1024, 0); }, keep, 1024, 1232, BootVerdict::kNone, "", {}},
      {"bytes per sector not the container's", builder_boot,
       [](Bytes& b) { put_le16(b.data() + kBpbBytesPerSector, 512); }, 1024, 1232, BootVerdict::kContradiction,
       "its boot sector says 512 bytes per sector, but the image's sectors hold 1024", {}},
      {"bytes per sector no power of two", dos_1200k_boot,
       [](Bytes& b) { put_le16(b.data() + kBpbBytesPerSector, 500); }, 512, 2400, BootVerdict::kContradiction,
       "its boot sector says 500 bytes per sector, which is no sector size", {}},
      {"three sectors per cluster", dos_1200k_boot, [](Bytes& b) { b[kBpbSectorsPerCluster] = 3; }, 512, 2400,
       BootVerdict::kContradiction, "its boot sector says 3 sectors per cluster, which is no power of two up to 128", {}},
      {"zero sectors per cluster", dos_1200k_boot, [](Bytes& b) { b[kBpbSectorsPerCluster] = 0; }, 512, 2400,
       BootVerdict::kContradiction, "its boot sector says 0 sectors per cluster, which is no power of two up to 128", {}},
      {"zero reserved sectors", dos_1200k_boot, [](Bytes& b) { put_le16(b.data() + kBpbReservedSectors, 0); }, 512,
       2400, BootVerdict::kContradiction, "its boot sector says 0 reserved sectors, though the boot sector itself is one",
       {}},
      {"zero FAT copies", dos_1200k_boot, [](Bytes& b) { b[kBpbFatCount] = 0; }, 512, 2400,
       BootVerdict::kContradiction, "its boot sector says 0 FAT copies", {}},
      {"zero root entries", dos_1200k_boot, [](Bytes& b) { put_le16(b.data() + kBpbRootEntries, 0); }, 512, 2400,
       BootVerdict::kContradiction, "its boot sector says 0 root directory entries", {}},
      {"zero sectors in both fields", dos_1200k_boot, [](Bytes& b) { put_le16(b.data() + kBpbTotalSectors, 0); }, 512,
       2400, BootVerdict::kContradiction, "its boot sector says the volume has 0 sectors", {}},
      {"more sectors than the container holds", dos_1200k_boot,
       [](Bytes& b) { put_le16(b.data() + kBpbTotalSectors, 2880); }, 512, 2400, BootVerdict::kContradiction,
       "its boot sector says 2880 sectors, but the image holds 2400", {}},
      {"media byte 12", dos_1200k_boot, [](Bytes& b) { b[kBpbMedia] = 0x12; }, 512, 2400, BootVerdict::kContradiction,
       "its boot sector says media byte 12, which is no FAT media descriptor (F0, F8 to FF)", {}},
      {"media byte F7", dos_1200k_boot, [](Bytes& b) { b[kBpbMedia] = 0xF7; }, 512, 2400, BootVerdict::kContradiction,
       "its boot sector says media byte F7, which is no FAT media descriptor (F0, F8 to FF)", {}},
      {"zero sectors per FAT", dos_1200k_boot, [](Bytes& b) { put_le16(b.data() + kBpbSectorsPerFat, 0); }, 512, 2400,
       BootVerdict::kContradiction, "its boot sector says 0 sectors per FAT", {}},
      // 2 FAT sectors of 512 bytes hold 682 entries; 1 + 2 * 2 + 14 = 19 sectors before
      // the data leave 2419 - 19 = 2400 clusters.
      {"FAT too small for the clusters", dos_1200k_boot,
       [](Bytes& b) {
         // Two FAT sectors hold 682 entries, while a total of 2419 makes exactly 2400 clusters and
         // matches the container, so only the FAT-size check can fail.
         put_le16(b.data() + kBpbSectorsPerFat, 2);
         put_le16(b.data() + kBpbTotalSectors, 2419);
       },
       512, 2419, BootVerdict::kContradiction, "its boot sector says 2 sectors per FAT, too few for 2400 clusters", {}},
      // 20000 sectors of one a cluster: 20000 - 29 clusters, a FAT16 volume.
      {"too many clusters for FAT12", dos_1200k_boot, [](Bytes& b) { put_le16(b.data() + kBpbTotalSectors, 20000); }, 0,
       0, BootVerdict::kContradiction,
       "its boot sector describes 19971 clusters of 512 bytes, too many for FAT12 (4084 at most)", {}},
      {"data area past the end", dos_1200k_boot, [](Bytes& b) { put_le16(b.data() + kBpbReservedSectors, 2390); },
       512, 2400, BootVerdict::kContradiction,
       "its boot sector places the data area at sector 2418, but the volume has 2400 sectors", {}},
      // Sectors of 256 bytes hold no end mark: the jump is the sign of a parameter block.
      {"256-byte sector with a jump", [] { return Bytes(256, 0); },
       [](Bytes& b) {
         // Small sectors have no room for 55 AA, so this jump byte is what makes the reader treat
         // them as a block.
         b[kBootJump] = 0xEB;
         put_le16(b.data() + kBpbBytesPerSector, 256);
         b[kBpbSectorsPerCluster] = 2;
         put_le16(b.data() + kBpbReservedSectors, 1);
         b[kBpbFatCount] = 2;
         put_le16(b.data() + kBpbRootEntries, 64);
         put_le16(b.data() + kBpbTotalSectors, 4004);
         b[kBpbMedia] = 0xFE;
         // Root starts at 1 + 2 * 12 = 25, and 64 entries take 8 sectors, so data starts at 33;
         // (4004 - 33) / 2 = 1985 clusters, within 12 * 256 * 2 / 3 = 2048 FAT entries.
         put_le16(b.data() + kBpbSectorsPerFat, 12);
       },
       256, 4004, BootVerdict::kLayout, "", {1, 25, 8, 33, 4004, 1985}},
      {"256-byte sector without a jump", [] { return Bytes(256, 0); },
       [](Bytes& b) { put_le16(b.data() + kBpbBytesPerSector, 256); }, 256, 4004, BootVerdict::kNone, "", {}},
  };
  // SCOPED_TRACE puts the row's name on every failure reported for it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes sector = row.base();
    row.change(sector);
    const BootReading r = read_boot_sector(sector, row.sector_size, row.sectors);
    EXPECT_EQ(r.verdict, row.verdict);
    EXPECT_EQ(r.problem, row.problem);
    // The layout is compared only when both the expected and the actual verdict are kLayout, so a
    // wrong verdict is reported once rather than with a meaningless layout.
    if (row.verdict == BootVerdict::kLayout && r.verdict == BootVerdict::kLayout) {
      const Geometry& g = r.layout;
      // The order follows the comment on Row::layout.
      EXPECT_EQ((std::vector<std::int64_t>{g.fat_start, g.root_start, g.root_sectors, g.data_start, g.total_sectors,
                                           r.clusters}),
                row.layout);
    }
  }
}

TEST(BootSectorTest, Fat12SignatureIsAMediaByteThenTwoFfBytes) {
  struct Sig {
    Bytes bytes;
    bool signature;
  };
  // The four-byte case shows that only the first three bytes count; the two-byte case relies on
  // the size test in fat12_signature.
  const Sig sigs[] = {{{0xFE, 0xFF, 0xFF}, true},  {{0xF0, 0xFF, 0xFF}, true},  {{0xF8, 0xFF, 0xFF, 0x00}, true},
                      {{0xF7, 0xFF, 0xFF}, false}, {{0xFE, 0xFF, 0x0F}, false}, {{0x00, 0x00, 0x00}, false},
                      {{0xFE, 0xFF}, false}};
  for (const Sig& s : sigs) {
    // Every case holds at least one byte, so bytes[0] can name the failing case.
    EXPECT_EQ(fat12_signature(s.bytes), s.signature) << static_cast<int>(s.bytes[0]) << " " << s.bytes.size();
  }
}

}  // namespace
