// The any-form load's volume layout: taken from the boot sector for volumes the real FAT
// tools format (mformat, mkfs.fat; checked against minfo, mdir and mtype), in every
// container form that can hold them; the disks of a D88 set, each loaded and rewritten on
// its own; and the files that hold no volume, or are no image at all, each refused with
// its one line. Tests that need a tool skip with the reason when it is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/le.h"
#include "common/text_sink.h"
#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "volume/builder.h"
#include "volume/container_layout.h"
#include "volume/container_map.h"
#include "volume/container_writer.h"
#include "volume/fat_layout.h"
#include "volume/file.h"
#include "volume/image.h"
#include "volume/source.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Loaded {
  int rc = -1;
  std::string lines;
  OwnedDisk owned;
  DiskImage& disk = owned.disk;
};

// The any-form load of disk `disk` of `file`, its lines kept.
void load(Loaded* l, const Bytes& file, int disk = 0) {
  ImageBlock block;
  ASSERT_TRUE(vol_copy_block(file.data(), file.size(), vol_fill_room(), &block));
  StringSink sink;
  l->rc = vol_load_block_disk(&l->disk, &block, "img", disk, &sink);
  l->lines = sink.text();
}

Bytes file_of(const Loaded& l, const char* name) {
  const std::int32_t size = vol_file_size(&l.disk, name, 1);
  if (size < 0) return {};
  Bytes data(static_cast<std::size_t>(size));
  if (vol_read_file(&l.disk, name, data.data(), size, 1) != 0) return {};
  return data;
}

Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---------------------------------------------------------------- volumes the tools make

// minfo's "key: value" lines about the boot sector, by key.
std::map<std::string, std::string> minfo_fields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

struct ToolRow {
  const char* name;
  const char* tool;  // mformat or mkfs.fat
  std::vector<std::string> args;  // "IMG" stands for the image's path
};

