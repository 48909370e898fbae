/*
 * Builds a conversation file from plain records: a count, count + 1 offsets, each record XORed
 * with its key, then the trailer byte. The string overload copies each string's bytes and calls
 * the byte overload.
 */
#include "tests/support/tlk_file.h"

namespace testing_support {

std::vector<std::uint8_t> tlk_file(const std::vector<std::vector<std::uint8_t>>& records, std::uint8_t trailer) {
  const std::size_t count = records.size();
  std::vector<std::uint8_t> file;
  // Low byte first; values above 0xFFFF lose their high bits.
  auto put16 = [&file](std::size_t value) {
    file.push_back(static_cast<std::uint8_t>(value));
    file.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  // The header first, its offsets worked out from the records' lengths.
  put16(count);
  // The first record starts after the header: with two records of 3 and 5 bytes, 2 + 2 * 3 = 8,
  // giving offsets 8, 11 and 16.
  std::size_t at = 2 + 2 * (count + 1);
  for (const std::vector<std::uint8_t>& r : records) {
    put16(at);
    at += r.size();
  }
  put16(at);
  for (std::size_t i = 0; i < count; ++i) {
    const auto key = static_cast<std::uint8_t>(0x3B + i);
    for (const std::uint8_t b : records[i]) file.push_back(static_cast<std::uint8_t>(b ^ key));
  }
  file.push_back(trailer);
  return file;
}

std::vector<std::uint8_t> tlk_file(const std::vector<std::string>& records, std::uint8_t trailer) {
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const std::string& r : records) bytes.emplace_back(r.begin(), r.end());
  return tlk_file(bytes, trailer);
}

}  // namespace testing_support
