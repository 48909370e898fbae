// Container forms: loading an image in any form, recognised from its content, and the
// rewrite check for sectors a container does not store in place.
//
// The whole file stays in `image` (image_size = the file's length), so vol_save writes
// it back whole. Sectors the container does not store (FDD fill sectors, tracks a DIM
// or DCP file leaves out) read from a fill area allocated after image_size: one sector
// of each fill byte, shared by every sector that reads as it. That area is never saved,
// and vol_sector_writable refuses any rewrite that would have to change it. It begins
// at stage_room_offset(image_size), so that a staged image (mapped from the new file)
// keeps it in private memory, away from the file's last page.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/staged_copy.h"
#include "common/text_sink.h"
#include "volume/container_map.h"
#include "volume/image.h"
#include "volume/source.h"

namespace {

constexpr const char* kFormNames[] = {"raw", "fdi", "dip", "d88", "dim", "nfd", "fdd", "dcp"};

// Room for the fill area: one sector for each byte value at most.
constexpr std::size_t kFillRoom = 256 * static_cast<std::size_t>(kMaxSectorSize);

int open_any_fail(DiskImage* disk) {
  vol_free(disk, 0);
  return -1;
}

}  // namespace

const char* vol_form_name(ImageForm form) {
  const auto i = static_cast<std::size_t>(form);
  return i < std::size(kFormNames) ? kFormNames[i] : "?";
}

std::size_t vol_fill_room() { return kFillRoom; }

int vol_load_any_block(DiskImage* disk, ImageBlock* block, const char* name, TextSink* diag) {
  return vol_load_block_disk(disk, block, name, 0, diag);
}

int vol_load_block_disk(DiskImage* disk, ImageBlock* block, const char* name, int disk_index, TextSink* diag) {
  std::memset(disk, 0, sizeof *disk);
  // The record owns the block from here: every failure below releases it with the rest.
  disk->image = block->bytes;
  disk->staged = block->staged;
  const std::size_t size = block->size;
  *block = ImageBlock{};
  if (size > kMaxContainerSize) {
    sink_printf(diag, "unsupported image '%s': %zu bytes is longer than any floppy image\n", name, size);
    return open_any_fail(disk);
  }
  if (size == 0) {
    sink_printf(diag, "unsupported image '%s': the file is empty\n", name);
    return open_any_fail(disk);
  }
  const std::uint8_t* data = disk->image;
  ContainerMap map;
  if (container_map(data, size, name, diag, &map, disk_index < 0 ? 0 : disk_index) < 0) return open_any_fail(disk);
  const Geometry& g = map.geometry;
  const auto sector_bytes = static_cast<std::size_t>(g.bytes_per_sector);

  // One fill sector for each distinct fill byte, after the file's bytes.
  int fill_block[256];
  std::fill(std::begin(fill_block), std::end(fill_block), -1);
  int blocks = 0;
  if (!map.linear) {
    for (std::size_t s = 0; s < map.offsets.size(); ++s) {
      if (map.offsets[s] < 0 && fill_block[map.fill[s]] < 0) fill_block[map.fill[s]] = blocks++;
    }
  }
  // At most one block for each of the 256 byte values, which kFillRoom holds.
  const std::size_t fill_at = stage_room_offset(size);
  for (int b = 0; b < 256; ++b) {
    if (fill_block[b] >= 0) {
      std::memset(disk->image + fill_at + static_cast<std::size_t>(fill_block[b]) * sector_bytes, b, sector_bytes);
    }
  }
  disk->image_size = static_cast<std::int32_t>(size);
  disk->header_offset = map.data_offset;
  disk->form = map.form;
  disk->write_protected = map.write_protected ? 1 : 0;
  vol_set_geometry(disk, g);

  if (!map.linear) {
    // One element for every sector of the container, which may hold more than the volume.
    const auto total = static_cast<std::size_t>(map.container_sectors);
    disk->sector_offsets = static_cast<std::int32_t*>(std::malloc(total * sizeof(std::int32_t)));
    bool every_sector_stored = true;
    for (const SectorState state : map.states)
      every_sector_stored = every_sector_stored && state == SectorState::kStored;
    if (!every_sector_stored) disk->sector_states = static_cast<SectorState*>(std::malloc(total * sizeof(SectorState)));
    if (disk->sector_offsets == nullptr || (!every_sector_stored && disk->sector_states == nullptr)) {
      sink_printf(diag, "memory exhausted!\n");
      return open_any_fail(disk);
    }
    for (std::size_t s = 0; s < total; ++s) {
      const std::int64_t offset = map.offsets[s];
      disk->sector_offsets[s] =
          offset >= 0
              ? static_cast<std::int32_t>(offset)
              : static_cast<std::int32_t>(fill_at + static_cast<std::size_t>(fill_block[map.fill[s]]) * sector_bytes);
      if (disk->sector_states != nullptr) disk->sector_states[s] = map.states[s];
    }
  }
  if (vol_decode_fat_to(disk, diag) < 0) {
    sink_printf(diag, "can't get fat '%s' offset=%08X\n", name, static_cast<unsigned>(disk->header_offset));
    return open_any_fail(disk);
  }
  if (map.legacy_header) {
    sink_printf(diag, "no valid fdi header in '%s' ... its first 4096 bytes are kept as they are\n", name);
  }
  return 0;
}

