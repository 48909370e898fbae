#include "core/archive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/le.h"
#include "core/crc32.h"

#ifdef PARLE_ARCHIVE_ZLIB
#define ZLIB_CONST
#include <zlib.h>
#endif

namespace {

bool has_bytes(const std::uint8_t* data, std::size_t size, std::size_t at, const char* magic, std::size_t n) {
  return size >= at + n && std::memcmp(data + at, magic, n) == 0;
}

}  // namespace

ArchiveKind archive_kind(const std::uint8_t* data, std::size_t size, std::string* kind_name) {
  struct Magic {
    std::size_t at;
    const char* bytes;
    std::size_t n;
    ArchiveKind kind;
    const char* name;
  };
  static const Magic kMagic[] = {
      {0, "PK\x03\x04", 4, ArchiveKind::kZip, "zip"},
      {0, "PK\x05\x06", 4, ArchiveKind::kZip, "zip"},  // an empty archive: its end record alone
      {0, "\x1F\x8B", 2, ArchiveKind::kGzip, "gzip"},
      {0, "7z\xBC\xAF\x27\x1C", 6, ArchiveKind::kOther, "7z"},
      {0, "Rar!\x1A\x07", 6, ArchiveKind::kOther, "RAR"},
      {0, "\xFD\x37zXZ\x00", 6, ArchiveKind::kOther, "xz"},
      {0, "BZh", 3, ArchiveKind::kOther, "bzip2"},
  };
  ArchiveKind kind = ArchiveKind::kNone;
  const char* name = "";
  for (const Magic& m : kMagic) {
    if (has_bytes(data, size, m.at, m.bytes, m.n)) {
      kind = m.kind;
      name = m.name;
      break;
    }
  }
  // LZH (LHA, LArc): the method, "-lh5-", "-lzs-" and the like, after the header's size
  // and checksum bytes.
  if (kind == ArchiveKind::kNone && size >= 7 && data[2] == '-' && data[3] == 'l' &&
      (data[4] == 'h' || data[4] == 'z') && data[6] == '-') {
    kind = ArchiveKind::kOther;
    name = "LZH";
  }
  if (kind_name != nullptr) *kind_name = name;
  return kind;
}

std::string archive_member_leaf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

std::uint32_t le32(const std::uint8_t* p) { return static_cast<std::uint32_t>(get_le32(p)); }

std::string hex32(std::uint32_t v) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
  return text;
}

// Why `name` is not safe to stand for a file, or empty when it is. Names are never made
// into paths here, but the caller derives file names from them, and a name that would
// escape a folder on any system is a sign of a hostile or broken archive.
std::string unsafe_reason(const std::string& name) {
  if (name.empty()) return "an unsafe name: it is empty";
  for (const char c : name) {
    if (c == '\0') return "an unsafe name: it holds a NUL byte";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "an unsafe name: it holds a control character";
    if (c == '\\') return "an unsafe name: it holds a backslash";
  }
  if (name[0] == '/') return "an unsafe name: it is an absolute path";
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) != 0)
    return "an unsafe name: it starts with a drive letter";
  if (name.find(':') != std::string::npos) return "an unsafe name: it holds a colon (a drive or a stream on Windows)";
  // A ".." step; Windows drops trailing dots and spaces, so ". ." and "..." count too.
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string step = name.substr(start, end - start);
    if (step.size() >= 2 && step.find_first_not_of(". ") == std::string::npos &&
        std::count(step.begin(), step.end(), '.') >= 2)
      return "an unsafe name: it holds a '..' step";
    start = end + 1;
  }
  return "";
}

// Why a member of this name is not extracted (an unsafe name, or a folder), or empty.
std::string name_reason(const std::string& name) {
  std::string why = unsafe_reason(name);
  if (why.empty() && name.back() == '/') why = "a folder";
  return why;
}

