#include "volume/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_sink.h"
#include "common/replace_file.h"
#include "common/staged_copy.h"
#include "volume/source.h"

namespace {

// Width of one FAT12 entry in bits; two entries share three bytes.
inline constexpr int kFatEntryBits = 12;
inline constexpr std::int32_t kFatEntryMask = 0xFFF;

}  // namespace

void vol_set_geometry(DiskImage* disk, const Geometry& g) {
  disk->cylinders = g.cylinders;
  disk->heads = g.heads;
  disk->sectors_per_track = g.sectors_per_track;
  disk->bytes_per_sector = g.bytes_per_sector;
  disk->total_sectors = g.total_sectors;
  disk->fat_start = g.fat_start;
  disk->sectors_per_fat = g.sectors_per_fat;
  disk->root_start = g.root_start;
  disk->root_entries = g.root_entries;
  disk->root_sectors = g.root_sectors;
  disk->data_start = g.data_start;
  disk->sectors_per_cluster = g.sectors_per_cluster;
}

int vol_load_raw_block(DiskImage* disk, ImageBlock* block, const char* name, std::int32_t header_offset,
                       TextSink* diag) {
  std::memset(disk, 0, sizeof *disk);
  disk->header_offset = header_offset;
  // The record owns the block from here: every failure below releases it with the rest.
  disk->image = block->bytes;
  disk->staged = block->staged;
  const std::size_t size = block->size;
  *block = ImageBlock{};
  // The geometry comes from the file's length alone, header included.
  bool known = false;
  for (const Geometry& g : kGeometries) {
    if (header_offset >= 0 && size == static_cast<std::size_t>(header_offset) + static_cast<std::size_t>(g.data_size)) {
      disk->image_size = static_cast<std::int32_t>(size);
      vol_set_geometry(disk, g);
      known = true;
      break;
    }
  }
  if (!known) {
    sink_printf(diag, "unsupported image '%s'\n", name);
    vol_free(disk, 0);
    return -1;
  }
  if (vol_decode_fat_to(disk, diag) < 0) {
    sink_printf(diag, "can't get fat '%s' offset=%08X\n", name, static_cast<unsigned>(disk->header_offset));
    vol_free(disk, 0);
    return -1;
  }
  return 0;
}

namespace {

// vol_open and vol_open_staged: the file read (or staged beside `output`), then loaded
// with its geometry from its length, each failure told in the line the fixed programs
// print for it.
int open_file(DiskImage* disk, const char* path, std::int32_t header_offset, const char* output) {
  std::memset(disk, 0, sizeof *disk);
  FileSink out(stdout);
  // No supported image is longer than the largest geometry plus its header: anything
  // longer is refused before memory is taken for it.
  SourceRequest request;
  request.limit = header_offset < 0 ? 0 : static_cast<std::size_t>(header_offset) + kMaxDataSize;
  request.stage_for = output;
  ImageBlock block;
  SourceResult result;
  if (vol_read_source(path, request, &block, &result) < 0) {
    switch (result.failure) {
      case SourceFailure::kSeekEnd:
        sink_printf(&out, "seek error '%s' (SEEK_END)\n", path);
        break;
      case SourceFailure::kSeekSet:
        sink_printf(&out, "seek error '%s' (SEEK_SET)\n", path);
        break;
      case SourceFailure::kTooLarge:
        sink_printf(&out, "unsupported image '%s'\n", path);
        break;
      case SourceFailure::kMemory:
        sink_printf(&out, "memory exhausted!\n");
        break;
      case SourceFailure::kRead:
      case SourceFailure::kChanged:
        sink_printf(&out, "read error '%s'\n", path);
        break;
      default:
        sink_printf(&out, "open error '%s'\n", path);
        break;
    }
    return -1;
  }
  // An empty file fails at the read, as a whole-file read of no bytes does.
  if (block.size == 0) {
    vol_release_block(&block);
    sink_printf(&out, "read error '%s'\n", path);
    return -1;
  }
  return vol_load_raw_block(disk, &block, path, header_offset, &out);
}

}  // namespace

int vol_open(DiskImage* disk, const char* path, std::int32_t header_offset) {
  return open_file(disk, path, header_offset, nullptr);
}

int vol_open_staged(DiskImage* disk, const char* path, std::int32_t header_offset, const char* output) {
  return open_file(disk, path, header_offset, output);
}

