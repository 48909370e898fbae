// MAME's floptool as the referee of the container forms: its names for the forms, the raw
// writer whose output is the plain volume of each geometry, its conversion run under a
// time limit, and the one table of forms, geometries and container options the tests put
// before it.
//
// floptool reads a container into tracks and writes them out again through a raw writer,
// which must fit the tracks it is given. For 1232 KiB that is xdf. For 720 KiB the
// PC-98 loaders (pc98_fdi, nfd, fdd, dcx) build high-density tracks whatever the
// geometry, and only pyldin writes 9 sectors of 512 bytes from those; the D88 loader
// builds the tracks its media byte names (0x10: double density), and the writer of the
// PC's 720 KiB layout, pc, writes them. (pc98 holds the same layout: floptool identify
// names pc and pc98 alike for a 737,280-byte volume and both write the same bytes; the
// volume, 9 sectors a track and media 0xF9, is the PC's format, so pc is the writer.)
// For 640 KiB only a double-density D88 has a raw writer that fits, mm1 (cpis writes the
// same bytes); pc and pc98 write 40 cylinders of it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "volume/builder.h"
#include "volume/container_writer.h"

namespace testing_support {

// Tracks t = C * 2 + H left out of DCP and DIM files, and linear sectors stored as FDD
// fill entries, in the rows that ask for them. All lie in the data area on every
// geometry, apart from one another, and the fill sectors on two tracks.
inline constexpr std::int32_t kAbsentTracks[] = {40, 101};
inline constexpr std::int32_t kFillSectors[] = {200, 201, 1100};

// Container options, one thing asked at a time.
ContainerOptions fdi_header(std::int32_t size);
ContainerOptions shuffled(bool second_disk = false);
ContainerOptions write_protected(ContainerOptions options = {});
ContainerOptions nfd_r1(bool write_protect = false);
ContainerOptions fill_sectors();
ContainerOptions absent_tracks();

// What floptool's raw output of a case is.
enum class FloptoolReading {
  kVolume,          // the volume itself
  kStoredTracks,    // floptool ignores the DCP map and the DIM flags (verified): it reads the
                    // stored tracks back to back, and the tracks after them are unreadable
  kInvertedVolume,  // the second disk of a two-disk D88 file, given to floptool alone: the
                    // volume with every byte inverted, as the builder writes that disk
};

struct FloptoolCase {
  const char* label;
  int geometry;
  ImageForm form;
  ContainerOptions options;
  FloptoolReading reading = FloptoolReading::kVolume;
  // The container referee also rewrites a file through the library in this row: one row
  // for each way a form lays out and marks its sectors, since each takes about a second.
  bool rewritten = false;
};

// gtest prints a case by its label, and CTest names the test of each case by what gtest
// prints: EveryForm/FloptoolTest.ReadsAsTheVolume/720K d88, shuffled.
inline void PrintTo(const FloptoolCase& c, std::ostream* os) { *os << c.label; }

// Every form in every geometry floptool reads, with the options that change the layout.
const std::vector<FloptoolCase>& floptool_cases();

// floptool's name of the reader of a form.
const char* floptool_reader(ImageForm form);
// The raw writer that fits what floptool reads from a file of `form` in `geometry` (see
// above); throws for a pair no writer fits.
const char* floptool_raw_writer(int geometry, ImageForm form);

// floptool and timeout are installed.
bool floptool_installed();

struct FloptoolOutput {
  std::vector<std::uint8_t> bytes;  // the file floptool wrote
  std::string failure;              // empty, or why it wrote none
};

// floptool flopconvert of the file `in`, read as `reader`, into `out`, written as
// `writer`; under a time limit of 60 seconds, since floptool can spin on input it
// dislikes. `out` is removed first.
FloptoolOutput floptool_convert(const std::string& reader, const std::string& writer, const std::string& in,
                                const std::string& out);

}  // namespace testing_support