std::string leaf_of_path(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- zip -----------------------------------------------------------------------------
//
// A zip file is its members one after another, each a local header and the member's
// data, then the central directory (one entry per member, with the sizes, the CRC-32 and
// where the local header is), then the end record, which says where the central
// directory is. The end record is found from the end of the file; it may be followed by
// a comment of up to 65535 bytes. Every field is little-endian; offsets count from the
// start of the file.
//
// End record (22 bytes, then the comment):
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEndDisk = 4;              // 2: number of this disk (0 unless split)
constexpr std::size_t kEndDirectoryDisk = 6;     // 2: disk the central directory starts on
constexpr std::size_t kEndCountHere = 8;         // 2: members in the directory on this disk
constexpr std::size_t kEndCount = 10;            // 2: members in the directory
constexpr std::size_t kEndDirectorySize = 12;    // 4: bytes of the central directory
constexpr std::size_t kEndDirectoryOffset = 16;  // 4: where it starts
constexpr std::size_t kEndCommentSize = 20;      // 2: bytes of the comment after the record
// A ZIP64 archive (over 4 GiB, or over 65535 members) puts 0xFFFF or 0xFFFFFFFF in these
// fields and keeps the real values in records before this one, starting with a 20-byte
// locator, "PK\6\7", right before the end record.
constexpr std::size_t kZip64LocatorSize = 20;
//
// Central directory entry (46 bytes, then the name, the extra field and the comment):
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kEntryFlags = 8;         // 2: bit 0 encrypted, bit 3 sizes after the data,
                                               //    bit 5 patch data, bit 6 strong encryption
constexpr std::size_t kEntryMethod = 10;       // 2: 0 stored, 8 deflated, others
constexpr std::size_t kEntryCrc = 16;          // 4: CRC-32 of the uncompressed data
constexpr std::size_t kEntryPackedSize = 20;   // 4: bytes of data as stored
constexpr std::size_t kEntrySize32 = 24;       // 4: bytes uncompressed
constexpr std::size_t kEntryNameSize = 28;     // 2
constexpr std::size_t kEntryExtraSize = 30;    // 2
constexpr std::size_t kEntryCommentSize = 32;  // 2
constexpr std::size_t kEntryLocalOffset = 42;  // 4: where the member's local header starts
//
// Local header (30 bytes, then the name and an extra field of its own, then the data).
// Its sizes and CRC may be zero, the real ones following the data in a data descriptor
// (flag bit 3), so only the central directory's are used; of the local header only the
// lengths that say where the data starts are read.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kLocalNameSize = 26;   // 2
constexpr std::size_t kLocalExtraSize = 28;  // 2

constexpr std::uint32_t kZip64Mark = 0xFFFFFFFFu;

struct ZipEntry {
  ArchiveMember member;
  int method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed_size = 0;
  std::size_t data_at = 0;  // where the data starts, for a readable member
};

std::string method_name(int method) {
  switch (method) {
    case 1:
      return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce";
    case 6:
      return "Implode";
    case 9:
      return "Deflate64";
    case 10:
      return "PKWARE DCL Implode";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstandard";
    case 95:
      return "xz";
    case 98:
      return "PPMd";
    default:
      return "an unknown method";
  }
}

// Why the member described by the central directory entry at `e` cannot be read, or
// empty; the data's position goes into entry->data_at.
std::string member_reason(const std::uint8_t* data, std::size_t size, const std::uint8_t* e, ZipEntry* entry) {
  std::string why = name_reason(entry->member.name);
  if (!why.empty()) return why;
  const int flags = get_le16(e + kEntryFlags);
  const std::uint32_t packed = le32(e + kEntryPackedSize);
  const std::uint32_t unpacked = le32(e + kEntrySize32);
  const std::uint32_t local = le32(e + kEntryLocalOffset);
  if (packed == kZip64Mark || unpacked == kZip64Mark || local == kZip64Mark)
    return "stored in ZIP64 form (for members over 4 GiB), which is not read here";
  if ((flags & 0x0041) != 0 || entry->method == 99) return "encrypted: unpack it with its password first";
  if ((flags & 0x0020) != 0) return "stored as patch data, which is not read here";
  if (entry->method != 0 && entry->method != 8)
    return "compressed with " + method_name(entry->method) + " (method " + std::to_string(entry->method) +
           "), which is not read here; unpack it with another tool first";
  if (entry->method == 0 && packed != unpacked)
    return "stored, but with two different sizes (" + std::to_string(packed) + " and " + std::to_string(unpacked) +
           "): the archive is damaged";
  if (static_cast<std::uint64_t>(local) + kLocalSize > size)
    return "the archive is cut short: the member's local header lies past its end";
  const std::uint8_t* l = data + local;
  if (std::memcmp(l, "PK\x03\x04", 4) != 0)
    return "the member's local header is not where the central directory says: the archive is damaged";
  const std::uint64_t at = static_cast<std::uint64_t>(local) + kLocalSize +
                           static_cast<std::uint64_t>(get_le16(l + kLocalNameSize)) +
                           static_cast<std::uint64_t>(get_le16(l + kLocalExtraSize));
  if (at + packed > size) return "the archive is cut short: the member's data runs past its end";
  entry->data_at = static_cast<std::size_t>(at);
  return "";
}

int read_zip(const std::uint8_t* data, std::size_t size, std::vector<ZipEntry>* entries, std::string* error) {
  entries->clear();
  // The end record: the last "PK\5\6" whose comment fits in the file.
  std::size_t end = size;
  if (size >= kEndSize) {
    const std::size_t lowest = size - kEndSize > 65535 ? size - kEndSize - 65535 : 0;
    for (std::size_t at = size - kEndSize + 1; at-- > lowest;) {
      if (std::memcmp(data + at, "PK\x05\x06", 4) == 0 &&
          at + kEndSize + static_cast<std::size_t>(get_le16(data + at + kEndCommentSize)) <= size) {
        end = at;
        break;
      }
    }
  }
  if (end == size) {
    *error = "the archive is cut short: the end record of its central directory is missing";
    return -1;
  }
  const std::uint8_t* r = data + end;
  if (get_le16(r + kEndDisk) != 0 || get_le16(r + kEndDirectoryDisk) != 0 ||
      get_le16(r + kEndCountHere) != get_le16(r + kEndCount)) {
    *error = "the archive is split over several files (a spanned zip), which is not read here";
    return -1;
  }
  const std::size_t count = static_cast<std::size_t>(get_le16(r + kEndCount));
  const std::uint32_t directory_size = le32(r + kEndDirectorySize);
  const std::uint32_t directory_at = le32(r + kEndDirectoryOffset);
  if (count == 0xFFFF || directory_size == kZip64Mark || directory_at == kZip64Mark ||
      (end >= kZip64LocatorSize && std::memcmp(data + end - kZip64LocatorSize, "PK\x06\x07", 4) == 0)) {
    *error = "the archive is in ZIP64 form (for archives over 4 GiB), which is not read here";
    return -1;
  }
  if (static_cast<std::uint64_t>(directory_at) + directory_size > end) {
    *error = static_cast<std::uint64_t>(directory_at) + directory_size > size
                 ? "the archive is cut short: its central directory (" + std::to_string(directory_size) +
                       " bytes at byte " + std::to_string(directory_at) + ") runs past its end"
                 : "the central directory runs into its end record: the archive is damaged";
    return -1;
  }
  if (count > directory_size / kEntrySize) {
    *error = "the central directory is " + std::to_string(directory_size) + " bytes, too small for the " +
             std::to_string(count) + " members the end record counts: the archive is damaged";
    return -1;
  }
  entries->reserve(count);
  std::size_t at = directory_at;
  const std::size_t directory_end = static_cast<std::size_t>(directory_at) + directory_size;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + kEntrySize > directory_end || std::memcmp(data + at, "PK\x01\x02", 4) != 0) {
      *error = "central directory entry " + std::to_string(i + 1) + " of " + std::to_string(count) +
               " is missing: the archive is damaged";
      entries->clear();
      return -1;
    }
    const std::uint8_t* e = data + at;
    const std::size_t name_size = static_cast<std::size_t>(get_le16(e + kEntryNameSize));
    const std::size_t next = at + kEntrySize + name_size + static_cast<std::size_t>(get_le16(e + kEntryExtraSize)) +
                             static_cast<std::size_t>(get_le16(e + kEntryCommentSize));
    if (next > directory_end) {
      *error = "central directory entry " + std::to_string(i + 1) + " of " + std::to_string(count) +
               " runs past the directory's end: the archive is damaged";
      entries->clear();
      return -1;
    }
    ZipEntry entry;
    entry.member.name.assign(reinterpret_cast<const char*>(e + kEntrySize), name_size);
    entry.member.size = le32(e + kEntrySize32);
    entry.method = get_le16(e + kEntryMethod);
    entry.crc = le32(e + kEntryCrc);
    entry.packed_size = le32(e + kEntryPackedSize);
    entry.member.why_not = member_reason(data, size, e, &entry);
    entry.member.readable = entry.member.why_not.empty();
    entries->push_back(std::move(entry));
    at = next;
  }
  return 0;
}

