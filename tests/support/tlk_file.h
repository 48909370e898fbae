// Conversation files for test images, written from plain (descrambled) records: the npc
// count (16 bits, little-endian), the offset table of count + 1 entries (where each
// record starts, the last entry where the last one ends), the records back to back, each
// scrambled by XOR with its key 0x3B + index (8 bits, so record 197 has key 0x00), and
// one byte after the last record, which every valid file has. Offsets are 16-bit: a
// file of 64 KiB or more stores them cut to their low 16 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

std::vector<std::uint8_t> tlk_file(const std::vector<std::vector<std::uint8_t>>& records, std::uint8_t trailer = 0x00);
std::vector<std::uint8_t> tlk_file(const std::vector<std::string>& records, std::uint8_t trailer = 0x00);

}  // namespace testing_support
