/*
 * crc32_of through zlib, starting from zlib's own initial value.
 */
#include <zlib.h>

#include "core/crc32.h"

std::uint32_t crc32_of(const std::uint8_t* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}