// ---- gzip ----------------------------------------------------------------------------
//
// A gzip file is a 10-byte header, optional fields the flags announce, the deflated data,
// and an 8-byte trailer. Header: 1F 8B (2), method (1, 8 = deflate), flags (1), time (4),
// extra flags (1), system (1). Then, in this order, when their flag is set: an extra field
// (bit 2: a 2-byte length and that many bytes), the file name (bit 3: bytes up to a NUL),
// a comment (bit 4: up to a NUL), a header CRC (bit 1: 2 bytes). Bits 5 to 7 are
// reserved. Trailer: the CRC-32 (4) and the uncompressed size modulo 2^32 (4).
constexpr std::size_t kGzipHeaderSize = 10;
constexpr std::size_t kGzipTrailerSize = 8;
constexpr int kGzipHeaderCrc = 0x02;
constexpr int kGzipExtra = 0x04;
constexpr int kGzipName = 0x08;
constexpr int kGzipComment = 0x10;
constexpr int kGzipReserved = 0xE0;

struct GzipMember {
  ArchiveMember member;
  std::size_t data_at = 0;
};

// The name of a gzip file's member that stores none: the archive's own, without ".gz".
std::string gzip_default_name(const std::string& archive_name) {
  std::string leaf = leaf_of_path(archive_name);
  std::string lower = leaf;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (lower.size() > 3 && lower.ends_with(".gz")) {
    leaf.resize(leaf.size() - 3);
  } else if (lower.size() > 4 && lower.ends_with(".tgz")) {
    leaf.replace(leaf.size() - 3, 3, "tar");
  }
  return leaf.empty() ? "image" : leaf;
}

