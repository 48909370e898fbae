/*
 * Computes the reflected CRC-32 from a 256-entry table built at compile time. Unless
 * PARLE_CRC32_ZLIB is defined, it is also what crc32_of returns.
 */
#include <array>

#include "core/crc32.h"

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // x^32 + x^26 + ... + 1, reflected

constexpr std::array<std::uint32_t, 256> make_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = make_table();

}  // namespace

std::uint32_t crc32_by_table(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  // Each input byte is xored into the low eight bits of the register, which pick a table entry;
  // the rest of the register shifts right by eight.
  for (std::size_t i = 0; i < size; ++i) c = kTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

#ifndef PARLE_CRC32_ZLIB
std::uint32_t crc32_of(const std::uint8_t* bytes, std::size_t size) { return crc32_by_table(bytes, size); }
#endif
