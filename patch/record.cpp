#include "patch/record.h"

#include <cstring>

#include "common/text_sink.h"
#include "common/le.h"

namespace {

// The byte at `p` against a record's expect value. An expect outside 0..255 can never
// match: the comparison is made against the whole 32-bit value.
bool matches(const std::uint8_t* p, std::int32_t expect) { return static_cast<std::int32_t>(*p) == expect; }

}  // namespace

namespace {

// The interpreter; each record writes its line to `report` unless it is null.
int run_records(const PatchRecord* records, std::uint8_t* target, const std::uint8_t* source, std::int32_t length,
                TextSink* report) {
  // A negative length can only come from a broken table; it copies and clears nothing.
  const std::size_t file_bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
  std::memset(target, 0, file_bytes);

  for (const PatchRecord* r = records; r->mode != '@'; ++r) {
    switch (r->mode) {
      case 'a':
        sink_printf(report, "copy all\n");
        std::memcpy(target, source, file_bytes);
        break;
      case 'c':
        sink_printf(report,
                    "copy %d(%X) byte from %04X to %04X\n", r->length, static_cast<unsigned>(r->length),
                     static_cast<unsigned>(r->src_off), static_cast<unsigned>(r->dst_off));
        if (r->length > 0) std::memcpy(target + r->dst_off, source + r->src_off, static_cast<std::size_t>(r->length));
        break;
      case 'e':
        sink_printf(report,
                    "erace data %04X:%02X\n", static_cast<unsigned>(r->src_off), static_cast<unsigned>(r->expect));
        if (!matches(source + r->src_off, r->expect)) {
          sink_printf(report, "data mismatch %02X\n", static_cast<unsigned>(source[r->src_off]));
          return -1;
        }
        break;
      case 'f':
        sink_printf(report,
                    "change data %04X:%02X -> %04X:%02X\n", static_cast<unsigned>(r->src_off),
                     static_cast<unsigned>(r->expect), static_cast<unsigned>(r->dst_off),
                     static_cast<unsigned>(r->value));
        if (!matches(source + r->src_off, r->expect)) {
          sink_printf(report, "data mismatch %02X\n", static_cast<unsigned>(source[r->src_off]));
          return -1;
        }
        target[r->dst_off] = static_cast<std::uint8_t>(r->value & 0xFF);
        break;
      case '!':
        sink_printf(report, "modify offset table\n");
        for (std::int32_t i = 0; i < r->length; i += 2) {
          std::uint8_t* entry = target + r->dst_off + i;
          const int old_value = get_le16(entry);
          sink_printf(report, "%04X:%02X -> ", static_cast<unsigned>(r->dst_off + i), static_cast<unsigned>(old_value));
          // The sum of a 32-bit signed delta and a 16-bit entry, taken modulo 2^32 as the
          // printed value; the entry keeps its low 16 bits.
          const auto sum = static_cast<std::uint32_t>(static_cast<std::int64_t>(old_value) + r->value);
          put_le16(entry, static_cast<int>(sum & 0xFFFFu));
          sink_printf(report, "%02X\n", static_cast<unsigned>(sum));
        }
        break;
      default:
        sink_printf(report, "unknown mode '%c'\n", r->mode);
        return -1;
    }
  }
  return 0;
}

}  // namespace

int patch_apply(const PatchRecord* records, std::uint8_t* target, const std::uint8_t* source, std::int32_t length) {
  FileSink out(stdout);
  return run_records(records, target, source, length, &out);
}

int patch_apply_to(const PatchRecord* records, std::uint8_t* target, const std::uint8_t* source, std::int32_t length,
                   TextSink* report) {
  return run_records(records, target, source, length, report);
}

int patch_apply_quiet(const PatchRecord* records, std::uint8_t* target, const std::uint8_t* source,
                      std::int32_t length) {
  return run_records(records, target, source, length, nullptr);
}