int read_gzip(const std::uint8_t* data, std::size_t size, const std::string& archive_name, GzipMember* gz,
              std::string* error) {
  if (size < kGzipHeaderSize + kGzipTrailerSize) {
    *error = "the archive is cut short: " + std::to_string(size) + " bytes, too few for a gzip header and trailer";
    return -1;
  }
  if (data[2] != 8) {
    *error = "the gzip file is compressed with method " + std::to_string(data[2]) + ", which is not read here";
    return -1;
  }
  const int flags = data[3];
  if ((flags & kGzipReserved) != 0) {
    *error = "the gzip header sets reserved flags: the file is damaged";
    return -1;
  }
  const std::size_t data_limit = size - kGzipTrailerSize;
  const char* cut = "the archive is cut short: its gzip header runs past its end";
  std::size_t at = kGzipHeaderSize;
  if ((flags & kGzipExtra) != 0) {
    if (at + 2 > data_limit) {
      *error = cut;
      return -1;
    }
    at += 2 + static_cast<std::size_t>(get_le16(data + at));
  }
  std::string stored_name;
  for (const int field : {kGzipName, kGzipComment}) {
    if ((flags & field) == 0) continue;
    const std::uint8_t* from = data + std::min(at, data_limit);
    const std::uint8_t* nul = std::find(from, data + data_limit, 0);
    if (at > data_limit || nul == data + data_limit) {
      *error = cut;
      return -1;
    }
    if (field == kGzipName)
      stored_name.assign(reinterpret_cast<const char*>(from), static_cast<std::size_t>(nul - from));
    at = static_cast<std::size_t>(nul - data) + 1;
  }
  if ((flags & kGzipHeaderCrc) != 0) at += 2;
  if (at > data_limit) {
    *error = cut;
    return -1;
  }
  gz->data_at = at;
  gz->member.name = stored_name.empty() ? gzip_default_name(archive_name) : stored_name;
  gz->member.size = le32(data + size - 4);
  gz->member.why_not = unsafe_reason(gz->member.name);
  gz->member.readable = gz->member.why_not.empty();
  return 0;
}

