// Fuzz target: the boot-sector reader (read_boot_sector) on its own, and the any-form
// load of a volume whose boot sector and first FAT sectors are hostile.
//
// The first input byte picks the sample volume's geometry (three choices) and what the
// reader is told of the container (its sector size and count, or neither); the rest is
// sector 0, laid also over the start of the good image, boot sector and FAT alike, as
// far as it reaches. The reader's answer must hold together: a layout that fits what it
// was told, within FAT12's limits, with a FAT large enough for its clusters; a
// contradiction with its clause; nothing at all with none. The image is then loaded in
// any form: when that succeeds, every sector of the volume maps inside the file, and the
// files are read and written back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_base.h"
#include "volume/boot_sector.h"
#include "volume/file.h"
#include "volume/image.h"

namespace {

constexpr int kGeometryCount = 3;

std::vector<std::vector<std::uint8_t>>& images() {
  static std::vector<std::vector<std::uint8_t>> all = [] {
    std::vector<std::vector<std::uint8_t>> v;
    for (int g = 0; g < kGeometryCount; ++g) v.push_back(fuzz_base_image(g, false));
    return v;
  }();
  return all;
}

void check_reading(const BootReading& r, std::int32_t sector_size, std::int64_t sectors) {
  switch (r.verdict) {
    case BootVerdict::kNone:
      if (!r.problem.empty()) std::abort();
      return;
    case BootVerdict::kContradiction:
      if (r.problem.empty()) std::abort();
      return;
    case BootVerdict::kLayout:
      break;
  }
  const Geometry& g = r.layout;
  const bool fits = (sector_size == 0 || g.bytes_per_sector == sector_size) && (sectors == 0 || g.total_sectors <= sectors);
  const bool ordered = g.fat_start >= 1 && g.root_start >= g.fat_start + g.sectors_per_fat &&
                       g.data_start == g.root_start + g.root_sectors && g.data_start < g.total_sectors;
  const std::int64_t entries = static_cast<std::int64_t>(g.sectors_per_fat) * g.bytes_per_sector * 2 / 3;
  const bool fat12 = r.clusters >= 1 && r.clusters <= kFat12MaxClusters && entries >= r.clusters + 2 &&
                     r.clusters == (g.total_sectors - g.data_start) / g.sectors_per_cluster;
  if (!fits || !ordered || !fat12 || !r.problem.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_silence_stdout();
  images();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int geometry = data[0] % kGeometryCount;
  const bool told = (data[0] / kGeometryCount) % 2 == 0;
  const Geometry& g = kGeometries[geometry];
  const std::span<const std::uint8_t> input(data + 1, size - 1);

  // The reader alone, on exactly the input's bytes (a short sector included).
  const std::int32_t sector_size = told ? g.bytes_per_sector : 0;
  const std::int64_t sectors = told ? g.total_sectors : 0;
  check_reading(read_boot_sector(input, sector_size, sectors), sector_size, sectors);

  // The load, with the input over the image's first bytes.
  static std::vector<std::uint8_t> image;
  image = images()[static_cast<std::size_t>(geometry)];
  std::copy_n(input.begin(), std::min(input.size(), image.size()), image.begin());
  DiskImage disk;
  if (vol_open_any_mem(&disk, image.data(), image.size(), "fuzz") != 0) return 0;
  unsigned sum = 0;
  const std::int64_t clusters_end =
      static_cast<std::int64_t>(disk.data_start) + static_cast<std::int64_t>(disk.cluster_count) * disk.sectors_per_cluster;
  if (clusters_end > disk.total_sectors) std::abort();
  for (std::int32_t s = 0; s < disk.total_sectors; ++s) {
    const std::int32_t at = vol_sector_offset(&disk, s);
    if (at < 0 || at > disk.image_size - disk.bytes_per_sector) std::abort();
    sum += disk.image[at] + disk.image[at + disk.bytes_per_sector - 1];
  }
  static std::uint8_t buffer[65536];
  for (const char* name : {"CASTLE.TLK", "DWELLING.TLK", "KEEP.TLK", "TOWNE.TLK", "README.TXT"}) {
    const std::int32_t file_size = vol_file_size(&disk, name, 1);
    if (file_size < 0 || file_size > static_cast<std::int32_t>(sizeof buffer)) continue;
    if (vol_read_file(&disk, name, buffer, file_size, 1) == 0) {
      buffer[0] = static_cast<std::uint8_t>(buffer[0] + sum);
      vol_write_file(&disk, name, buffer, file_size, 1);
    }
  }
  vol_free(&disk, 0);
  return 0;
}