TEST(LayoutToolTest, VolumesOfTheFatToolsReadInEveryFormThatHoldsThem) {
  const std::string mformat = find_tool("mformat"), mkfs = find_tool("mkfs.fat"), mcopy = find_tool("mcopy"),
                    minfo = find_tool("minfo"), mtype = find_tool("mtype"), mdir = find_tool("mdir");
  if (mformat.empty() || mkfs.empty() || mcopy.empty() || minfo.empty() || mtype.empty() || mdir.empty())
    GTEST_SKIP() << "mformat, mkfs.fat, mcopy, minfo, mtype or mdir not found";
  const std::vector<ToolRow> rows = {
      {"mformat 1440K", "mformat", {"-C", "-t", "80", "-h", "2", "-s", "18", "-i", "IMG", "::"}},
      {"mkfs.fat 1440K", "mkfs.fat", {"-C", "IMG", "1440"}},
      {"mkfs.fat 1440K, one FAT copy", "mkfs.fat", {"-C", "-f", "1", "IMG", "1440"}},
      {"mkfs.fat 1200K, 448 root entries", "mkfs.fat", {"-C", "-r", "448", "IMG", "1200"}},
      {"mformat 720K, clusters of one sector", "mformat", {"-C", "-t", "80", "-h", "2", "-s", "9", "-c", "1", "-i", "IMG", "::"}},
      {"mkfs.fat 640K, clusters of two sectors", "mkfs.fat", {"-C", "-s", "2", "-g", "2/8", "IMG", "640"}},
      {"mkfs.fat 640K, its own track shape", "mkfs.fat", {"-C", "IMG", "640"}},
      {"mformat 1232K", "mformat", {"-C", "-t", "77", "-h", "2", "-s", "8", "-M", "1024", "-i", "IMG", "::"}},
      {"mkfs.fat 1232K of 1024-byte sectors, four a cluster", "mkfs.fat",
       {"-C", "-S", "1024", "-s", "4", "-g", "2/8", "-r", "192", "-M", "0xFE", "IMG", "1232"}},
      {"mkfs.fat 1232K of 512-byte sectors", "mkfs.fat", {"-C", "IMG", "1232"}},
      {"mkfs.fat 360K, a length only its boot sector names", "mkfs.fat", {"-C", "IMG", "360"}},
  };
  const Bytes data = pattern(77, 20000);
  for (const ToolRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string img = dir / "x.img", src = dir / "data.bin";
    write_file(src, data);
    std::vector<std::string> args = row.args;
    for (std::string& a : args) {
      if (a == "IMG") a = img;
    }
    const RunResult made = run_program(std::string(row.tool) == "mformat" ? mformat : mkfs, args);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_EQ(run_program(mcopy, {"-i", img, src, "::DATA.BIN"}).status, 0);
    // The referees: minfo's parameter block, mdir's listing, mtype's contents.
    const RunResult info = run_program(minfo, {"-i", img, "::"});
    ASSERT_EQ(info.status, 0) << info.err;
    std::map<std::string, std::string> f = minfo_fields(info.out);
    auto num = [&](const std::string& key) { return std::stoi(f.count(key) ? f[key] : "-1", nullptr, 0); };
    const int bps = num("sector size"), spc = num("cluster size"), reserved = num("reserved (boot) sectors"),
              fats = num("fats"), root = num("max available root directory slots"), spf = num("sectors per fat"),
              spt = num("sectors per track"), heads = num("heads");
    const int total = f.count("small size") ? num("small size") : num("big size");
    ASSERT_GT(bps, 0) << info.out;
    EXPECT_NE(run_program(mdir, {"-b", "-i", img, "::"}).out.find("DATA.BIN"), std::string::npos);
    const RunResult typed = run_program(mtype, {"-i", img, "::DATA.BIN"});
    ASSERT_EQ(Bytes(typed.out.begin(), typed.out.end()), data) << "mtype reads another file back";

    const Bytes volume = read_file(img);
    // The forms: raw sectors, then every container that holds this track shape.
    Geometry shape{};
    shape.cylinders = (total + spt * heads - 1) / (spt * heads);
    shape.heads = heads;
    shape.sectors_per_track = spt;
    shape.bytes_per_sector = bps;
    shape.total_sectors = total;
    shape.data_size = total * bps;
    int containers = 0;
    for (const ImageForm form : {ImageForm::kRaw, ImageForm::kD88, ImageForm::kFdi, ImageForm::kNfd, ImageForm::kFdd,
                                 ImageForm::kDcp, ImageForm::kDim, ImageForm::kDip}) {
      const Bytes file = form == ImageForm::kRaw ? volume : build_container(volume, shape, form);
      if (file.empty()) continue;  // this form has no such shape
      SCOPED_TRACE(vol_form_name(form));
      containers += form != ImageForm::kRaw;
      Loaded l;
      load(&l, file);
      ASSERT_EQ(l.rc, 0) << l.lines;
      EXPECT_EQ(l.lines, "");
      const DiskImage& d = l.disk;
      EXPECT_EQ(d.form, form);
      EXPECT_EQ((std::vector<int>{d.bytes_per_sector, d.sectors_per_cluster, d.fat_start, d.sectors_per_fat,
                                  d.root_entries, d.total_sectors, d.root_start, d.data_start}),
                (std::vector<int>{bps, spc, reserved, spf, root, total, reserved + fats * spf,
                                  reserved + fats * spf + (root * 32 + bps - 1) / bps}));
      // The container's own track shape; raw sectors have none but their length's.
      if (form != ImageForm::kRaw) { EXPECT_EQ(d.sectors_per_track, spt); }
      EXPECT_EQ(file_of(l, "DATA.BIN"), data);
    }
    // A 1440 KiB volume must come wrapped in a D88 at least (18 sectors a track, not 9).
    if (total == 2880) { EXPECT_GE(containers, 4); }
  }
}

// ---------------------------------------------------------------- D88 sets

