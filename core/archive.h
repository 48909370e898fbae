// Archives users keep their images in: zip and gzip read in memory, the other common kinds
// recognised so that the user can be told what to do with them.
//
// Everything works on bytes already in memory; no temporary file is written, nothing is
// printed. A failure is a value: 0, or -1 with a one-line `error` that names neither the
// archive nor the member (the caller puts those in front).
//
// What is read:
// - zip: members stored (method 0) or deflated (method 8), found through the central
//   directory, whose sizes are trusted (a member written with a data descriptor after
//   its data reads the same). Every member's CRC-32 is checked. ZIP64, split archives,
//   encryption and the other methods are recognised and refused with the reason.
// - gzip: one member (a second stream joined after the first is refused; zeros after it
//   are not), named by its stored file name or, without one, by the archive's own name
//   without ".gz". Its size is the one the trailer declares (modulo 4 GiB).
// - LZH, 7z, RAR, bzip2, xz: recognised by their first bytes, not read.
//
// Member names are labels, never paths: the caller shows a name and may derive an output
// name from its last component (archive_member_leaf), and nothing else. A name that could
// lead anywhere outside a folder it were unpacked into (absolute, a drive letter, a ".."
// step, a backslash, a colon, a NUL or another control character) is listed as unsafe
// and is not extracted; so is a folder.
//
// Memory: a member is extracted only up to the caller's limit and up to its declared
// size; the output grows with the data actually inflated, so a size declared far above
// the real one takes no memory for itself, and data that inflates past its declared
// size is refused as soon as it does (a zip bomb). A central directory that claims more
// members or bytes than the file holds is refused before anything is allocated for it.
//
// Extraction comes in three steps, so that a reader other than zlib can take the middle
// one: archive_locate says where a member's data lies and what it must come to, the data
// is copied or inflated, and archive_check holds the result to the declared size and the
// recorded CRC-32. archive_extract takes all three with zlib. The browser module has no
// zlib: there the page inflates with the browser's own raw-deflate reader, stopping at
// the declared size, and hands the bytes to archive_check; archive_extract refuses with
// "unpack the image from the archive first".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An archive as recognised from its first bytes.
enum class ArchiveKind {
  kNone,   // no archive this knows: perhaps an image
  kZip,    // "PK\3\4", or "PK\5\6" for an empty archive
  kGzip,   // 1F 8B
  kOther,  // LZH, 7z, RAR, bzip2, xz: recognised, not read
};

// One member as the archive lists it.
struct ArchiveMember {
  std::string name;        // as stored: bytes, not checked as UTF-8; a label, not a path
  std::uint64_t size = 0;  // uncompressed, as the archive declares it
  bool readable = false;   // archive_extract may be asked for it
  std::string why_not;     // when not readable, one line: "a folder", "encrypted", ...
};

// The kind of archive `data` starts with. With `kind_name`, that kind's name for messages
// ("zip", "gzip", "LZH", "7z", "RAR", "bzip2", "xz"), empty for kNone.
ArchiveKind archive_kind(const std::uint8_t* data, std::size_t size, std::string* kind_name);

// The members of the zip or gzip archive at `data`, in the archive's order (a gzip file
// has one). `archive_name` is the archive's file name (a path is fine), used only to name
// the member of a gzip file that stores no name. Any other kind is an error naming it:
// "this is a 7z archive; extract the image from it first".
int archive_list(const std::uint8_t* data, std::size_t size, const std::string& archive_name,
                 std::vector<ArchiveMember>* members, std::string* error);

// Extracts the member at `index` of archive_list's list into `out` (replaced; empty on
// failure). A member that is not readable is refused with its why_not; one that declares
// more than `limit` bytes is refused before its data is touched; the data must inflate
// to exactly the declared size and match the recorded CRC-32.
int archive_extract(const std::uint8_t* data, std::size_t size, std::size_t index, std::size_t limit,
                    std::vector<std::uint8_t>* out, std::string* error);

// Where a member's data lies in the archive and what it must come to.
struct ArchiveData {
  bool gzip = false;       // a gzip file's member (else a zip's)
  int method = 0;          // 0: stored, the data is the member; 8: raw deflate data
  std::size_t offset = 0;  // where the data starts in the archive
  std::size_t length = 0;  // the bytes it spans: a zip member's compressed size; for a
                           // gzip file everything up to its last eight bytes, the trailer
                           // of a file that holds one stream
  std::uint64_t size = 0;  // the size declared for the member, which its data must come to
  std::uint32_t crc = 0;   // the CRC-32 recorded for it (a gzip file's: in its trailer)
};

// How a copy or an inflation of a member's data ended.
enum class ArchiveInflated {
  kDone,          // the data ended, within the declared size
  kPastDeclared,  // it went on past the declared size, and was stopped there
  kInputEnded,    // the compressed data stopped before the deflate stream did
  kDamaged,       // the inflater refused it (why: its word for it)
  kNoMemory,      // no memory for the output
};

// Where the data of the member at `index` of archive_list's list lies. Refused as
// archive_extract refuses it before touching the data: a member not readable with its
// why_not, one that declares more than `limit` bytes as too large.
int archive_locate(const std::uint8_t* data, std::size_t size, std::size_t index, std::size_t limit, ArchiveData* where,
                   std::string* error);

// archive_locate for every member of archive_list's list, the archive read once:
// (*where)[i] for member i, and (*refused)[i] the error archive_locate gives it (empty
// when it may be unpacked). 0, or -1 with `error` as archive_list gives it.
int archive_locate_each(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<ArchiveData>* where,
                        std::vector<std::string>* refused, std::string* error);

// Whether the `size` bytes at `bytes`, what the copy or inflation of the data `where`
// locates came to (`result`, with the inflater's `why` for kDamaged), are the member:
// exactly its declared size, with its recorded CRC-32. A gzip member is taken to end at
// the start of the file's trailer: a reader that cannot say where the deflate stream
// ended must refuse bytes left after it. 0, or -1 with `error` in archive_extract's words.
int archive_check(const ArchiveData& where, ArchiveInflated result, const std::string& why, const std::uint8_t* bytes,
                  std::size_t size, std::string* error);

// The last component of a member's name: "disks/GAME.D88" gives "GAME.D88"; empty for a
// folder. For an output file name made from a readable member.
std::string archive_member_leaf(const std::string& name);
