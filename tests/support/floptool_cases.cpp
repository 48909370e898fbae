/*
 * Feeds the floptool cross-checks, with floptool as the referee of the container forms. Small
 * builders each set one ContainerOptions field, and write_protected can wrap another builder's
 * result. The cached case table combines geometry, form, options, the expected reading and the
 * rewrite flag. A test passes floptool_reader(form) and floptool_raw_writer(geometry, form) to
 * floptool_convert, which runs floptool under timeout and returns the file written or a failure
 * text. floptool_installed must hold before any conversion is tried.
 */
#include "tests/support/floptool_cases.h"

#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/process.h"

namespace testing_support {

// Only the FDI header size is set; the table uses 32, 256 and 8192.
ContainerOptions fdi_header(std::int32_t size) {
  ContainerOptions o;
  o.fdi_header_size = size;
  return o;
}

// Sets the D88 shuffle flag. With second_disk, a second disk is stored in the same file as well.
ContainerOptions shuffled(bool second_disk) {
  ContainerOptions o;
  o.d88_shuffle = true;
  o.d88_second_disk = second_disk;
  return o;
}

// Takes its argument by value and adds only the flag, so it composes:
// write_protected(shuffled(true)) keeps both the shuffle and the second disk.
ContainerOptions write_protected(ContainerOptions options) {
  options.write_protect = true;
  return options;
}

// Starts from write_protected() with no argument, so the result is only the protect flag, when
// asked, plus the r1 flag.
ContainerOptions nfd_r1(bool write_protect) {
  ContainerOptions o = write_protect ? write_protected() : ContainerOptions{};
  o.nfd_r1 = true;
  return o;
}

// Copies the header's sector list into the options' vector; the case rows share these same
// numbers.
ContainerOptions fill_sectors() {
  ContainerOptions o;
  o.fill_sectors.assign(std::begin(kFillSectors), std::end(kFillSectors));
  return o;
}

// Copies the header's track list, t = C * 2 + H, into the options' vector.
ContainerOptions absent_tracks() {
  ContainerOptions o;
  o.absent_tracks.assign(std::begin(kAbsentTracks), std::end(kAbsentTracks));
  return o;
}

// The table is built on the first call and kept, so the returned reference stays valid for the
// whole run. A row that leaves out the last two fields gets kVolume and no rewrite: "1232K fdi,
// 32-byte header" is compared as the volume but never rewritten.
const std::vector<FloptoolCase>& floptool_cases() {
  using R = FloptoolReading;
  // Names the sixth field in the rows; it is only ever true.
  constexpr bool kRewritten = true;
  static const std::vector<FloptoolCase> cases = {
      {"1232K raw", kGeometry1232, ImageForm::kRaw, {}, R::kVolume, kRewritten},
      {"1232K fdi", kGeometry1232, ImageForm::kFdi, {}, R::kVolume, kRewritten},
      {"1232K fdi, 32-byte header", kGeometry1232, ImageForm::kFdi, fdi_header(32)},
      {"1232K fdi, 256-byte header (the DIP size)", kGeometry1232, ImageForm::kFdi, fdi_header(256), R::kVolume,
       kRewritten},
      {"1232K fdi, 8192-byte header", kGeometry1232, ImageForm::kFdi, fdi_header(8192), R::kVolume, kRewritten},
      {"1232K dip", kGeometry1232, ImageForm::kDip, {}, R::kVolume, kRewritten},
      {"1232K d88", kGeometry1232, ImageForm::kD88, {}, R::kVolume, kRewritten},
      {"1232K d88, shuffled", kGeometry1232, ImageForm::kD88, shuffled()},
      {"1232K d88, write protected", kGeometry1232, ImageForm::kD88, write_protected()},
      {"1232K d88, two disks: the first", kGeometry1232, ImageForm::kD88, shuffled(true)},
      {"1232K d88, two disks: the second", kGeometry1232, ImageForm::kD88, shuffled(true), R::kInvertedVolume},
      {"1232K d88, two disks, write protected: the first", kGeometry1232, ImageForm::kD88,
       write_protected(shuffled(true)), R::kVolume, kRewritten},
      {"1232K dim", kGeometry1232, ImageForm::kDim, {}, R::kVolume, kRewritten},
      {"1232K dim, absent tracks", kGeometry1232, ImageForm::kDim, absent_tracks(), R::kStoredTracks},
      {"1232K nfd r0", kGeometry1232, ImageForm::kNfd, {}, R::kVolume, kRewritten},
      {"1232K nfd r0, write protected", kGeometry1232, ImageForm::kNfd, write_protected(), R::kVolume, kRewritten},
      {"1232K nfd r1", kGeometry1232, ImageForm::kNfd, nfd_r1(), R::kVolume, kRewritten},
      {"1232K nfd r1, write protected", kGeometry1232, ImageForm::kNfd, nfd_r1(true)},
      {"1232K fdd", kGeometry1232, ImageForm::kFdd, {}, R::kVolume, kRewritten},
      {"1232K fdd, fill sectors", kGeometry1232, ImageForm::kFdd, fill_sectors(), R::kVolume, kRewritten},
      {"1232K fdd, write protected", kGeometry1232, ImageForm::kFdd, write_protected()},
      {"1232K dcp", kGeometry1232, ImageForm::kDcp, {}, R::kVolume, kRewritten},
      {"1232K dcp, absent tracks", kGeometry1232, ImageForm::kDcp, absent_tracks(), R::kStoredTracks},

      {"720K fdi", kGeometry720, ImageForm::kFdi, {}, R::kVolume, kRewritten},
      {"720K fdi, 256-byte header", kGeometry720, ImageForm::kFdi, fdi_header(256)},
      {"720K d88", kGeometry720, ImageForm::kD88, {}, R::kVolume, kRewritten},
      {"720K d88, shuffled", kGeometry720, ImageForm::kD88, shuffled()},
      {"720K d88, write protected", kGeometry720, ImageForm::kD88, write_protected()},
      {"720K d88, two disks: the first", kGeometry720, ImageForm::kD88, shuffled(true)},
      {"720K d88, two disks: the second", kGeometry720, ImageForm::kD88, shuffled(true), R::kInvertedVolume},
      {"720K d88, two disks, write protected: the first", kGeometry720, ImageForm::kD88,
       write_protected(shuffled(true)), R::kVolume, kRewritten},
      {"720K nfd r0", kGeometry720, ImageForm::kNfd, {}, R::kVolume, kRewritten},
      {"720K nfd r1", kGeometry720, ImageForm::kNfd, nfd_r1(), R::kVolume, kRewritten},
      {"720K fdd", kGeometry720, ImageForm::kFdd, {}, R::kVolume, kRewritten},
      {"720K fdd, fill sectors", kGeometry720, ImageForm::kFdd, fill_sectors()},
      {"720K dcp", kGeometry720, ImageForm::kDcp, {}, R::kVolume, kRewritten},
      {"720K dcp, absent tracks", kGeometry720, ImageForm::kDcp, absent_tracks(), R::kStoredTracks},

      {"640K d88", kGeometry640, ImageForm::kD88, {}, R::kVolume, kRewritten},
      {"640K d88, shuffled", kGeometry640, ImageForm::kD88, shuffled()},
      {"640K d88, two disks: the first", kGeometry640, ImageForm::kD88, shuffled(true)},
      {"640K d88, two disks: the second", kGeometry640, ImageForm::kD88, shuffled(true), R::kInvertedVolume},
      {"640K d88, two disks, write protected: the first", kGeometry640, ImageForm::kD88,
       write_protected(shuffled(true)), R::kVolume, kRewritten},
  };
  return cases;
}

// A linear search over the eight forms. The raw form is read as "xdf" and DCP as "dcx". Any other
// form throws, and the message shows the enum's numeric value.
const char* floptool_reader(ImageForm form) {
  struct Reader {
    ImageForm form;
    const char* name;
  };
  static constexpr Reader kReaders[] = {
      {ImageForm::kRaw, "xdf"}, {ImageForm::kFdi, "pc98_fdi"}, {ImageForm::kDip, "dip"}, {ImageForm::kD88, "d88"},
      {ImageForm::kDim, "dim"}, {ImageForm::kNfd, "nfd"},      {ImageForm::kFdd, "fdd"}, {ImageForm::kDcp, "dcx"},
  };
  for (const Reader& r : kReaders) {
    if (r.form == form) return r.name;
  }
  throw std::invalid_argument("no floptool reader for form " + std::to_string(static_cast<int>(form)));
}

// 1232 KiB takes xdf for every form. 720 KiB takes pc for D88 and pyldin for any other form. 640
// KiB has a writer only for D88, mm1. Every other pair throws: (kGeometry640, kFdi), for example,
// or an unknown geometry.
const char* floptool_raw_writer(int geometry, ImageForm form) {
  if (geometry == kGeometry1232) return "xdf";
  if (geometry == kGeometry720) return form == ImageForm::kD88 ? "pc" : "pyldin";
  if (geometry == kGeometry640 && form == ImageForm::kD88) return "mm1";
  throw std::invalid_argument("no floptool raw writer fits geometry " + std::to_string(geometry) + ", form " +
                              std::to_string(static_cast<int>(form)));
}

// Both tools must be found, since each conversion runs floptool through timeout.
bool floptool_installed() { return !find_tool("floptool").empty() && !find_tool("timeout").empty(); }

FloptoolOutput floptool_convert(const std::string& reader, const std::string& writer, const std::string& in,
                                const std::string& out) {
  // Removing `out` first keeps a file from an earlier run from passing the existence check below.
  std::remove(out.c_str());
  // The 60-second limit is given to timeout. The status seen is timeout's, which reflects
  // floptool's own unless the limit killed it.
  const RunResult r =
      run_program(find_tool("timeout"), {"60", find_tool("floptool"), "flopconvert", reader, writer, in, out});
  // A zero status without an output file still counts as failure. The failure text carries the
  // status and both output streams.
  if (r.status != 0 || !file_exists(out)) {
    return {{}, "floptool status " + std::to_string(r.status) + ": " + r.out + r.err};
  }
  // On success, the bytes floptool wrote and an empty failure string.
  return {read_file(out), ""};
}

}  // namespace testing_support