// The test volumes: each with a file of its own, so a disk read for another shows.
VolumeBuilder data_volume() {
  VolumeBuilder v(kGeometry1232);
  v.add_file("FIRST.DAT", pattern(1, 5000));
  v.add_file("SECOND.DAT", pattern(2, 7000), ChainLayout::kScattered);
  return v;
}
VolumeBuilder other_volume(int geometry) {
  VolumeBuilder v(geometry);
  v.add_file("OTHER.DAT", pattern(static_cast<std::uint32_t>(10 + geometry), 3000));
  return v;
}

// The volume with SECOND.DAT overwritten by `data`, from the builder's record of its chain.
Bytes rewritten(const VolumeBuilder& v, const Bytes& data) {
  Bytes out = v.volume();
  std::size_t at = 0;
  for (int cluster : v.chain_of(1)) {
    const std::size_t n = std::min(v.cluster_bytes(), data.size() - at);
    std::memcpy(out.data() + v.cluster_offset(cluster), data.data() + at, n);
    at += n;
  }
  return out;
}

// A one-disk D88 of `volume` with the name field `name` (17 bytes at most, as written,
// zero padded) and the write-protect switch given.
Bytes d88_disk(const Bytes& volume, const Geometry& g, const std::string& name, bool protect) {
  ContainerOptions o;
  o.write_protect = protect;
  Bytes f = build_container(volume, g, ImageForm::kD88, o);
  std::fill_n(f.begin() + kD88Name, kD88NameLength, 0);
  std::copy(name.begin(), name.end(), f.begin() + kD88Name);
  return f;
}

TEST(LayoutD88SetTest, EachDiskListsLoadsAndSavesAlone) {
  const VolumeBuilder data = data_volume(), b = other_volume(kGeometry720), c = other_volume(kGeometry640);
  struct Disk {
    const VolumeBuilder* volume;
    std::string name;
    bool protect;
  };
  struct SetRow {
    const char* name;
    std::vector<Disk> disks;
    int data_disk;
  };
  const std::vector<SetRow> rows = {
      {"two disks, the data disk first", {{&data, "DATA", false}, {&b, "SYSTEM", true}}, 0},
      {"two disks, the data disk second", {{&b, "SYSTEM", false}, {&data, "DATA", true}}, 1},
      {"three disks, the data disk second", {{&b, "SYSTEM", false}, {&data, "DATA", false}, {&c, "EXTRA", false}}, 1},
      {"three disks, full-length names", {{&c, "EXTRA-DISK-NUMBER", false}, {&data, "DATA-DISK-SEVENTE", false},
                                          {&b, "SYSTEM-DISK-ONE-2", true}}, 1},
  };
  const Bytes new_second = pattern(99, 7000);
  for (const SetRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Bytes> parts;
    for (const Disk& d : row.disks) parts.push_back(d88_disk(d.volume->volume(), d.volume->geometry(), d.name, d.protect));
    const Bytes set = concat(parts);

    // The list: one entry per disk, each where its D88 begins, as long as it is.
    const std::vector<ContainerDisk> disks = container_disks(set.data(), set.size());
    ASSERT_EQ(disks.size(), row.disks.size());
    EXPECT_EQ(container_disk_count(set.data(), set.size()), static_cast<int>(row.disks.size()));
    std::int64_t offset = 0;
    for (std::size_t k = 0; k < disks.size(); ++k) {
      EXPECT_EQ(disks[k].index, static_cast<int>(k));
      EXPECT_EQ(disks[k].offset, offset);
      EXPECT_EQ(disks[k].size, static_cast<std::int64_t>(parts[k].size()));
      EXPECT_EQ(std::string(disks[k].name.begin(), disks[k].name.end()), row.disks[k].name);
      EXPECT_EQ(disks[k].write_protected, row.disks[k].protect);
      offset += static_cast<std::int64_t>(parts[k].size());
    }

    // Every disk loads as its own volume, its sectors inside the whole file.
    for (std::size_t k = 0; k < row.disks.size(); ++k) {
      SCOPED_TRACE("disk " + std::to_string(k));
      Loaded l;
      load(&l, set, static_cast<int>(k));
      ASSERT_EQ(l.rc, 0) << l.lines;
      EXPECT_EQ(l.lines, "");
      EXPECT_EQ(l.disk.form, ImageForm::kD88);
      EXPECT_EQ(l.disk.image_size, static_cast<std::int32_t>(set.size()));
      EXPECT_EQ(l.disk.total_sectors, row.disks[k].volume->geometry().total_sectors);
      EXPECT_EQ(l.disk.write_protected, row.disks[k].protect ? 1 : 0);
      const bool is_data = static_cast<int>(k) == row.data_disk;
      EXPECT_EQ(file_of(l, "SECOND.DAT"), is_data ? pattern(2, 7000) : Bytes{});
      if (!is_data) continue;
      // A rewrite changes that disk's sectors only: the file is the set with this disk
      // made again from the rewritten volume.
      ASSERT_EQ(vol_write_file(&l.disk, "SECOND.DAT", new_second.data(), 7000, 1), 0);
      std::vector<Bytes> expected = parts;
      const Disk& d = row.disks[k];
      expected[k] = d88_disk(rewritten(*d.volume, new_second), d.volume->geometry(), d.name, d.protect);
      EXPECT_TRUE(Bytes(l.disk.image, l.disk.image + l.disk.image_size) == concat(expected));
    }

    // The plain any-form load is the first disk's, as before.
    Loaded first;
    ImageBlock block;
    ASSERT_TRUE(vol_copy_block(set.data(), set.size(), vol_fill_room(), &block));
    StringSink sink;
    EXPECT_EQ(vol_load_block(&first.disk, &block, "img", kAnyForm, &sink), 0);
    EXPECT_EQ(first.disk.total_sectors, row.disks[0].volume->geometry().total_sectors);

    Loaded past;
    load(&past, set, static_cast<int>(row.disks.size()));
    EXPECT_EQ(past.rc, -1);
    EXPECT_EQ(past.lines, "unsupported image 'img': it holds " + std::to_string(row.disks.size()) +
                              " disks, so it has no disk " + std::to_string(row.disks.size() + 1) + "\n");
  }
}

