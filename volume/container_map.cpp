#include "volume/container_map.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "common/text_sink.h"
#include "common/le.h"
#include "volume/boot_sector.h"
#include "volume/container_layout.h"
#include "volume/fat_layout.h"

namespace {

using i64 = std::int64_t;

// The byte the emulators show for a sector of a track the container does not store.
constexpr std::uint8_t kAbsentTrackFill = kDimAbsentFill;
static_assert(kDimAbsentFill == kDcpAbsentFill);

// The largest size code of a real sector: 128 << 7 = 16384 bytes.
constexpr int kMaxSizeCode = 7;

// Sanity bounds on a D88 track: records in it, data bytes of one record.
constexpr int kD88MaxRecords = 128;
constexpr int kD88MaxDataLength = 16384;

// Bounds-checked view of the input. Every read goes through has() first; the accessors
// also answer 0 outside the input, so a missed check can never read past it.
class View {
 public:
  View(const std::uint8_t* data, std::size_t size) : data_(data), size_(static_cast<i64>(size)) {}
  i64 size() const { return size_; }
  bool has(i64 offset, i64 length) const {
    return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
  }
  int u8(i64 offset) const { return has(offset, 1) ? data_[offset] : 0; }
  int u16(i64 offset) const { return has(offset, 2) ? get_le16(data_ + offset) : 0; }
  i64 u32(i64 offset) const {
    return has(offset, 4) ? static_cast<i64>(static_cast<std::uint32_t>(get_le32(data_ + offset))) : 0;
  }
  bool equals(i64 offset, const void* bytes, std::size_t n) const {
    return has(offset, static_cast<i64>(n)) && std::memcmp(data_ + offset, bytes, n) == 0;
  }
  // The `length` bytes at `offset`, or none when they do not all lie in the input.
  std::span<const std::uint8_t> bytes(i64 offset, i64 length) const {
    if (!has(offset, length)) return {};
    return {data_ + offset, static_cast<std::size_t>(length)};
  }