int vol_open_mem(DiskImage* disk, const std::uint8_t* data, std::size_t size, const char* name,
                 std::int32_t header_offset) {
  std::memset(disk, 0, sizeof *disk);
  FileSink out(stdout);
  if (header_offset < 0 || size > static_cast<std::size_t>(header_offset) + kMaxDataSize) {
    sink_printf(&out, "unsupported image '%s'\n", name);
    return -1;
  }
  if (size == 0) {
    sink_printf(&out, "read error '%s'\n", name);
    return -1;
  }
  ImageBlock block;
  if (!vol_copy_block(data, size, 0, &block)) {
    sink_printf(&out, "memory exhausted!\n");
    return -1;
  }
  return vol_load_raw_block(disk, &block, name, header_offset, &out);
}

int vol_decode_fat(DiskImage* disk) {
  FileSink out(stdout);
  return vol_decode_fat_to(disk, &out);
}

int vol_decode_fat_to(DiskImage* disk, TextSink* diag) {
  if (disk == nullptr || disk->image == nullptr) return -1;
  if (disk->sectors_per_cluster <= 0) return -1;

  disk->cluster_count = (disk->total_sectors - disk->data_start) / disk->sectors_per_cluster;
  const std::int32_t fat_bytes = disk->sectors_per_fat * disk->bytes_per_sector;
  if ((2 * fat_bytes) / 3 < disk->cluster_count) {
    sink_printf(diag, "can't calculate FAT size\n");
    return -1;
  }

  // Two spare zero bytes: the last pair may reach past the copy when the FAT is nearly full.
  auto* scratch = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(fat_bytes) + 2, 1));
  if (scratch == nullptr) return -1;
  for (std::int32_t i = 0; i < disk->sectors_per_fat; ++i) {
    std::memcpy(scratch + static_cast<std::ptrdiff_t>(i) * disk->bytes_per_sector,
                disk->image + vol_sector_offset(disk, disk->fat_start + i),
                static_cast<std::size_t>(disk->bytes_per_sector));
  }

  // Entries are decoded in pairs, so the table has room for an even count.
  const std::int32_t slots = (disk->cluster_count + 1) / 2 * 2;
  disk->fat =
      static_cast<std::int32_t*>(std::calloc(static_cast<std::size_t>(slots > 0 ? slots : 2), sizeof(std::int32_t)));
  if (disk->fat == nullptr) {
    std::free(scratch);
    sink_printf(diag, "memory exhausted!");
    return -1;
  }
  for (std::int32_t k = 0; 2 * k < disk->cluster_count; ++k) {
    const std::uint8_t* b = scratch + 3 * k;
    const std::int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
    disk->fat[2 * k] = v & kFatEntryMask;
    disk->fat[2 * k + 1] = v >> kFatEntryBits;
  }
  std::free(scratch);
  return 0;
}

std::int32_t vol_sector_offset(const DiskImage* disk, std::int32_t sector) {
  if (disk->sector_offsets != nullptr) return disk->sector_offsets[sector];
  return disk->header_offset + sector * disk->bytes_per_sector;
}

void vol_free(DiskImage* disk, int release_record) {
  if (disk == nullptr) return;
  ImageBlock block{disk->image, 0, disk->staged};
  vol_release_block(&block);
  std::free(disk->fat);
  std::free(disk->sector_offsets);
  std::free(disk->sector_states);
  if (release_record != 0) {
    std::free(disk);
  } else {
    std::memset(disk, 0, sizeof *disk);
  }
}

int vol_replace(const DiskImage* disk, const char* path, ReplaceFailure* why) {
  if (disk->staged != nullptr) return replace_file_staged(path, *disk->staged, why);
  return replace_file(path, disk->image, static_cast<std::size_t>(disk->image_size), why);
}

int vol_save(const DiskImage* disk, const char* path) {
  // The file at `path` may be the user's only copy of the disk: it is replaced only by
  // a complete copy, and a failure leaves it as it was.
  ReplaceFailure why;
  if (vol_replace(disk, path, &why) == 0) return 0;
  // The fixed programs have two lines for a failed save: "open error" when no new file
  // could be made or the output was refused, "write error" when writing, syncing or the
  // rename failed.
  const bool at_write = why == ReplaceFailure::kWrite || why == ReplaceFailure::kIo ||
                        why == ReplaceFailure::kNotPermitted || why == ReplaceFailure::kNameTooLong;
  FileSink out(stdout);
  sink_printf(&out, at_write ? "write error '%s'\n" : "open error '%s'\n", path);
  return -1;
}
