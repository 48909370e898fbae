// The conversation files of the data disk: their names and the sizes a valid one has.
#pragma once

#include <cstdint>

// The conversation files in the order they are dumped, ended by a null entry.
inline constexpr const char* tlk_file_names[] = {"CASTLE.TLK", "DWELLING.TLK", "KEEP.TLK", "TOWNE.TLK", nullptr};
inline constexpr int kTlkFileCount = 4;

// The file buffer: every offset inside a conversation file is a 16-bit value, so no
// valid file is longer than this.
inline constexpr std::int32_t kTlkFileBufferSize = 65536;
// The smallest header: a count of 1, one record offset and the end offset.
inline constexpr std::int32_t kTlkMinFileSize = 6;

// Whether a file of `size` bytes can be a conversation file at all: longer than the
// smallest header (a file of that header alone holds no record) and within the buffer.
inline constexpr bool tlk_size_valid(std::int32_t size) {
  return size > kTlkMinFileSize && size <= kTlkFileBufferSize;
}