 private:
  const std::uint8_t* data_;
  i64 size_;
};

const char* form_name(ImageForm form) { return vol_form_name(form); }

// "damaged FORM image 'NAME': DETAIL; ..." with DETAIL formatted from `format`.
[[gnu::format(PARLE_PRINTF, 4, 5)]] int damaged(TextSink* diag, ImageForm form, const char* name, const char* format, ...) {
  char detail[200];
  va_list args;
  va_start(args, format);
  // Cut silently at the buffer's end; a format error leaves the detail empty. (The
  // analyzer loses va_start when it inlines a variadic function into its callers.)
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  if (std::vsnprintf(detail, sizeof detail, format, args) < 0) detail[0] = '\0';
  va_end(args);
  sink_printf(diag, "damaged %s image '%s': %s; make the image again from the disk or a good copy\n", form_name(form), name,
             detail);
  return -1;
}

// A sector size the library does not read: its sector buffers hold kMaxSectorSize bytes.
int unsupported_sector_size(TextSink* diag, ImageForm form, const char* name, i64 bytes) {
  sink_printf(diag, "unsupported %s image '%s': its sectors of %lld bytes are larger than the %d bytes parle reads\n",
              form_name(form), name, static_cast<long long>(bytes), kMaxSectorSize);
  return -1;
}

// A container's track shape: cylinders x heads x sectors of `bytes`, its sector count in
// total_sectors (the volume's layout is filled in later, by settle_volume).
// REQUIRES: each value positive and their product's bytes within a 32-bit length.
Geometry track_shape(i64 cylinders, i64 heads, i64 sectors, i64 bytes) {
  Geometry g{};
  g.cylinders = static_cast<std::int32_t>(cylinders);
  g.heads = static_cast<std::int32_t>(heads);
  g.sectors_per_track = static_cast<std::int32_t>(sectors);
  g.bytes_per_sector = static_cast<std::int32_t>(bytes);
  g.total_sectors = static_cast<std::int32_t>(cylinders * heads * sectors);
  g.data_size = static_cast<std::int32_t>(cylinders * heads * sectors * bytes);
  return g;
}

void set_linear(ContainerMap* map, ImageForm form, const Geometry& shape, i64 data_offset) {
  map->form = form;
  map->geometry = shape;
  map->container_sectors = shape.total_sectors;
  map->data_offset = static_cast<std::int32_t>(data_offset);
  map->linear = true;
}

// Prepares the per-sector arrays of a mapped (not linear) form.
void start_mapped(ContainerMap* map, ImageForm form, const Geometry& shape) {
  const auto total = static_cast<std::size_t>(shape.total_sectors);
  map->form = form;
  map->geometry = shape;
  map->container_sectors = shape.total_sectors;
  map->linear = false;
  map->offsets.assign(total, -1);
  map->fill.assign(total, 0);
  map->states.assign(total, SectorState::kStored);
}

void finish_mapped(ContainerMap* map) {
  map->data_offset = map->offsets[0] >= 0 ? static_cast<std::int32_t>(map->offsets[0]) : 0;
}

// ---------------------------------------------------------------- track-image forms

// A form that stores whole tracks, R order, with a per-track stored flag (DIM, DCP):
// maps every sector, those of tracks not stored to the fill byte.
template <typename Stored, typename Slot>
void map_tracks(ContainerMap* map, Stored stored, Slot slot, i64 data_start) {
  const Geometry& g = map->geometry;
  const i64 track_bytes = static_cast<i64>(g.sectors_per_track) * g.bytes_per_sector;
  for (int s = 0; s < g.total_sectors; ++s) {
    const int t = s / g.sectors_per_track;
    const auto i = static_cast<std::size_t>(s);
    if (stored(t)) {
      map->offsets[i] =
          data_start + slot(t) * track_bytes + static_cast<i64>(s % g.sectors_per_track) * g.bytes_per_sector;
    } else {
      map->fill[i] = kAbsentTrackFill;
      map->states[i] = SectorState::kFill;
    }
  }
  finish_mapped(map);
}

struct TrackMedia {
  int media;
  int sectors;      // per track
  int bytes;        // per sector
  int tracks;       // of the whole media
  int alt_tracks;   // another track count some readers use (0: none)
  int half_track0;  // bytes missing from track 0 side 0 (stored at a smaller size)
  int cylinders;    // of the media (DIM: its tracks are cylinders x 2)
};

// DIM media types (X68000).
constexpr TrackMedia kDimMediaTypes[] = {
    {0x00, 8, 1024, 154, 0, 0, 77},    // 2HD
    {0x01, 9, 1024, 160, 0, 0, 80},    // 2HS
    {0x02, 15, 512, 160, 0, 0, 80},    // 2HC
    {0x03, 9, 1024, 160, 0, 0, 80},    // 2HDE
    {0x09, 18, 512, 160, 0, 0, 80},    // 2HQ
    {0x11, 26, 256, 154, 160, 0, 77},  // N88
};

// DCP/DCU media types (PC-98).
constexpr TrackMedia kDcpMediaTypes[] = {
    {0x01, 8, 1024, 154, 0, 0, 77},           // 2HD
    {0x02, 15, 512, 160, 0, 0, 80},           // 2HC
    {0x03, 18, 512, 160, 0, 0, 80},           // 2HQ
    {0x04, 8, 512, 160, 0, 0, 80},            // 2DD 640K
    {0x05, 9, 512, 160, 0, 0, 80},            // 2DD 720K
    {0x08, 9, 1024, 154, 160, 0, 77},         // 9 x 1024
    {0x11, 26, 256, 154, 160, 26 * 128, 77},  // BASIC 2HD: track 0 side 0 is 26 x 128
    {0x19, 16, 256, 160, 0, 0, 80},           // BASIC 2DD
    {0x21, 26, 256, 154, 160, 0, 77},         // 26 x 256
};

template <std::size_t N>
const TrackMedia* find_media(const TrackMedia (&table)[N], int media) {
  for (const TrackMedia& m : table) {
    if (m.media == media) return &m;
  }
  return nullptr;
}

// DIM: recognised by its signature; -1 after a message, 0 mapped.
int map_dim(const View& v, const char* name, ContainerMap* map) {
  if (!v.has(0, kDimHeaderSize)) return damaged(map->diag, ImageForm::kDim, name, "the header is cut short");
  const int media = v.u8(kDimMedia);
  const TrackMedia* m = find_media(kDimMediaTypes, media);
  if (m == nullptr) return damaged(map->diag, ImageForm::kDim, name, "media type %02X is unknown", media);
  int stored = 0;
  for (int t = 0; t < kDimTrackFlagCount; ++t) {
    const int flag = v.u8(kDimTrackFlags + t);
    if (flag > 1) return damaged(map->diag, ImageForm::kDim, name, "the flag of track %d is %02X, neither 0 nor 1", t, flag);
    stored += flag;
  }
  const i64 track_bytes = static_cast<i64>(m->sectors) * m->bytes;
  const i64 expected = kDimHeaderSize + stored * track_bytes;
  if (expected != v.size()) {
    return damaged(map->diag, ImageForm::kDim, name, "its %d stored tracks make %lld bytes, but the file has %lld", stored,
                   static_cast<long long>(expected), static_cast<long long>(v.size()));
  }
  start_mapped(map, ImageForm::kDim, track_shape(m->cylinders, 2, m->sectors, m->bytes));
  // A stored track's position counts the stored tracks before it.
  map_tracks(
      map, [&](int t) { return v.u8(kDimTrackFlags + t) == 1; },
      [&](int t) {
        i64 before = 0;
        for (int k = 0; k < t; ++k) before += v.u8(kDimTrackFlags + k);
        return before;
      },
      kDimHeaderSize);
  return 0;
}

// DCP/DCU: no signature; the 0/1 map and the exact length identify it. 1 when
// recognised and mapped, 0 when not this form, -1 after a message.
int map_dcp(const View& v, const char* name, ContainerMap* map) {
  if (!v.has(0, kDcpHeaderSize)) return 0;
  const TrackMedia* m = find_media(kDcpMediaTypes, v.u8(kDcpMedia));
  if (m == nullptr) return 0;
  int mapped = 0;
  for (int t = 0; t < kDcpTrackMapCount; ++t) {
    const int bit = v.u8(kDcpTrackMap + t);
    if (bit > 1) return 0;
    mapped += bit;
  }
  const int all_flag = v.u8(kDcpAllTracks);
  if (all_flag > 1) return 0;
  const i64 track_bytes = static_cast<i64>(m->sectors) * m->bytes;
  // The size of a file holding `tracks` tracks, track 0 among them when `with_track0`.
  auto size_of = [&](i64 tracks, bool with_track0) {
    return kDcpHeaderSize + tracks * track_bytes - (with_track0 ? m->half_track0 : 0);
  };
  bool all = false;
  i64 tracks = m->tracks;
  if (v.size() == size_of(m->tracks, true) || (m->alt_tracks != 0 && v.size() == size_of(m->alt_tracks, true))) {
    all = true;  // every track of the media, whatever the map says
    if (v.size() != size_of(m->tracks, true)) tracks = m->alt_tracks;
  } else if (all_flag == 1 || v.size() != size_of(mapped, v.u8(kDcpTrackMap) == 1)) {
    return 0;
  }
  if (m->half_track0 != 0) {
    sink_printf(map->diag,
                "unsupported dcp image '%s': media type %02X stores cylinder 0 head 0 with sectors of another size\n",
                name, static_cast<unsigned>(m->media));
    return -1;
  }
  start_mapped(map, ImageForm::kDcp, track_shape(tracks / 2, 2, m->sectors, m->bytes));
  map_tracks(
      map, [&](int t) { return all || v.u8(kDcpTrackMap + t) == 1; },
      [&](int t) {
        if (all) return static_cast<i64>(t);
        i64 before = 0;
        for (int k = 0; k < t; ++k) before += v.u8(kDcpTrackMap + k);
        return before;
      },
      kDcpHeaderSize);
  return 1;
}

// ---------------------------------------------------------------- sector-ID forms

// One sector ID record of a D88, NFD or FDD container, as found in its track.
struct IdRecord {
  int row;            // the track (C*2+H) whose table holds it
  int c, h, r, n;     // its ID
  i64 offset;         // file position of its data; -1 when not stored
  i64 length;         // data bytes stored (D88 records carry their own length)
  std::uint8_t fill;  // what a sector not stored reads as
  int status;         // BIOS status: nonzero marks a read error
  bool deleted;       // deleted-data address mark
};

// Sets the track shape from the IDs of every track, then finds every sector of it
// exactly once. -1 after a message.
//
// The shape is what most tracks say, never track 0 alone: one damaged or lost ID there
// (record 9 of a 720 KiB disk, say) must not turn the whole disk into another shape and
// drop a sector of every track without a word. The size code is the one most sectors
// carry; the sectors per track, the highest record number most tracks of that size
// reach (8 of 1024 bytes for 1232 KiB; 18, 15, 9 or 8 of 512 for 1440, 1200, 720 and 640
// KiB); the cylinders, as many as hold such records. A track that then lacks a sector is
// named by the check below.
int map_ids(const std::vector<IdRecord>& records, ImageForm form, const char* name, ContainerMap* map) {
  int size_votes[kMaxSizeCode + 2] = {};  // the last counts every code above kMaxSizeCode
  for (const IdRecord& rec : records) {
    if (rec.h > 1 || rec.row != rec.c * 2 + rec.h) continue;
    ++size_votes[rec.n > kMaxSizeCode ? kMaxSizeCode + 1 : rec.n];
  }
  int n = -1;
  for (int code = 0; code <= kMaxSizeCode + 1; ++code) {
    if (size_votes[code] > 0 && (n < 0 || size_votes[code] > size_votes[n])) n = code;
  }
  if (n < 0) return damaged(map->diag, form, name, "cylinder 0 head 0 record 1 is missing");
  if (n > kMaxSizeCode) {
    for (const IdRecord& rec : records) {
      if (rec.n > kMaxSizeCode) {
        return damaged(map->diag, form, name, "cylinder %d head %d record %d has the size code %d", rec.c, rec.h, rec.r, rec.n);
      }
    }
  }
  if ((128 << n) > kMaxSectorSize) return unsupported_sector_size(map->diag, form, name, 128 << n);
  // Track t = C * 2 + H of a one-byte C lies below 512; records are numbered 1 to 255.
  constexpr std::size_t kRows = 512;
  auto counts = [n](const IdRecord& rec) { return rec.n == n && rec.h <= 1 && rec.row == rec.c * 2 + rec.h && rec.r >= 1; };
  std::vector<int> top(kRows, 0);
  for (const IdRecord& rec : records) {
    if (counts(rec)) top[static_cast<std::size_t>(rec.row)] = std::max(top[static_cast<std::size_t>(rec.row)], rec.r);
  }
  int track_votes[256] = {};
  for (const int r : top) ++track_votes[r];
  int spt = 0;
  for (int r = 1; r < 256; ++r) {
    if (track_votes[r] > 0 && (spt == 0 || track_votes[r] >= track_votes[spt])) spt = r;
  }
  if (spt == 0) return damaged(map->diag, form, name, "cylinder 0 head 0 record 1 is missing");
  int cylinders = 0;
  for (const IdRecord& rec : records) {
    if (counts(rec) && rec.r <= spt) cylinders = std::max(cylinders, rec.c + 1);
  }
  start_mapped(map, form, track_shape(cylinders, 2, spt, 128 << n));
  const Geometry& geo = map->geometry;
  std::vector<bool> seen(static_cast<std::size_t>(geo.total_sectors), false);
  for (const IdRecord& rec : records) {
    const int t = rec.c * 2 + rec.h;
    if (rec.h > 1 || t != rec.row || rec.c >= geo.cylinders || rec.r < 1 || rec.r > geo.sectors_per_track) continue;
    const auto s = static_cast<std::size_t>(t * geo.sectors_per_track + rec.r - 1);
    if (seen[s]) return damaged(map->diag, form, name, "cylinder %d head %d record %d is stored twice", rec.c, rec.h, rec.r);
    seen[s] = true;
    if (rec.n > kMaxSizeCode) {
      return damaged(map->diag, form, name, "cylinder %d head %d record %d has the size code %d", rec.c, rec.h, rec.r, rec.n);
    }
    if ((128 << rec.n) != geo.bytes_per_sector) {
      return damaged(map->diag, form, name, "cylinder %d head %d record %d is a %d-byte sector in a volume of %d-byte sectors",
                     rec.c, rec.h, rec.r, 128 << rec.n, geo.bytes_per_sector);
    }
    if (rec.offset >= 0 && rec.length != geo.bytes_per_sector) {
      return damaged(map->diag, form, name, "cylinder %d head %d record %d stores %lld data bytes, not %d", rec.c, rec.h, rec.r,
                     static_cast<long long>(rec.length), geo.bytes_per_sector);
    }
    if (rec.status != 0) {
      return damaged(map->diag, form, name, "cylinder %d head %d record %d is marked as a read error (status %02X)", rec.c, rec.h,
                     rec.r, rec.status);
    }
    if (rec.deleted)
      return damaged(map->diag, form, name, "cylinder %d head %d record %d is marked as deleted data", rec.c, rec.h, rec.r);
    map->offsets[s] = rec.offset;
    if (rec.offset < 0) {
      map->fill[s] = rec.fill;
      map->states[s] = SectorState::kFill;
    }
  }
  for (int s = 0; s < geo.total_sectors; ++s) {
    if (!seen[static_cast<std::size_t>(s)]) {
      return damaged(map->diag, form, name, "cylinder %d head %d record %d is missing", s / (2 * spt), (s / spt) % 2, s % spt + 1);
    }
  }
  finish_mapped(map);
  return 0;
}

// A byte range of the file that one table entry claims, for the overlap checks.
struct Claim {
  i64 begin, end;
  int what;  // track or entry number, for the message
};

// The first pair of claims that overlap, or false.
bool find_overlap(std::vector<Claim> claims, Claim* a, Claim* b) {
  std::sort(claims.begin(), claims.end(), [](const Claim& x, const Claim& y) { return x.begin < y.begin; });
  for (std::size_t i = 1; i < claims.size(); ++i) {
    if (claims[i].begin < claims[i - 1].end) {
      *a = claims[i - 1];
      *b = claims[i];
      return true;
    }
  }
  return false;
}

// ---- NFD (T98-Next)

int map_nfd_r0(const View& v, const char* name, ContainerMap* map) {
  constexpr ImageForm kForm = ImageForm::kNfd;
  if (!v.has(0, kNfdR0HeaderSize)) return damaged(map->diag, kForm, name, "the header is cut short");
  const i64 header = v.u32(kNfdHeaderSize);
  if (header < kNfdR0HeaderSize)
    return damaged(map->diag, kForm, name, "its header size %lld is smaller than its sector table",
                   static_cast<long long>(header));
  if (header > v.size())
    return damaged(map->diag, kForm, name, "its header size %lld reaches past the end of the file",
                   static_cast<long long>(header));
  map->write_protected = v.u8(kNfdWriteProtect) != 0;
  std::vector<IdRecord> records;
  i64 at = header;
  for (int row = 0; row < kNfdR0Tracks; ++row) {
    for (int slot = 0; slot < kNfdR0Slots; ++slot) {
      const i64 e = kNfdR0SectorTable + (static_cast<i64>(row) * kNfdR0Slots + slot) * kNfdR0EntrySize;
      if (v.u8(e + kNfdR0Cylinder) == kNfdUnused) continue;
      const IdRecord rec{row,
                         v.u8(e + kNfdR0Cylinder),
                         v.u8(e + kNfdR0Head),
                         v.u8(e + kNfdR0Record),
                         v.u8(e + kNfdR0SizeCode),
                         at,
                         0,
                         0,
                         v.u8(e + kNfdR0Status),
                         v.u8(e + kNfdR0Ddam) != 0};
      if (rec.n > kMaxSizeCode) {
        return damaged(map->diag, kForm, name, "cylinder %d head %d record %d has the size code %d", rec.c, rec.h, rec.r, rec.n);
      }
      at += 128 << rec.n;
      records.push_back(rec);
      records.back().length = 128 << rec.n;
    }
  }
  if (at != v.size()) {
    return damaged(map->diag, kForm, name, "its header and sector data make %lld bytes, but the file has %lld",
                   static_cast<long long>(at), static_cast<long long>(v.size()));
  }
  return map_ids(records, kForm, name, map);
}

int map_nfd_r1(const View& v, const char* name, ContainerMap* map) {
  constexpr ImageForm kForm = ImageForm::kNfd;
  if (!v.has(0, kNfdR1FirstTable)) return damaged(map->diag, kForm, name, "the header is cut short");
  const i64 header = v.u32(kNfdHeaderSize);
  if (header < kNfdR1FirstTable)
    return damaged(map->diag, kForm, name, "its header size %lld is smaller than its track index", static_cast<long long>(header));
  if (header > v.size())
    return damaged(map->diag, kForm, name, "its header size %lld reaches past the end of the file",
                   static_cast<long long>(header));
  map->write_protected = v.u8(kNfdWriteProtect) != 0;

  std::vector<Claim> tables;
  for (int t = 0; t < kNfdR1Tracks; ++t) {
    const i64 table = v.u32(kNfdR1TrackTable + 4 * t);
    if (table == 0) continue;
    if (table < kNfdR1FirstTable) return damaged(map->diag, kForm, name, "the sector table of track %d overlaps the header", t);
    if (table + kNfdR1TrackIdSize > header)
      return damaged(map->diag, kForm, name, "the sector table of track %d lies past the header", t);
    const i64 entries = static_cast<i64>(v.u16(table + kNfdR1TrackSectors)) + v.u16(table + kNfdR1TrackSpecial);
    const i64 end = table + kNfdR1TrackIdSize + entries * kNfdR1EntrySize;
    if (end > header) return damaged(map->diag, kForm, name, "the sector table of track %d runs past the header", t);
    tables.push_back({table, end, t});
  }
  Claim a{}, b{};
  if (find_overlap(tables, &a, &b))
    return damaged(map->diag, kForm, name, "the sector tables of tracks %d and %d overlap", a.what, b.what);

  std::vector<IdRecord> records;
  bool retries = false;
  i64 at = header;
  for (int t = 0; t < kNfdR1Tracks; ++t) {
    const i64 table = v.u32(kNfdR1TrackTable + 4 * t);
    if (table == 0) continue;
    const int sectors = v.u16(table + kNfdR1TrackSectors);
    const int specials = v.u16(table + kNfdR1TrackSpecial);
    for (int i = 0; i < sectors; ++i) {
      const i64 e = table + kNfdR1TrackIdSize + static_cast<i64>(i) * kNfdR1EntrySize;
      const IdRecord rec{t,
                         v.u8(e + kNfdR1Cylinder),
                         v.u8(e + kNfdR1Head),
                         v.u8(e + kNfdR1Record),
                         v.u8(e + kNfdR1SizeCode),
                         at,
                         0,
                         0,
                         v.u8(e + kNfdR1Status),
                         v.u8(e + kNfdR1Ddam) != 0};
      if (rec.n > kMaxSizeCode) {
        return damaged(map->diag, kForm, name, "cylinder %d head %d record %d has the size code %d", rec.c, rec.h, rec.r, rec.n);
      }
      const int retry = v.u8(e + kNfdR1Retry);
      retries = retries || retry > 0;
      // The NP2kai layout: each sector's retry copies follow its data.
      at += (static_cast<i64>(128) << rec.n) * (1 + retry);
      records.push_back(rec);
      records.back().length = 128 << rec.n;
    }
    for (int i = 0; i < specials; ++i) {
      const i64 e = table + kNfdR1TrackIdSize + static_cast<i64>(sectors + i) * kNfdR1EntrySize;
      at += v.u32(e + kNfdR1SpLength) * (1 + v.u8(e + kNfdR1SpRetry));
    }
  }
  if (at != v.size()) {
    return damaged(map->diag, kForm, name, "its header and sector data make %lld bytes, but the file has %lld",
                   static_cast<long long>(at), static_cast<long long>(v.size()));
  }
  if (map_ids(records, kForm, name, map) < 0) return -1;
  // Readers disagree on where a sector lies once any sector has retry copies, and a
  // rewrite would leave the copies stale: such an image is only read.
  if (retries) std::fill(map->states.begin(), map->states.end(), SectorState::kReadOnly);
  return 0;
}

// ---- FDD (Virtual98)

int map_fdd(const View& v, const char* name, ContainerMap* map) {
  constexpr ImageForm kForm = ImageForm::kFdd;
  if (!v.has(0, kFddDataStart)) return damaged(map->diag, kForm, name, "the header is cut short");
  map->write_protected = v.u16(kFddWriteProtect) != 0;
  std::vector<IdRecord> records;
  std::vector<Claim> claims;
  for (int row = 0; row < kFddTracks; ++row) {
    for (int slot = 0; slot < kFddSlots; ++slot) {
      const i64 e = kFddSectorTable + (static_cast<i64>(row) * kFddSlots + slot) * kFddEntrySize;
      if (v.u8(e + kFddCylinder) == kFddUnused) continue;
      IdRecord rec{
          row, v.u8(e + kFddCylinder), v.u8(e + kFddHead), v.u8(e + kFddRecord), v.u8(e + kFddSizeCode), -1, 0, 0,
          0,   v.u8(e + kFddDdam) != 0};
      if (rec.n > kMaxSizeCode) {
        return damaged(map->diag, kForm, name, "cylinder %d head %d record %d has the size code %d", rec.c, rec.h, rec.r, rec.n);
      }
      rec.length = 128 << rec.n;
      const int fill = v.u8(e + kFddFill);
      const i64 pointer = v.u32(e + kFddPointer);
      if (fill != kFddFillStored) {
        rec.fill = static_cast<std::uint8_t>(fill);  // not stored: the sector is this byte repeated
      } else {
        if (pointer == kFddNoPointer || pointer == 0) {
          return damaged(map->diag, kForm, name, "cylinder %d head %d record %d has no data pointer", rec.c, rec.h, rec.r);
        }
        if (pointer < kFddDataStart) {
          return damaged(map->diag, kForm, name, "the data of cylinder %d head %d record %d overlaps the header", rec.c, rec.h,
                         rec.r);
        }
        if (!v.has(pointer, rec.length)) {
          return damaged(map->diag, kForm, name, "the data of cylinder %d head %d record %d lies past the end of the file", rec.c,
                         rec.h, rec.r);
        }
        rec.offset = pointer;
        claims.push_back({pointer, pointer + rec.length, static_cast<int>(records.size())});
      }
      records.push_back(rec);
    }
  }
  Claim a{}, b{};
  if (find_overlap(claims, &a, &b)) {
    const IdRecord& x = records[static_cast<std::size_t>(a.what)];
    const IdRecord& y = records[static_cast<std::size_t>(b.what)];
    return damaged(map->diag, kForm, name,
                   "the data of cylinder %d head %d record %d overlaps that of cylinder %d head %d record %d", x.c, x.h,
                   x.r, y.c, y.h, y.r);
  }
  return map_ids(records, kForm, name, map);
}

// ---- D88

// The sector count of a record, repaired when a converter wrote it big-endian.
int d88_count(const View& v, i64 record) {
  const int count = v.u16(record + kD88SecCount);
  return (count > 0xFF && (count & 0xFF) == 0) ? count >> 8 : count;
}

bool d88_media(int media) {
  return media == kD88Media2D || media == kD88Media2DD || media == kD88Media2HD || media == kD88Media1D ||
         media == kD88Media1DD;
}

// One disk of a D88 file: where its header begins and its size field.
struct D88Disk {
  i64 start;
  i64 size;
};

// The chain of disk sizes from the start of the file: each disk's size field (header
// included) leads to the next disk's header. Empty unless the chain ends exactly at the
// end of the file within kMaxContainerDisks disks.
std::vector<D88Disk> d88_chain(const View& v) {
  std::vector<D88Disk> disks;
  for (i64 at = 0; at != v.size();) {
    if (!v.has(at, kD88TrackTable) || static_cast<int>(disks.size()) == kMaxContainerDisks) return {};
    const i64 size = v.u32(at + kD88DiskSize);
    if (size < kD88OldHeaderSize || size > v.size() - at) return {};
    disks.push_back({at, size});
    at += size;
  }
  return disks;
}

// What the D88 check found: not a D88 at all, a file whose disk-size chain fits but whose
// track table does not (the reason is kept, to be printed if no other form fits), or a
// D88 disk whose track table has `tracks` entries.
struct D88Probe {
  enum { kNo, kNearMiss, kYes } verdict = kNo;
  std::string reason;
  i64 base = 0;  // file position of the disk's header
  i64 disk_size = 0;
  int tracks = 0;
};

[[gnu::format(PARLE_PRINTF, 2, 3)]] void near_miss(D88Probe* probe, const char* format, ...) {
  char detail[200];
  va_list args;
  va_start(args, format);
  // Cut silently at the buffer's end; a format error leaves the detail empty. (The
  // analyzer loses va_start when it inlines a variadic function into its callers.)
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  if (std::vsnprintf(detail, sizeof detail, format, args) < 0) detail[0] = '\0';
  va_end(args);
  probe->verdict = D88Probe::kNearMiss;
  probe->reason = detail;
}

// Checks the track table of the disk at `disk`: every offset (from the disk's own start)
// inside the disk and past its header, every track's first record sane.
D88Probe check_d88_disk(const View& v, const D88Disk& disk) {
  D88Probe probe;
  probe.base = disk.start;
  probe.disk_size = disk.size;
  const i64 base = disk.start;
  // The track table ends where the first track begins (160 entries in old files).
  int tracks = kD88TrackEntries;
  for (int t = 0; t < tracks; ++t) {
    const i64 offset = v.u32(base + kD88TrackTable + 4 * t);
    if (offset == 0 || offset == disk.size) continue;  // absent (some tools write the disk size)
    if (offset < kD88OldHeaderSize) {
      near_miss(&probe, "the offset of track %d points into the header", t);
      return probe;
    }
    if (offset > disk.size) {
      near_miss(&probe, "the offset of track %d points past the end of the disk", t);
      return probe;
    }
    tracks = std::min(tracks, static_cast<int>((offset - kD88TrackTable) / 4));
  }
  for (int t = 0; t < tracks; ++t) {
    const i64 offset = v.u32(base + kD88TrackTable + 4 * t);
    if (offset == 0 || offset == disk.size) continue;
    const i64 at = base + offset;
    const int count = d88_count(v, at);
    if (count == 0) continue;
    if (offset + kD88SecHeaderSize > disk.size || count > kD88MaxRecords || v.u8(at + kD88SecSizeCode) > kMaxSizeCode ||
        v.u16(at + kD88SecDataLength) > kD88MaxDataLength ||
        offset + kD88SecHeaderSize + v.u16(at + kD88SecDataLength) > disk.size) {
      near_miss(&probe, "the first sector record of track %d is not valid", t);
      return probe;
    }
  }
  probe.verdict = D88Probe::kYes;
  probe.tracks = tracks;
  return probe;
}

// The file as a D88: its first disk's media byte is one of the five, and the chain of
// disk sizes ends at the end of the file. The name field needs no zero byte: some tools
// fill all 17 bytes.
D88Probe probe_d88(const View& v) {
  if (!v.has(0, kD88OldHeaderSize) || !d88_media(v.u8(kD88Media))) return {};
  const std::vector<D88Disk> disks = d88_chain(v);
  if (disks.empty()) return {};
  return check_d88_disk(v, disks[0]);
}

int map_d88(const View& v, const D88Probe& probe, int disk_number, const char* name, ContainerMap* map) {
  constexpr ImageForm kForm = ImageForm::kD88;
  const i64 base = probe.base;
  const int media = v.u8(base + kD88Media);
  if (!d88_media(media)) {
    return damaged(map->diag, kForm, name, "the media byte of disk %d is %02X, which no D88 disk has", disk_number,
                   static_cast<unsigned>(media));
  }
  if (media == kD88Media1D || media == kD88Media1DD) {
    sink_printf(map->diag, "unsupported d88 image '%s': its media byte says single-sided, and parle reads two-sided disks\n",
                name);
    return -1;
  }
  map->write_protected = v.u8(base + kD88WriteProtect) != 0;
  const i64 end = base + probe.disk_size;
  std::vector<IdRecord> records;
  std::vector<Claim> claims;
  for (int t = 0; t < probe.tracks; ++t) {
    const i64 offset = v.u32(base + kD88TrackTable + 4 * t);
    if (offset == 0 || offset == probe.disk_size) continue;
    const i64 start = base + offset;
    const int count = d88_count(v, start);
    i64 at = start;
    for (int k = 0; k < count; ++k) {
      if (at + kD88SecHeaderSize > end)
        return damaged(map->diag, kForm, name, "the sector records of track %d run past the end of the disk", t);
      const i64 length = v.u16(at + kD88SecDataLength);
      if (at + kD88SecHeaderSize + length > end) {
        return damaged(map->diag, kForm, name, "the sector records of track %d run past the end of the disk", t);
      }
      const int n = v.u8(at + kD88SecSizeCode);
      records.push_back({t, v.u8(at + kD88SecCylinder), v.u8(at + kD88SecHead), v.u8(at + kD88SecRecord), n,
                         at + kD88SecHeaderSize, length, 0, v.u8(at + kD88SecStatus), v.u8(at + kD88SecDeleted) != 0});
      at += kD88SecHeaderSize + length;
    }
    if (at > start) claims.push_back({start, at, t});
  }
  Claim a{}, b{};
  if (find_overlap(claims, &a, &b))
    return damaged(map->diag, kForm, name, "the sector records of tracks %d and %d overlap", a.what, b.what);
  return map_ids(records, kForm, name, map);
}

// ---------------------------------------------------------------- linear forms

bool probe_dip(const View& v) {
  return v.size() == kDipFileSize && v.equals(kDipMagic, kDipMagicBytes, kDipMagicLength);
}

// The FDI header's fields, and whether they pass every check but the lengths.
struct FdiHeader {
  i64 header, data, bytes, sectors, heads, cylinders;
  bool plausible;
};

FdiHeader read_fdi(const View& v) {
  FdiHeader h{v.u32(kFdiDataOffset), v.u32(kFdiDataSize), v.u32(kFdiBytesPerSector), v.u32(kFdiSectorsPerTrack),
              v.u32(kFdiHeads),      v.u32(kFdiCylinders), false};
  const int type = static_cast<int>(v.u32(kFdiType) & kFdiTypeMask);
  const bool power_of_two = h.bytes >= 128 && h.bytes <= 16384 && (h.bytes & (h.bytes - 1)) == 0;
  const bool known_type = type == 0x10 || type == 0x30 || type == 0x50 || type == 0x70 || type == 0x90 ||
                          type == 0xB0 || type == 0xD0 || type == 0xF0;
  h.plausible = v.has(0, kFdiFieldsEnd) && v.u32(kFdiReserved) == 0 && h.header >= kFdiFieldsEnd && power_of_two &&
                h.heads >= 1 && h.heads <= 2 && h.cylinders >= 1 && h.cylinders <= 127 && h.sectors >= 1 &&
                h.sectors <= 255 && known_type;
  return h;
}

// FDI: 1 when the header is valid and describes the whole file, 0 when not an FDI
// header, -1 after a message (a valid header of sectors larger than the library reads).
// Any regular shape is taken: the header says cylinders, heads, sectors and their size.
int map_fdi(const View& v, const char* name, ContainerMap* map) {
  const FdiHeader h = read_fdi(v);
  if (!h.plausible || h.header > v.size()) return 0;
  const i64 data = h.bytes * h.sectors * h.heads * h.cylinders;
  if (h.data != data || v.size() != h.header + data) return 0;
  if (h.bytes > kMaxSectorSize) return unsupported_sector_size(map->diag, ImageForm::kFdi, name, h.bytes);
  set_linear(map, ImageForm::kFdi, track_shape(h.cylinders, h.heads, h.sectors, h.bytes), h.header);
  return 1;
}

// Raw sector files of a known length: cylinders x 2 heads x sectors of `bytes`.
struct RawShape {
  i64 size;
  int cylinders, sectors, bytes;
};
constexpr RawShape kRawShapes[] = {
    {0x134000, 77, 8, 1024},  // 1232 KiB, PC-98 / X68000 2HD
    {0x168000, 80, 18, 512},  // 1440 KiB, 2HD
    {0x12C000, 80, 15, 512},  // 1200 KiB, 2HC
    {0xB4000, 80, 9, 512},    // 720 KiB, 2DD
    {0xA0000, 80, 8, 512},    // 640 KiB, 2DD
};

const RawShape* raw_shape(i64 size) {
  for (const RawShape& r : kRawShapes) {
    if (r.size == size) return &r;
  }
  return nullptr;
}

// The boot sector of raw sectors at `at`, read without a container's sector size: the
// parameter block's own sector size decides how many bytes make sector 0.
BootReading raw_boot_sector(const View& v, i64 at) {
  const i64 bytes = v.u16(at + kBpbBytesPerSector);
  if (bytes < 128 || bytes > kMaxSectorSize || (bytes & (bytes - 1)) != 0 || !v.has(at, bytes)) return {};
  return read_boot_sector(v.bytes(at, bytes), 0, 0);
}

// Raw sectors from `at` to the end of the file: true when a boot sector describes
// exactly those bytes, or their length is one of kRawShapes. Raw sectors have no size
// of their own, so such a boot sector decides it; the length's shape gives the tracks
// when its sectors are that size, the parameter block's otherwise.
bool map_raw(const View& v, i64 at, ImageForm form, ContainerMap* map) {
  const i64 length = v.size() - at;
  const RawShape* row = raw_shape(length);
  const BootReading boot = raw_boot_sector(v, at);
  const Geometry& b = boot.layout;
  const bool exact =
      boot.verdict == BootVerdict::kLayout && static_cast<i64>(b.total_sectors) * b.bytes_per_sector == length;
  if (row != nullptr && (!exact || b.bytes_per_sector == row->bytes)) {
    set_linear(map, form, track_shape(row->cylinders, 2, row->sectors, row->bytes), at);
    return true;
  }
  if (!exact) return false;
  Geometry shape = track_shape(1, 1, b.total_sectors, b.bytes_per_sector);
  if (b.cylinders > 0) {
    shape.cylinders = b.cylinders;
    shape.heads = b.heads;
    shape.sectors_per_track = b.sectors_per_track;
  }
  set_linear(map, form, shape, at);
  return true;
}

// ---------------------------------------------------------------- the volume's layout

// The layout of kGeometries a container of this track shape always had, for a boot
// sector without a parameter block; null when there is none.
const Geometry* known_layout(const ContainerMap& map) {
  const Geometry& shape = map.geometry;
  for (const Geometry& g : kGeometries) {
    if (g.heads == shape.heads && g.sectors_per_track == shape.sectors_per_track &&
        g.bytes_per_sector == shape.bytes_per_sector && g.total_sectors <= map.container_sectors) {
      return &g;
    }
  }
  return nullptr;
}

// Takes the volume's layout from `layout` and keeps the container's track shape.
void adopt(ContainerMap* map, const Geometry& layout) {
  const Geometry shape = map->geometry;
  map->geometry = layout;
  map->geometry.cylinders = shape.cylinders;
  map->geometry.heads = shape.heads;
  map->geometry.sectors_per_track = shape.sectors_per_track;
  map->geometry.bytes_per_sector = shape.bytes_per_sector;
  map->geometry.data_size = layout.total_sectors * shape.bytes_per_sector;
}

// Reads the boot sector through the map and sets the volume's layout (see the header).
// 0, or -1 after a message.
int settle_volume(const View& v, const char* name, ContainerMap* map) {
  const std::int32_t bytes = map->geometry.bytes_per_sector;
  // Sector `s` of the container: its stored bytes, or its fill byte repeated; empty
  // past the container's sectors.
  auto sector = [&](i64 s) -> std::vector<std::uint8_t> {
    if (s < 0 || s >= map->container_sectors) return {};
    const auto i = static_cast<std::size_t>(s);
    const i64 at = map->linear ? map->data_offset + s * bytes : map->offsets[i];
    if (at < 0) return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), map->fill[i]);
    const std::span<const std::uint8_t> data = v.bytes(at, bytes);
    return {data.begin(), data.end()};
  };
  auto signed_fat = [&](i64 s) { return fat12_signature(sector(s)); };
  // The same at byte `at` of the volume, for a parameter block whose sector size is not
  // the container's: where its FAT would begin in sectors of the size it says.
  auto signed_fat_at = [&](i64 at) {
    const std::vector<std::uint8_t> data = sector(at / bytes);
    const auto within = static_cast<std::size_t>(at % bytes);
    return data.size() >= within + 3 && fat12_signature(std::span<const std::uint8_t>(data).subspan(within));
  };

  const BootReading boot = read_boot_sector(sector(0), bytes, map->container_sectors);
  if (boot.verdict == BootVerdict::kLayout) {
    adopt(map, boot.layout);
    return 0;
  }
  // A parameter block that contradicts itself is told only when a FAT shows that a
  // volume is there after all: random bytes are no volume with a wrong field.
  if (boot.verdict == BootVerdict::kContradiction) {
    const BootFields& f = boot.fields;
    if (signed_fat(1) || signed_fat(f.reserved_sectors) ||
        signed_fat_at(static_cast<i64>(f.reserved_sectors) * f.bytes_per_sector)) {
      sink_printf(map->diag, "unsupported image '%s': %s\n", name, boot.problem.c_str());
      return -1;
    }
  } else if (const Geometry* known = known_layout(*map)) {
    if (signed_fat(known->fat_start)) {
      adopt(map, *known);
      return 0;
    }
  } else if (signed_fat(1)) {
    const Geometry& g = map->geometry;
    sink_printf(map->diag,
                "unsupported image '%s': its boot sector has no parameter block, which only a 1232, 720 or 640 KiB "
                "volume may lack, and its %d x %d x %d sectors of %d bytes are none of them\n",
                name, g.cylinders, g.heads, g.sectors_per_track, g.bytes_per_sector);
    return -1;
  }
  sink_printf(map->diag, "unsupported image '%s': it holds no FAT12 volume (no valid boot sector or FAT)\n", name);
  return -1;
}

