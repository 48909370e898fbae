// Reading an image file into the one block of memory its DiskImage will own, and
// building the DiskImage from that block.
//
// Every load goes through these two steps, whatever program asks: vol_read_source reads
// a file (or takes a staged copy of it beside the output it will be saved as), and
// vol_load_block recognises the bytes and fills the record. Nothing is printed: a read
// says what failed as a SourceFailure, and a load writes its one line to the caller's
// sink, so that each program words its failures its own way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/platform.h"
#include "volume/image.h"

class TextSink;

// The bytes of an image file, in a block with room behind them.
// Owned by whoever holds it until vol_load_block takes it; vol_release_block frees one
// that is not loaded after all.
struct ImageBlock {
  std::uint8_t* bytes = nullptr;  // the file's `size` bytes, then the room asked for
  std::size_t size = 0;
  StagedCopy* staged = nullptr;  // set when `bytes` is the mapping of a staged copy
};

enum class SourceFailure : std::uint8_t {
  kNone,
  kOpen,       // the file cannot be opened (error_number says why)
  kNotAFile,   // a FIFO or socket, or with regular_only anything but a regular file (see kind)
  kSeekEnd,    // its length cannot be taken
  kSeekSet,    // it cannot be read from its start
  kTooLarge,   // longer than the request's limit
  kMemory,     // no memory for the block
  kRead,       // reading failed or ended before the length taken (error_number set on failure)
  kChanged,    // with check_end: the file grew while it was read
};

struct SourceRequest {
  std::size_t limit = 0;          // the longest file taken
  std::size_t room = 0;           // bytes of zeroed room wanted behind the file's bytes
  const char* stage_for = nullptr;  // the output the image will be saved as: staged there if possible
  bool regular_only = false;      // refuse directories and devices too
  bool check_end = false;         // read on past the length to see that the file ended there
};

struct SourceResult {
  SourceFailure failure = SourceFailure::kNone;
  int error_number = 0;                // errno of a failed open or read
  FileKind kind = FileKind::kRegular;  // what the name turned out to be
  unsigned long long length = 0;       // the length taken, for kTooLarge
};

// Reads the whole file at `path` into *block. FIFOs and sockets are refused before
// anything is read, and nothing ever waits on them. 0, or -1 with *result saying why
// and *block empty.
int vol_read_source(const char* path, const SourceRequest& request, ImageBlock* block, SourceResult* result);

// Reads a descriptor to its end (standard input, a pipe) into *block: 0, or -1 with
// kTooLarge, kMemory or kRead in *result.
int vol_read_stream(int fd, const SourceRequest& request, ImageBlock* block, SourceResult* result);

// A block holding a copy of `size` bytes at `data` with `room` behind them; false
// when memory is short.
bool vol_copy_block(const std::uint8_t* data, std::size_t size, std::size_t room, ImageBlock* block);

void vol_release_block(ImageBlock* block);

// The room a container's fill sectors need behind the file's bytes (see container.cpp).
std::size_t vol_fill_room();

// The largest file one disk in any container form comes to, with room to spare: a D88
// of a 1440 KiB disk, the largest volume read, is 1.45 MiB with its 16-byte record headers.
inline constexpr std::size_t kMaxDiskImageSize = std::size_t{2} << 20;

// The most disks a D88 set may chain: a longer chain is not taken for a D88 at all.
inline constexpr int kMaxContainerDisks = 16;

// The largest image file read: a D88 set of the most disks, each of the largest disk
// size, 32 MiB. A longer file is refused before it is read, so that no file makes the
// loader take more memory than a real set of disks needs.
inline constexpr std::size_t kMaxContainerSize = static_cast<std::size_t>(kMaxContainerDisks) * kMaxDiskImageSize;

// Builds `disk` from `block`, which it takes over whatever the result. With
// `header_offset` >= 0 the volume is raw sectors behind that many header bytes, its
// geometry chosen by the length (the fixed programs' rule); with kAnyForm the container
// form is recognised from the content. 0, or -1 with one line written to `diag` and the
// record empty. A load that succeeds may still write a notice to `diag` (an FDI header
// that does not describe its file).
inline constexpr std::int32_t kAnyForm = -1;
int vol_load_block(DiskImage* disk, ImageBlock* block, const char* name, std::int32_t header_offset, TextSink* diag);

// vol_load_block with kAnyForm for disk `disk_index` of the file: 0 is the first disk,
// and the only one of every file but a D88 set (list the disks with container_disks,
// volume/container_map.h). Takes over `block` whatever the result, as vol_load_block
// does. On success the record holds the whole file (image_size is the file's length)
// and its sector offsets point at disk `disk_index`'s sectors inside it, so vol_save
// writes the whole set back with only that disk's rewritten sectors changed; its
// write_protected is that disk's switch. 0, or -1 with one line written to `diag` and
// the record empty: a disk the file does not hold is told as "unsupported image 'NAME':
// it holds 2 disks, so it has no disk 3", the disks numbered from 1 as D88 tools show
// them. With disk_index 0 this is exactly vol_load_block(..., kAnyForm, ...).
// REQUIRES: disk_index >= 0 (a negative one is taken as 0).
int vol_load_block_disk(DiskImage* disk, ImageBlock* block, const char* name, int disk_index, TextSink* diag);

// The two loads vol_load_block chooses between: raw sectors by length (image.cpp), and
// any container form by content (container.cpp).
int vol_load_raw_block(DiskImage* disk, ImageBlock* block, const char* name, std::int32_t header_offset,
                       TextSink* diag);
int vol_load_any_block(DiskImage* disk, ImageBlock* block, const char* name, TextSink* diag);