// ---- what a member's data must come to ----------------------------------------------

// The message for an inflation that failed, `cut_short` saying whether the input ending
// early means the archive is cut short (gzip) or damaged (zip, whose data has a size).
std::string inflate_failure(ArchiveInflated result, std::uint64_t declared, const std::string& why, bool cut_short) {
  switch (result) {
    case ArchiveInflated::kPastDeclared:
      return "the data inflates past the " + std::to_string(declared) +
             " bytes declared for it (a damaged archive, or one made to exhaust memory)";
    case ArchiveInflated::kInputEnded:
      return cut_short ? "the archive is cut short: the compressed data stops before its end"
                       : "the compressed data stops before its end: the archive is damaged";
    case ArchiveInflated::kDamaged:
      return "the compressed data is damaged (" + why + ")";
    case ArchiveInflated::kNoMemory:
      return "not enough memory to extract it";
    case ArchiveInflated::kDone:
      break;
  }
  return "";
}

std::string crc_failure(std::uint32_t got, std::uint32_t recorded) {
  return "the data is damaged: its CRC-32 is " + hex32(got) + ", the archive records " + hex32(recorded);
}

std::string too_large(std::uint64_t declared, std::size_t limit) {
  return "the member is " + std::to_string(declared) + " bytes, more than the " + std::to_string(limit) +
         " read here: too large to be a floppy-disk image";
}

// Where the data of the zip member `e` lies, as archive_locate says it.
int locate_zip_entry(const ZipEntry& e, std::size_t limit, ArchiveData* where, std::string* error) {
  if (!e.member.readable) {
    *error = e.member.why_not;
    return -1;
  }
  if (e.member.size > limit) {
    *error = too_large(e.member.size, limit);
    return -1;
  }
  where->method = e.method;
  where->offset = e.data_at;
  where->length = static_cast<std::size_t>(e.packed_size);
  where->size = e.member.size;
  where->crc = e.crc;
  return 0;
}

// Where the data of a gzip file's member lies, as archive_locate says it.
int locate_gzip_member(const std::uint8_t* data, std::size_t size, const GzipMember& gz, std::size_t limit,
                       ArchiveData* where, std::string* error) {
  if (!gz.member.readable) {
    *error = gz.member.why_not;
    return -1;
  }
  // The size in the last four bytes is the one the data must not exceed. In a file cut
  // short those bytes are deflated data, any number: the messages say it may be that.
  if (gz.member.size > limit) {
    *error = "the gzip trailer declares " + std::to_string(gz.member.size) + " bytes, more than the " +
             std::to_string(limit) + " read here: the file is too large to be a floppy-disk image, or cut short";
    return -1;
  }
  // The deflate stream ends where its trailer starts, which for one stream is eight
  // bytes before the end of the file.
  where->gzip = true;
  where->method = 8;
  where->offset = gz.data_at;
  where->length = size - kGzipTrailerSize - gz.data_at;
  where->size = gz.member.size;
  where->crc = le32(data + size - kGzipTrailerSize);
  return 0;
}

// ---- inflating -----------------------------------------------------------------------

#ifdef PARLE_ARCHIVE_ZLIB