// ---------------------------------------------------------------- what a file is not

// The line for a file no form fits: what it seems to be, when something in it says so.
int no_form_fits(const View& v, const char* name, TextSink* diag) {
  const long long size = static_cast<long long>(v.size());
  const BootReading boot = raw_boot_sector(v, 0);
  if (boot.verdict == BootVerdict::kLayout) {
    const Geometry& b = boot.layout;
    sink_printf(diag,
                "unsupported image '%s': its boot sector describes %d sectors of %d bytes (%lld bytes), but the file "
                "has %lld\n",
                name, b.total_sectors, b.bytes_per_sector,
                static_cast<long long>(b.total_sectors) * b.bytes_per_sector, size);
    return -1;
  }
  if (v.equals(kDipMagic, kDipMagicBytes, kDipMagicLength)) {
    sink_printf(diag, "unsupported image '%s': it begins as a DIP image does, but has %lld bytes, not %d\n", name, size,
                kDipFileSize);
    return -1;
  }
  const FdiHeader h = read_fdi(v);
  if (h.plausible) {
    sink_printf(diag,
                "unsupported image '%s': its FDI header describes %lld x %lld x %lld sectors of %lld bytes behind "
                "%lld header bytes (%lld bytes), but the file has %lld\n",
                name, static_cast<long long>(h.cylinders), static_cast<long long>(h.heads),
                static_cast<long long>(h.sectors), static_cast<long long>(h.bytes), static_cast<long long>(h.header),
                static_cast<long long>(h.header) + static_cast<long long>(h.bytes) * h.sectors * h.heads * h.cylinders, size);
    return -1;
  }
  // A D88 header: a known media byte, and the first track right after a header of
  // either length. Its disk sizes are added up as far as they go.
  const i64 first_track = v.u32(kD88TrackTable);
  if (v.has(0, kD88OldHeaderSize) && d88_media(v.u8(kD88Media)) &&
      (first_track == kD88HeaderSize || first_track == kD88OldHeaderSize)) {
    i64 at = 0;
    for (int k = 0; k < kMaxContainerDisks && v.has(at, kD88TrackTable) && at < v.size(); ++k) {
      const i64 disk = v.u32(at + kD88DiskSize);
      if (disk < kD88OldHeaderSize) break;
      at += disk;
    }
    sink_printf(diag,
                "unsupported image '%s': it begins as a D88 image does, but its disk sizes come to %lld bytes, not "
                "the file's %lld\n",
                name, static_cast<long long>(at), size);
    return -1;
  }
  sink_printf(diag,
              "unsupported image '%s': %lld bytes is no floppy-disk image parle reads (raw sectors of 640, 720, 1200, "
              "1232 or 1440 KiB, or FDI, DIP, D88, DIM, NFD, FDD, DCP containers)\n",
              name, size);
  return -1;
}

