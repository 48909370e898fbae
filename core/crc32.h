// The CRC-32 parle shows for each conversation file: the one of zip, PNG and zlib
// (polynomial 0xEDB88320, reflected, initial and final value 0xFFFFFFFF), so that a
// user can compare it with what any archiver or checksum tool prints.
//
// Native builds take zlib's; the browser module, for which there is no zlib, a small
// table of its own (crc32_table.cpp), checked against zlib's by the tests.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint32_t crc32_of(const std::uint8_t* bytes, std::size_t size);

// The table implementation, in every build, for the test that compares the two.
std::uint32_t crc32_by_table(const std::uint8_t* bytes, std::size_t size);