// Raw deflate data from `src` (at most `src_size` bytes) into `out`, which grows with the
// data produced and never past `declared` bytes: one byte more refuses the data. On
// kDone, *consumed is the bytes of `src` the deflate stream took; on kDamaged, *why is
// zlib's word for it.
ArchiveInflated inflate_raw(const std::uint8_t* src, std::size_t src_size, std::uint64_t declared,
                            std::vector<std::uint8_t>* out, std::size_t* consumed, std::string* why) {
  out->clear();
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return ArchiveInflated::kNoMemory;
  constexpr std::size_t kChunk = std::size_t{1} << 30;  // avail_in and avail_out are 32 bits
  std::size_t fed = 0;
  std::size_t produced = 0;
  std::uint8_t spare = 0;  // the byte after the declared size
  ArchiveInflated result = ArchiveInflated::kDone;
  for (;;) {
    if (z.avail_in == 0 && fed < src_size) {
      const std::size_t n = std::min(kChunk, src_size - fed);
      z.next_in = src + fed;
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    const bool at_declared = produced == declared;
    if (!at_declared && produced == out->size()) {
      const std::size_t grown = static_cast<std::size_t>(
          std::min<std::uint64_t>(declared, std::max<std::uint64_t>(std::uint64_t{256} << 10, 2 * produced)));
      try {
        out->resize(grown);
      } catch (const std::bad_alloc&) {
        result = ArchiveInflated::kNoMemory;
        break;
      }
    }
    const std::size_t room = at_declared ? 1 : std::min(kChunk, out->size() - produced);
    z.next_out = at_declared ? &spare : out->data() + produced;
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = room - z.avail_out;
    if (at_declared && made > 0) {
      result = ArchiveInflated::kPastDeclared;
      break;
    }
    produced += made;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR) {  // no progress: the input is used up
      result = ArchiveInflated::kInputEnded;
    } else if (rc == Z_MEM_ERROR) {
      result = ArchiveInflated::kNoMemory;
    } else {
      result = ArchiveInflated::kDamaged;
      *why = z.msg != nullptr ? z.msg : "error " + std::to_string(rc);
    }
    break;
  }
  *consumed = fed - z.avail_in;
  inflateEnd(&z);
  out->resize(result == ArchiveInflated::kDone ? produced : 0);
  if (result != ArchiveInflated::kDone) out->shrink_to_fit();
  return result;
}

// The member's data as `where` locates it, unpacked into `out` by zlib: the one reader
// of this build. 0, or -1 with `error` set and `out` empty.
int unpack(const std::uint8_t* data, std::size_t size, const ArchiveData& where, std::vector<std::uint8_t>* out,
           std::string* error) {
  const std::uint8_t* from = data + where.offset;
  ArchiveInflated result = ArchiveInflated::kDone;
  std::string why;
  if (where.method == 0) {
    try {
      out->assign(from, from + where.length);
    } catch (const std::bad_alloc&) {
      result = ArchiveInflated::kNoMemory;
    }
  } else {
    std::size_t consumed = 0;
    result = inflate_raw(from, where.length, where.size, out, &consumed, &why);
    // A gzip stream that ends before the file's last eight bytes has its trailer
    // elsewhere, and something after it: read here alone, zlib telling where it ends.
    if (result == ArchiveInflated::kDone && where.gzip && consumed != where.length) {
      const std::size_t trailer = where.offset + consumed;
      if (le32(data + trailer + 4) != static_cast<std::uint32_t>(out->size())) {
        *error = "the data inflates to another size than the gzip trailer records: the file is damaged";
      } else if (has_bytes(data, size, trailer + kGzipTrailerSize, "\x1F\x8B", 2)) {
        *error = "the gzip file holds several streams one after another, which is not read here";
      } else {
        *error = "bytes that do not belong to the gzip stream follow it: the file is damaged";
      }
      out->clear();
      return -1;
    }
  }
  if (archive_check(where, result, why, out->data(), out->size(), error) != 0) {
    out->clear();
    return -1;
  }
  return 0;
}

#endif  // PARLE_ARCHIVE_ZLIB

// Whether `data` is an archive this build reads; if not, the error that says so.
bool readable_kind(const std::uint8_t* data, std::size_t size, ArchiveKind* kind, std::string* error) {
  std::string name;
  *kind = archive_kind(data, size, &name);
  switch (*kind) {
    case ArchiveKind::kNone:
      *error = "not a zip or gzip archive";
      return false;
    case ArchiveKind::kOther:
      *error = std::string(name == "LZH" || name == "xz" ? "this is an " : "this is a ") + name +
               " archive; extract the image from it first";
      return false;
    case ArchiveKind::kZip:
    case ArchiveKind::kGzip:
      return true;
  }
  return false;
}

}  // namespace

int archive_list(const std::uint8_t* data, std::size_t size, const std::string& archive_name,
                 std::vector<ArchiveMember>* members, std::string* error) {
  members->clear();
  ArchiveKind kind = ArchiveKind::kNone;
  if (!readable_kind(data, size, &kind, error)) return -1;
  if (kind == ArchiveKind::kGzip) {
    GzipMember gz;
    if (read_gzip(data, size, archive_name, &gz, error) != 0) return -1;
    members->push_back(std::move(gz.member));
    return 0;
  }
  std::vector<ZipEntry> entries;
  if (read_zip(data, size, &entries, error) != 0) return -1;
  members->reserve(entries.size());
  for (ZipEntry& e : entries) members->push_back(std::move(e.member));
  return 0;
}