// Recognises the container form and maps disk `disk`'s sectors; 0, or -1 after a message.
int map_form(const View& v, const char* name, int disk, ContainerMap* map) {
  TextSink* diag = map->diag;
  const bool signed_form = v.equals(kNfdSignature, kNfdSignatureR0, kNfdSignatureLength) ||
                           v.equals(kNfdSignature, kNfdSignatureR1, kNfdSignatureLength) ||
                           v.equals(kFddVersion, kFddVersionText, kFddSignatureLength) ||
                           v.equals(kDimSignature, kDimSignatureText, kDimSignatureLength);
  const D88Probe d88 = signed_form ? D88Probe{} : probe_d88(v);
  if (disk > 0) {
    const std::vector<D88Disk> disks = d88.verdict == D88Probe::kYes ? d88_chain(v) : std::vector<D88Disk>{};
    const auto count = static_cast<int>(std::max<std::size_t>(disks.size(), 1));
    if (disk >= count) {
      sink_printf(diag, "unsupported image '%s': it holds %d disk%s, so it has no disk %d\n", name, count,
                  count == 1 ? "" : "s", disk + 1);
      return -1;
    }
    const D88Probe probe = check_d88_disk(v, disks[static_cast<std::size_t>(disk)]);
    if (probe.verdict != D88Probe::kYes)
      return damaged(diag, ImageForm::kD88, name, "disk %d: %s", disk + 1, probe.reason.c_str());
    map->form = ImageForm::kD88;
    return map_d88(v, probe, disk + 1, name, map);
  }

  if (v.equals(kNfdSignature, kNfdSignatureR0, kNfdSignatureLength)) return map_nfd_r0(v, name, map);
  if (v.equals(kNfdSignature, kNfdSignatureR1, kNfdSignatureLength)) return map_nfd_r1(v, name, map);
  if (v.equals(kFddVersion, kFddVersionText, kFddSignatureLength)) return map_fdd(v, name, map);
  if (v.equals(kDimSignature, kDimSignatureText, kDimSignatureLength)) return map_dim(v, name, map);
  if (d88.verdict == D88Probe::kYes) return map_d88(v, d88, 1, name, map);
  if (probe_dip(v)) {
    set_linear(map, ImageForm::kDip, track_shape(77, 2, 8, 1024), kDipHeaderSize);
    return 0;
  }
  int r = map_fdi(v, name, map);
  if (r == 0) r = map_dcp(v, name, map);
  if (r == 0 && map_raw(v, 0, ImageForm::kRaw, map)) r = 1;
  if (r != 0) return r < 0 ? -1 : 0;
  // An FDI-sized file whose header is no FDI header: sectors behind 4096 unknown bytes.
  if (v.size() > kFdiHeaderOffset && raw_shape(v.size() - kFdiHeaderOffset) != nullptr &&
      map_raw(v, kFdiHeaderOffset, ImageForm::kFdi, map)) {
    map->legacy_header = true;
    return 0;
  }
  if (d88.verdict == D88Probe::kNearMiss) return damaged(diag, ImageForm::kD88, name, "%s", d88.reason.c_str());
  return no_form_fits(v, name, diag);
}

}  // namespace