TEST(LayoutD88SetTest, OneDiskFilesAndOtherForms) {
  const VolumeBuilder data = data_volume();
  struct Row {
    const char* name;
    Bytes file;
    std::string disk_name;  // of the one disk listed
  };
  const std::vector<Row> rows = {
      {"a d88 whose name fills all 17 bytes", d88_disk(data.volume(), data.geometry(), "ABCDEFGHIJKLMNOPQ", false),
       "ABCDEFGHIJKLMNOPQ"},
      {"a d88 with an empty name", d88_disk(data.volume(), data.geometry(), "", false), ""},
      {"raw sectors", data.file(ImageForm::kRaw), ""},
      {"an nfd file", data.file(ImageForm::kNfd), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<ContainerDisk> disks = container_disks(row.file.data(), row.file.size());
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].offset, 0);
    EXPECT_EQ(disks[0].size, static_cast<std::int64_t>(row.file.size()));
    EXPECT_EQ(std::string(disks[0].name.begin(), disks[0].name.end()), row.disk_name);
    Loaded l;
    load(&l, row.file);
    ASSERT_EQ(l.rc, 0) << l.lines;
    EXPECT_EQ(file_of(l, "SECOND.DAT"), pattern(2, 7000));
    Loaded second;
    load(&second, row.file, 1);
    EXPECT_EQ(second.lines, "unsupported image 'img': it holds 1 disk, so it has no disk 2\n");
  }
}

// ---------------------------------------------------------------- no volume, no image