int archive_locate(const std::uint8_t* data, std::size_t size, std::size_t index, std::size_t limit, ArchiveData* where,
                   std::string* error) {
  *where = ArchiveData{};
  ArchiveKind kind = ArchiveKind::kNone;
  if (!readable_kind(data, size, &kind, error)) return -1;
  int r = -1;
  if (kind == ArchiveKind::kGzip) {
    GzipMember gz;
    if (read_gzip(data, size, "", &gz, error) != 0) return -1;
    if (index != 0) {
      *error = "there is no member " + std::to_string(index + 1) + ": a gzip file holds one";
      return -1;
    }
    r = locate_gzip_member(data, size, gz, limit, where, error);
  } else {
    std::vector<ZipEntry> entries;
    if (read_zip(data, size, &entries, error) != 0) return -1;
    if (index >= entries.size()) {
      *error =
          "there is no member " + std::to_string(index + 1) + ": the archive holds " + std::to_string(entries.size());
      return -1;
    }
    r = locate_zip_entry(entries[index], limit, where, error);
  }
  if (r != 0) *where = ArchiveData{};
  return r;
}

int archive_locate_each(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<ArchiveData>* where,
                        std::vector<std::string>* refused, std::string* error) {
  where->clear();
  refused->clear();
  ArchiveKind kind = ArchiveKind::kNone;
  if (!readable_kind(data, size, &kind, error)) return -1;
  const auto add = [&](auto&& locate) {
    ArchiveData& w = where->emplace_back();
    std::string& why = refused->emplace_back();
    if (locate(&w, &why) != 0) w = ArchiveData{};
  };
  if (kind == ArchiveKind::kGzip) {
    GzipMember gz;
    if (read_gzip(data, size, "", &gz, error) != 0) return -1;
    add([&](ArchiveData* w, std::string* why) { return locate_gzip_member(data, size, gz, limit, w, why); });
    return 0;
  }
  std::vector<ZipEntry> entries;
  if (read_zip(data, size, &entries, error) != 0) return -1;
  where->reserve(entries.size());
  refused->reserve(entries.size());
  for (const ZipEntry& e : entries) {
    add([&](ArchiveData* w, std::string* why) { return locate_zip_entry(e, limit, w, why); });
  }
  return 0;
}

int archive_check(const ArchiveData& where, ArchiveInflated result, const std::string& why, const std::uint8_t* bytes,
                  std::size_t size, std::string* error) {
  if (result == ArchiveInflated::kDone && size > where.size) result = ArchiveInflated::kPastDeclared;
  if (result == ArchiveInflated::kPastDeclared && where.gzip) {
    *error = "the data inflates past the " + std::to_string(where.size) +
             " bytes its trailer declares: the file is cut short or damaged";
    return -1;
  }
  if (result != ArchiveInflated::kDone) {
    *error = inflate_failure(result, where.size, why, where.gzip);
    return -1;
  }
  if (size != where.size) {
    *error = where.gzip ? "the data inflates to another size than the gzip trailer records: the file is damaged"
                        : "the data inflates to " + std::to_string(size) + " bytes, fewer than the " +
                              std::to_string(where.size) + " declared: the archive is damaged";
    return -1;
  }
  const std::uint32_t crc = crc32_of(bytes, size);
  if (crc != where.crc) {
    *error = crc_failure(crc, where.crc);
    return -1;
  }
  return 0;
}

int archive_extract(const std::uint8_t* data, std::size_t size, std::size_t index, std::size_t limit,
                    std::vector<std::uint8_t>* out, std::string* error) {
  out->clear();
  ArchiveData where;
  if (archive_locate(data, size, index, limit, &where, error) != 0) return -1;
#ifdef PARLE_ARCHIVE_ZLIB
  return unpack(data, size, where, out, error);
#else
  *error = std::string("this is a ") + (where.gzip ? "gzip" : "zip") +
           " archive, which this build does not unpack; unpack the image from the archive first";
  return -1;
#endif
}