int container_map(const std::uint8_t* data, std::size_t size, const char* name, TextSink* diag, ContainerMap* map,
                  int disk) {
  *map = ContainerMap{};
  map->diag = diag;
  const View v(data, size);
  if (map_form(v, name, disk, map) < 0) return -1;
  return settle_volume(v, name, map);
}

std::vector<ContainerDisk> container_disks(const std::uint8_t* data, std::size_t size) {
  const View v(data, size);
  const bool signed_form = v.equals(kNfdSignature, kNfdSignatureR0, kNfdSignatureLength) ||
                           v.equals(kNfdSignature, kNfdSignatureR1, kNfdSignatureLength) ||
                           v.equals(kFddVersion, kFddVersionText, kFddSignatureLength) ||
                           v.equals(kDimSignature, kDimSignatureText, kDimSignatureLength);
  std::vector<ContainerDisk> out;
  if (!signed_form && probe_d88(v).verdict == D88Probe::kYes) {
    const std::vector<D88Disk> chain = d88_chain(v);
    for (std::size_t k = 0; k < chain.size(); ++k) {
      ContainerDisk d;
      d.index = static_cast<int>(k);
      d.offset = chain[k].start;
      d.size = chain[k].size;
      for (i64 i = 0; i < kD88NameLength && v.u8(chain[k].start + kD88Name + i) != 0; ++i)
        d.name.push_back(static_cast<std::uint8_t>(v.u8(chain[k].start + kD88Name + i)));
      d.write_protected = v.u8(chain[k].start + kD88WriteProtect) != 0;
      out.push_back(std::move(d));
    }
    return out;
  }
  ContainerDisk whole;
  whole.size = static_cast<std::int64_t>(size);
  out.push_back(std::move(whole));
  return out;
}

int container_disk_count(const std::uint8_t* data, std::size_t size) {
  return static_cast<int>(container_disks(data, size).size());
}
