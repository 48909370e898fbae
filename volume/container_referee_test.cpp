// The container layer against MAME's floptool: an image of each form is rewritten through
// vol_open_any, vol_write_file and vol_save, and floptool's raw conversion of the saved
// file must equal the raw volume with the same rewrite, byte for byte. The saved file
// must differ from the original in exactly as many bytes as the two raw volumes do: the
// rewritten sectors' data, and nothing of the container around it.
//
// The cases are the rows of the floptool case table (tests/support/floptool_cases.h)
// marked for a rewrite, among those floptool reads as the volume itself. Where floptool
// reads a form differently from the emulators (tracks a DIM or DCP file leaves out) or
// cannot produce the geometry (640 KiB from its high-density loaders), the reader's own
// tests cover the form. Each case is a test of its own; they skip themselves when
// floptool is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/floptool_cases.h"
#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "volume/builder.h"
#include "volume/file.h"
#include "volume/image.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The rows a file is rewritten in.
std::vector<FloptoolCase> rewritten_cases() {
  std::vector<FloptoolCase> cases;
  for (const FloptoolCase& c : floptool_cases()) {
    if (c.rewritten && c.reading == FloptoolReading::kVolume) cases.push_back(c);
  }
  return cases;
}

class ContainerRefereeTest : public ::testing::TestWithParam<FloptoolCase> {
 protected:
  void SetUp() override {
    if (!floptool_installed()) GTEST_SKIP() << "floptool (mame-tools) or timeout not installed";
  }
  // floptool's conversion of `in` to the raw writer's form; empty when it fails.
  Bytes convert(const FloptoolCase& c, const std::string& in, const std::string& out) {
    const FloptoolOutput r =
        floptool_convert(floptool_reader(c.form), floptool_raw_writer(c.geometry, c.form), in, out);
    EXPECT_EQ(r.failure, "");
    return r.bytes;
  }
};

TEST_P(ContainerRefereeTest, RewrittenImageConvertsToTheRewrittenVolume) {
  const FloptoolCase& c = GetParam();
  TempDir dir;
  VolumeBuilder v(c.geometry);
  v.add_file("FIRST.DAT", pattern(1, 3000));
  const int slot = v.add_file("SECOND.DAT", pattern(2, 9000), ChainLayout::kScattered);
  v.add_file("THIRD.DAT", pattern(3, 4000));
  const Bytes original = v.file(c.form, c.options);
  ASSERT_FALSE(original.empty());
  write_file(dir / "in", original);
  // The referee reads the unchanged image as the builder's volume to begin with.
  ASSERT_TRUE(convert(c, dir / "in", dir / "raw") == v.volume());

  const Bytes data = pattern(4, 9000);
  DiskImage d;
  ASSERT_EQ(capture_stdout([&] { ASSERT_EQ(vol_open_any(&d, (dir / "in").c_str()), 0); }), "");
  EXPECT_EQ(d.form, c.form);
  EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(vol_write_file(&d, "SECOND.DAT", data.data(), 9000, 1), 0); }), "");
  ASSERT_EQ(vol_save(&d, (dir / "out").c_str()), 0);
  vol_free(&d, 0);

  // The same rewrite on the raw volume, cluster by cluster from the builder's record.
  Bytes expected = v.volume();
  std::size_t at = 0;
  for (int cluster : v.chain_of(slot)) {
    const std::size_t n = std::min(v.cluster_bytes(), data.size() - at);
    std::memcpy(expected.data() + v.cluster_offset(cluster), data.data() + at, n);
    at += n;
  }
  const Bytes saved = read_file(dir / "out");
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_TRUE(convert(c, dir / "out", dir / "raw") == expected);
  std::size_t file_changes = 0, volume_changes = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) file_changes += saved[i] != original[i];
  for (std::size_t i = 0; i < expected.size(); ++i) volume_changes += expected[i] != v.volume()[i];
  EXPECT_GT(volume_changes, 8000u);
  EXPECT_EQ(file_changes, volume_changes);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ContainerRefereeTest, ::testing::ValuesIn(rewritten_cases()));

}  // namespace