TEST(LayoutRefusalTest, FilesWithoutAVolumeAndFilesOfNoKnownLength) {
  const std::string no_volume = "unsupported image 'img': it holds no FAT12 volume (no valid boot sector or FAT)\n";
  auto zeros = [](std::size_t n) { return Bytes(n, 0); };
  auto builder = [](int g, const std::function<void(VolumeBuilder&)>& change) {
    VolumeBuilder v(g);
    v.add_file("FIRST.DAT", pattern(1, 5000));
    change(v);
    return v.volume();
  };
  auto no_boot = [](VolumeBuilder& v) { std::fill_n(v.boot(), v.geometry().bytes_per_sector, 0); };
  auto no_boot_no_fat = [](VolumeBuilder& v) {
    std::fill_n(v.boot(), static_cast<std::size_t>(2 * v.geometry().bytes_per_sector), 0);
  };
  struct Row {
    const char* name;
    Bytes file;
    std::string lines;  // "" for a load that succeeds and reads FIRST.DAT
  };
  Bytes fat_no_bpb_1440 = zeros(1474560);  // a FAT signature at sector 1, no parameter block
  fat_no_bpb_1440[512] = 0xF0;
  fat_no_bpb_1440[513] = 0xFF;
  fat_no_bpb_1440[514] = 0xFF;
  const std::vector<Row> rows = {
      {"all zero, 1232K", zeros(1261568), no_volume},
      {"all zero, 720K", zeros(737280), no_volume},
      {"all zero, 640K", zeros(655360), no_volume},
      {"all zero, 1200K", zeros(1228800), no_volume},
      {"all zero, 1440K", zeros(1474560), no_volume},
      {"random, 1232K", pattern(5, 1261568), no_volume},
      {"random, 720K", pattern(6, 737280), no_volume},
      {"random, 1440K", pattern(7, 1474560), no_volume},
      {"all zero in a d88", build_container(zeros(1261568), kGeometries[0], ImageForm::kD88), no_volume},
      {"all zero in an fdi", build_container(zeros(737280), kGeometries[1], ImageForm::kFdi), no_volume},
      {"random with a boot sector's end mark",
       [&] {
         Bytes b = pattern(8, 655360);
         b[0x1FE] = 0x55;
         b[0x1FF] = 0xAA;
         return b;
       }(),
       no_volume},
      // A PC-98 disk with no parameter block: its shape's layout, its FAT begins FE FF FF.
      {"1232K without a parameter block", builder(kGeometry1232, no_boot), ""},
      {"720K without a parameter block", builder(kGeometry720, no_boot), ""},
      {"1232K without a parameter block or FAT", builder(kGeometry1232, no_boot_no_fat), no_volume},
      {"1440K with a FAT but no parameter block", fat_no_bpb_1440,
       "unsupported image 'img': its boot sector has no parameter block, which only a 1232, 720 or 640 KiB volume "
       "may lack, and its 80 x 2 x 18 sectors of 512 bytes are none of them\n"},
      {"a wrong field and a FAT: the field is named",
       builder(kGeometry720, [](VolumeBuilder& v) { put_le16(v.boot() + kBpbSectorsPerFat, 1); }),
       "unsupported image 'img': its boot sector says 1 sectors per FAT, too few for 715 clusters\n"},
      {"12345 bytes", pattern(9, 12345),
       "unsupported image 'img': 12345 bytes is no floppy-disk image parle reads (raw sectors of 640, 720, 1200, "
       "1232 or 1440 KiB, or FDI, DIP, D88, DIM, NFD, FDD, DCP containers)\n"},
      {"12345 zero bytes", zeros(12345),
       "unsupported image 'img': 12345 bytes is no floppy-disk image parle reads (raw sectors of 640, 720, 1200, "
       "1232 or 1440 KiB, or FDI, DIP, D88, DIM, NFD, FDD, DCP containers)\n"},
      {"a dip cut short", [&] {
         Bytes b = build_container(builder(kGeometry1232, [](VolumeBuilder&) {}), kGeometries[0], ImageForm::kDip);
         b.resize(b.size() - 1024);
         return b;
       }(),
       "unsupported image 'img': it begins as a DIP image does, but has 1260800 bytes, not 1261824\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Loaded l;
    load(&l, row.file);
    EXPECT_EQ(l.lines, row.lines);
    EXPECT_EQ(l.rc, row.lines.empty() ? 0 : -1);
    if (l.rc == 0) { EXPECT_EQ(file_of(l, "FIRST.DAT"), pattern(1, 5000)); }
    if (l.rc != 0) { EXPECT_EQ(l.disk.image, nullptr); }
  }
}

}  // namespace