int vol_load_block(DiskImage* disk, ImageBlock* block, const char* name, std::int32_t header_offset, TextSink* diag) {
  if (header_offset == kAnyForm) return vol_load_any_block(disk, block, name, diag);
  return vol_load_raw_block(disk, block, name, header_offset, diag);
}

int vol_open_any(DiskImage* disk, const char* path) {
  std::memset(disk, 0, sizeof *disk);
  FileSink out(stdout);
  SourceRequest request;
  // A huge file is refused before it is read; one that grew while it was read too.
  request.limit = kMaxContainerSize;
  request.room = kFillRoom;
  request.check_end = true;
  ImageBlock block;
  SourceResult result;
  if (vol_read_source(path, request, &block, &result) < 0) {
    switch (result.failure) {
      case SourceFailure::kOpen:
      case SourceFailure::kNotAFile:
        sink_printf(&out, "open error '%s'\n", path);
        break;
      case SourceFailure::kTooLarge:
        sink_printf(&out, "unsupported image '%s': %llu bytes is longer than any floppy image\n", path,
                    result.length);
        break;
      case SourceFailure::kMemory:
        sink_printf(&out, "memory exhausted!\n");
        break;
      default:
        sink_printf(&out, "read error '%s'\n", path);
        break;
    }
    return -1;
  }
  return vol_load_any_block(disk, &block, path, &out);
}

int vol_open_any_mem(DiskImage* disk, const std::uint8_t* data, std::size_t size, const char* name) {
  std::memset(disk, 0, sizeof *disk);
  FileSink out(stdout);
  if (size > kMaxContainerSize) {
    sink_printf(&out, "unsupported image '%s': %zu bytes is longer than any floppy image\n", name, size);
    return -1;
  }
  ImageBlock block;
  if (!vol_copy_block(data, size, kFillRoom, &block)) {
    sink_printf(&out, "memory exhausted!\n");
    return -1;
  }
  return vol_load_any_block(disk, &block, name, &out);
}

int vol_sector_writable(const DiskImage* disk, std::int32_t sector, const std::uint8_t* data) {
  FileSink out(stdout);
  return vol_sector_writable_to(disk, sector, data, &out);
}

int vol_sector_writable_to(const DiskImage* disk, std::int32_t sector, const std::uint8_t* data, TextSink* diag) {
  if (disk->sector_states == nullptr) return 0;
  if (sector < 0 || sector >= disk->total_sectors) {
    sink_printf(diag, "can't rewrite sector %d: the volume has %d sectors\n", sector, disk->total_sectors);
    return -1;
  }
  const SectorState state = disk->sector_states[sector];
  if (state == SectorState::kStored) return 0;
  // A rewrite that changes nothing is harmless whatever the container does with the sector.
  if (std::memcmp(disk->image + vol_sector_offset(disk, sector), data,
                  static_cast<std::size_t>(disk->bytes_per_sector)) == 0) {
    return 0;
  }
  const std::int32_t spt = disk->sectors_per_track;
  const int c = sector / (2 * spt);
  const int h = (sector / spt) % 2;
  const int r = sector % spt + 1;
  const char* form = vol_form_name(disk->form);
  if (state == SectorState::kReadOnly) {
    sink_printf(diag, 
        "can't rewrite cylinder %d head %d record %d of this %s image: it keeps retry copies of sectors, which "
        "emulators "
        "place differently; convert the image to raw sectors to change it\n",
        c, h, r, form);
  } else if (disk->form == ImageForm::kFdd) {
    sink_printf(diag, 
        "can't rewrite cylinder %d head %d record %d of this %s image: it stores only the fill byte %02X for that "
        "sector; "
        "convert the image to raw sectors to change it\n",
        c, h, r, form, disk->image[vol_sector_offset(disk, sector)]);
  } else {
    sink_printf(diag, 
        "can't rewrite cylinder %d head %d record %d of this %s image: its track is not stored; convert the image to "
        "raw "
        "sectors to change it\n",
        c, h, r, form);
  }
  return -1;
}
