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

// The largest file any container form of a floppy volume comes to.
inline constexpr std::size_t kMaxContainerSize = std::size_t{8} << 20;

// Builds `disk` from `block`, which it takes over whatever the result. With
// `header_offset` >= 0 the volume is raw sectors behind that many header bytes, its
// geometry chosen by the length (the fixed programs' rule); with kAnyForm the container
// form is recognised from the content. 0, or -1 with one line written to `diag` and the
// record empty. A load that succeeds may still write a notice to `diag` (an FDI header
// that does not describe its file).
inline constexpr std::int32_t kAnyForm = -1;
int vol_load_block(DiskImage* disk, ImageBlock* block, const char* name, std::int32_t header_offset, TextSink* diag);

// The two loads vol_load_block chooses between: raw sectors by length (image.cpp), and
// any container form by content (container.cpp).
int vol_load_raw_block(DiskImage* disk, ImageBlock* block, const char* name, std::int32_t header_offset,
                       TextSink* diag);
int vol_load_any_block(DiskImage* disk, ImageBlock* block, const char* name, TextSink* diag);
