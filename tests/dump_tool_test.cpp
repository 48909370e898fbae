// Whole-program runs of the dump tools: exact standard output and exit status, and an
// input image that never changes. Expected dump text comes from the small reference
// renderer below, written for the tests alone, never from the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sample/sample_disk.h"
#include "tests/support/process.h"
#include "tests/support/sample_workspace.h"
#include "tests/support/tlk_file.h"
#include "tools/settings.h"
#include "volume/builder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Reference renderer ------------------------------------------------------------
// Deliberately plain: the whole text is built in a string with snprintf, straight from
// the description of the format, and assumes a well-formed file.

std::string hex_escape(unsigned c) {
  // Four characters and a terminator for any c up to 0xFF, so eight bytes always fit: 0xFE prints
  // as \xFE.
  char s[8];
  std::snprintf(s, sizeof s, "\\x%02X", c);
  return s;
}

// Renders every record in header order as a bracketed block, decoding each byte with its record's
// key; with `offsets` each line starts with the file offset of its first byte, otherwise with two
// tabs.
std::string reference_file(const Bytes& f, bool offsets) {
  std::string out;
  // A 16-bit little-endian field of the header, written out independently of the library.
  const auto field = [&f](unsigned at) { return static_cast<unsigned>(f[at]) | static_cast<unsigned>(f[at + 1]) << 8; };
  // The header holds n, then n + 1 offsets; record i runs from offset i up to offset i + 1, so the
  // last entry is the end of the last record.
  const unsigned n = field(0);
  for (unsigned i = 0; i < n; ++i) {
    const unsigned start = field(2 + 2 * i);
    const unsigned end = field(4 + 2 * i);
    // Record 0 uses 0x3B; the key wraps at 256, so record 196 gets 0xFF and record 197 gets 0x00.
    const unsigned key = (0x3B + i) % 256;
    char head[32];
    // %2u pads the index to two columns: record 5 gives "\t[ 5] = {".
    std::snprintf(head, sizeof head, "\t[%2u] = {\n", i);
    out += head;
    // Declared per record, so a pair or a control code cut off at a record's end never carries
    // into the next record.
    bool new_line = true, trail = false;
    int params = 0;
    for (unsigned p = start; p < end; ++p) {
      if (new_line) {
        char prefix[16];
        // Eight upper-case hex digits of the byte's file offset: a line starting at byte 418 reads
        // "000001A2:\t".
        std::snprintf(prefix, sizeof prefix, "%08X:\t", p);
        out += offsets ? std::string(prefix) : std::string("\t\t");
        new_line = false;
      }
      const unsigned c = f[p] ^ key;
      // The trail byte is checked first and copied raw whatever its value, so a trail of 0x00 or
      // '\\' neither ends the line nor is escaped.
      if (trail) {
        out += static_cast<char>(c);
        trail = false;
      } else if (params > 0) {
        out += hex_escape(c);
        --params;
      } else if (c == '\\') {
        out += "\\\\";
      } else if (c >= 0x20 && c <= 0x7E) {
        out += static_cast<char>(c);
      } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
        out += static_cast<char>(c);
        trail = true;
      } else {
        out += hex_escape(c);
        if (c == 0x05 || c == 0x06) params = 1;
        if (c == 0xFE) params = 2;
        // 0x00 ends the line after its escape; when a record ends in 0x00 the closing brace
        // follows an empty line.
        if (c == 0x00) {
          out += "\n";
          new_line = true;
        }
      }
    }
    out += "\n\t}\n\n";
  }
  return out;
}

// ---- Conversation files for test images ----------------------------------------------

// Text-like records from a seed: letters, Shift-JIS pairs, line ends, codes with
// parameters, and now and then any byte value at all.
Bytes plain_record(std::uint32_t seed, int length) {
  // Each seed fixes the whole record, so the expected text is the same on every run; the
  // multiplier spreads neighbouring seeds apart before the generator starts.
  Bytes r;
  std::uint32_t x = seed * 2654435761u + 12345u;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    // A 15-bit value, 0 to 32767, taken from the upper half of the state.
    return (x >> 16) & 0x7FFF;
  };
  // The length is checked only before each group, so a record can end up to two bytes longer than
  // asked: length 1 followed by an FE group gives three bytes.
  while (static_cast<int>(r.size()) < length) {
    // Kinds 0 to 3 (four in ten) are letters, 4 a pair, 5 a line end, 6 and 7 codes, 8 and 9 any
    // byte.
    const unsigned kind = next() % 10;
    if (kind < 4) {
      // 'A' plus 0 to 57 reaches 'z', so the backslash the renderer must double turns up too.
      r.push_back(static_cast<std::uint8_t>('A' + next() % 58));  // letters, [\]^_` among them
    } else if (kind == 4) {
      r.push_back(static_cast<std::uint8_t>(0x82 + next() % 2));
      // Trails from 0x40 to 0xFB, 0x7F included.
      r.push_back(static_cast<std::uint8_t>(0x40 + next() % 0xBC));
    } else if (kind == 5) {
      r.push_back(0x00);
    } else if (kind == 6) {
      r.push_back(static_cast<std::uint8_t>(next() % 2 ? 0x05 : 0x06));
      r.push_back(static_cast<std::uint8_t>(next() % 256));
    } else if (kind == 7) {
      r.push_back(0xFE);
      r.push_back(static_cast<std::uint8_t>(next() % 256));
      r.push_back(static_cast<std::uint8_t>(next() % 256));
    } else {
      // A random byte may be a lead byte or a code, so it can pair with, or take as a parameter,
      // the first byte of the next group; the renderer's order of checks decides which.
      r.push_back(static_cast<std::uint8_t>(next() % 256));
    }
  }
  return r;
}

// Record lengths step through length to length + 6, and each record's seed is seed * 1000 + i, so
// records differ within a file and across the four files.
Bytes sample_tlk(std::uint32_t seed, int records, int length) {
  std::vector<Bytes> plain;
  for (int i = 0; i < records; ++i) plain.push_back(plain_record(seed * 1000 + static_cast<std::uint32_t>(i), length + i % 7));
  return tlk_file(plain);
}

// The order in which the tools print the files; TlkSet, image_with, files_in and the expected
// dumps all index by it.
const char* const kNames[] = {"CASTLE.TLK", "DWELLING.TLK", "KEEP.TLK", "TOWNE.TLK"};

struct TlkSet {
  Bytes files[4];
  // Three records of at least 900 bytes make DWELLING.TLK the multi-cluster file; 210 records take
  // KEEP.TLK's keys past the wrap at record 197; TOWNE.TLK is the smallest case.
  TlkSet() {
    files[0] = sample_tlk(1, 12, 40);
    files[1] = sample_tlk(2, 3, 900);  // three clusters on every geometry
    files[2] = sample_tlk(3, 210, 5);  // the key wraps past 0xFF
    files[3] = sample_tlk(4, 1, 1);
  }
};

std::string heading_and_text(int index, const Bytes& file, bool offsets) {
  return std::string(kNames[index]) + ":\n" + reference_file(file, offsets);
}

// ---- Running the tools -------------------------------------------------------------

struct ToolText {
  // `fdi` picks the image form the workspace writes; the line fields are the usage lines that
  // differ between the two tools.
  const char* program;
  bool fdi;
  const char* default_image;
  const char* line1;
  const char* line5;
  const char* line6;
};

// Must stay in the order of kDumpTools, which CommandLine compares entry by entry.
const ToolText kTools[] = {
    {"parledump-fdi", true, "K7_Wealdmor.fdi", "usage: parledump-fdi [options] [DISK-IMG]\n",
     "supported disk image format is *.fdi only\n", "read Wealdmoor disk image from 'K7_Wealdmor.fdi' if not specified\n"},
    {"parledump-xdf", false, "k7-wealdmoor.xdf", "usage: parledump-xdf [options] [DISK-IMG]\n",
     "supported disk image format is *.xdf only\n", "read Wealdmoor disk image from 'k7-wealdmoor.xdf' if not specified\n"},
};

// The exact --help text; lines two to four are the same for both tools.
std::string usage(const ToolText& t) {
  return std::string(t.line1) +
         "option: --print-offset      print file offset\n"
         "        --help              print usage\n"
         "\n" +
         t.line5 + t.line6;
}

// A working folder holding one image under the tool's default name.
Workspace workspace(const ToolText& tool, const Bytes& image) { return Workspace(tool.default_image, image); }
// Writes the image in the form the tool reads: FDI for the FDI tool, raw for the XDF tool.
Workspace workspace(const ToolText& tool, const VolumeBuilder& img) {
  return workspace(tool, img.file(tool.fdi ? ImageForm::kFdi : ImageForm::kRaw));
}

// A run of the dump tool in `ws`, which must leave the folder as it was.
RunResult dump(const Workspace& ws, const ToolText& tool, const std::vector<std::string>& args) {
  RunResult r = ws.run(tool.program, args);
  // A non-fatal check, so the run's result is still returned and compared.
  EXPECT_EQ(list_dir(ws.dir.path()), std::vector<std::string>{ws.image_name}) << "a dump creates no file";
  return r;
}

// An image holding the four files, the second one scattered over the disk.
VolumeBuilder image_with(const TlkSet& set, int geometry = kGeometry1232) {
  // Only DWELLING.TLK is scattered, so following a non-contiguous chain is tested on each
  // geometry.
  VolumeBuilder img(geometry);
  for (int i = 0; i < 4; ++i) {
    img.add_file(kNames[i], set.files[i], i == 1 ? ChainLayout::kScattered : ChainLayout::kContiguous);
  }
  return img;
}

// The full output of a successful run: each file's name line and its rendered records, in kNames
// order.
std::string whole_dump(const TlkSet& set, bool offsets) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += heading_and_text(i, set.files[i], offsets);
  return s;
}

TEST(DumpToolTest, DumpsAllFourFilesOnEveryGeometry) {
  const TlkSet set;
  for (const ToolText& tool : kTools) {
    // All three geometries, so cluster sizes and FAT layouts other than the default are covered.
    for (const int g : {kGeometry1232, kGeometry720, kGeometry640}) {
      Workspace ws = workspace(tool, image_with(set, g));
      RunResult r = dump(ws, tool, {});
      EXPECT_EQ(r.out, whole_dump(set, false)) << tool.program << " geometry " << g;
      EXPECT_EQ(r.status, 0) << tool.program << " geometry " << g;
    }
  }
}

TEST(DumpToolTest, CommandLine) {
  const TlkSet set;
  for (const ToolText& tool : kTools) {
    Workspace ws = workspace(tool, image_with(set));
    const std::string path = tool.default_image;
    const std::string plain = whole_dump(set, false);
    const std::string offsets = whole_dump(set, true);
    struct Case {
      const char* name;
      std::vector<std::string> args;
      std::string out;
      int status;
    };
    // Without a path the default image is opened, so "--print-offset twice" still dumps; --help
    // exits 1 even after a valid path; a second path is refused, and reported, before a later
    // --help is seen; option names are case-sensitive and echoed literally, printf signs included;
    // an empty argument counts as a path.
    const Case cases[] = {
        {"path given", {path}, plain, 0},
        {"--print-offset before the path", {"--print-offset", path}, offsets, 0},
        {"--print-offset after the path", {path, "--print-offset"}, offsets, 0},
        {"--print-offset twice", {"--print-offset", "--print-offset"}, offsets, 0},
        {"--help", {"--help"}, usage(tool), 1},
        {"--help after a valid path", {path, "--help"}, usage(tool), 1},
        {"second path before --help", {"x.img", "y.img", "--help"}, "unneeded parameter 'y.img'\n\n", 1},
        {"-h", {"-h"}, "unknown option '-h'\n", 1},
        {"--Print-Offset", {"--Print-Offset"}, "unknown option '--Print-Offset'\n", 1},
        {"lone dash", {"-"}, "unknown option '-'\n", 1},
        {"percent signs", {"-%s%n"}, "unknown option '-%s%n'\n", 1},
        {"empty argument is the path", {""}, "open error ''\nERROR: read disk image ''\n", 1},
        {"missing image", {"none.img"}, "open error 'none.img'\nERROR: read disk image 'none.img'\n", 1},
    };
    // Every case runs in the same workspace, and dump checks that none leaves a file behind.
    for (const Case& c : cases) {
      RunResult r = dump(ws, tool, c.args);
      EXPECT_EQ(r.out, c.out) << tool.program << " row: " << c.name;
      EXPECT_EQ(r.status, c.status) << tool.program << " row: " << c.name;
    }
  }
  // The settings table the programs are built from says the same.
  for (std::size_t i = 0; i < std::size(kTools); ++i) {
    EXPECT_STREQ(kDumpTools[i]->program, kTools[i].program);
    EXPECT_STREQ(kDumpTools[i]->default_image, kTools[i].default_image);
  }
}

TEST(DumpToolTest, ImageOfTheOtherFormIsRefused) {
  const TlkSet set;
  const ToolText& fdi = kTools[0];
  const ToolText& xdf = kTools[1];
  {
    // The error names the file the tool opened, which here is the XDF tool's default name.
    Workspace ws = workspace(xdf, image_with(set).file(ImageForm::kFdi));  // an FDI image under the XDF tool's name
    RunResult r = dump(ws, xdf, {});
    EXPECT_EQ(r.out, "unsupported image 'k7-wealdmoor.xdf'\nERROR: read disk image 'k7-wealdmoor.xdf'\n");
    EXPECT_EQ(r.status, 1);
  }
  {
    // A raw image under the FDI tool's default name is refused the same way.
    Workspace ws = workspace(fdi, image_with(set).file(ImageForm::kRaw));
    RunResult r = dump(ws, fdi, {});
    EXPECT_EQ(r.out, "unsupported image 'K7_Wealdmor.fdi'\nERROR: read disk image 'K7_Wealdmor.fdi'\n");
    EXPECT_EQ(r.status, 1);
  }
}

// ---- Damaged images ----------------------------------------------------------------

struct DamageCase {
  // `build` makes the damaged image from the shared set; `expected` gets the set and the image
  // path, since the output holds the files dumped before the bad one and messages naming the path.
  const char* name;
  VolumeBuilder (*build)(const TlkSet&);
  std::string (*expected)(const TlkSet&, const std::string& path);
};

void set_size_field(VolumeBuilder& img, int slot, std::uint32_t size) {
  // Bytes 28 to 31 of a FAT directory entry hold the file size, little-endian: 0x80000010 is
  // written as 10 00 00 80.
  std::uint8_t* e = img.dir_entry(slot);
  for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// Builds an image whose file `index` is replaced by `data` (all others good).
VolumeBuilder image_replacing(const TlkSet& set, int index, const Bytes& data) {
  VolumeBuilder img(kGeometry1232);
  // add_file gets no layout argument here, unlike in image_with.
  for (int i = 0; i < 4; ++i) img.add_file(kNames[i], i == index ? data : set.files[i]);
  return img;
}

// The text of the files before the bad one, which the tool still prints in full.
std::string first_files(const TlkSet& set, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += heading_and_text(i, set.files[i], false);
  return s;
}

// One record running to one byte before the end.
Bytes big_file(int size) { return tlk_file({Bytes(static_cast<std::size_t>(size) - 7, 'a')}); }

const DamageCase kDamage[] = {
    {"KEEP.TLK missing",
     [](const TlkSet& set) {
       VolumeBuilder img(kGeometry1232);
       // KEEP.TLK, index 2, is left out, so the tool dumps the first two files and fails at the
       // third.
       for (int i : {0, 1, 3}) img.add_file(kNames[i], set.files[i]);
       return img;
     },
     [](const TlkSet& set, const std::string& path) {
       // The path is the image file followed by the missing name, as in
       // 'k7-wealdmoor.xdf/KEEP.TLK'.
       return first_files(set, 2) + "KEEP.TLK:\ncan't find 'KEEP.TLK'\nERROR: read disk image '" + path + "/KEEP.TLK'\n";
     }},
    {"size field with its top bit set",
     [](const TlkSet& set) {
       VolumeBuilder img = image_with(set);
       // Slot 0 is CASTLE.TLK's entry, so the tool fails before printing any record.
       set_size_field(img, 0, 0x80000010u);
       return img;
     },
     [](const TlkSet&, const std::string& path) {
       return "CASTLE.TLK:\nERROR: read disk image '" + path + "/CASTLE.TLK'\n";
     }},
    {"empty file", [](const TlkSet& set) { return image_replacing(set, 0, {}); },
     [](const TlkSet&, const std::string&) { return std::string("CASTLE.TLK:\nERROR: file size: 0\n"); }},
    {"file of 6 bytes",
     [](const TlkSet& set) {
       // Count 1 and both offsets 6: the file stops right at its header, and the size bound
       // rejects it.
       return image_replacing(set, 1, {1, 0, 6, 0, 6, 0});
     },
     [](const TlkSet& set, const std::string&) {
       return first_files(set, 1) + "DWELLING.TLK:\nERROR: file size: 6\n";
     }},
    // With npc count 0 the header check would say "npc count: 0": the size bound comes first.
    {"file of 6 bytes with npc count 0",
     [](const TlkSet& set) {
       return image_replacing(set, 1, {0, 0, 6, 0, 6, 0});
     },
     [](const TlkSet& set, const std::string&) {
       return first_files(set, 1) + "DWELLING.TLK:\nERROR: file size: 6\n";
     }},
    {"file of 7 bytes goes on to the header checks",
     [](const TlkSet& set) {
       // One byte past the six-byte case, the file is still refused with its size.
       return image_replacing(set, 1, {1, 0, 6, 0, 7, 0, 0});
     },
     [](const TlkSet& set, const std::string&) {
       return first_files(set, 1) + "DWELLING.TLK:\nERROR: file size: 7\n";
     }},
    {"npc count 0", [](const TlkSet& set) { return image_replacing(set, 2, Bytes(20, 0)); },
     [](const TlkSet& set, const std::string&) { return first_files(set, 2) + "KEEP.TLK:\nERROR: npc count: 0\n"; }},
    {"file larger than the buffer", [](const TlkSet& set) { return image_replacing(set, 3, big_file(65537)); },
     [](const TlkSet& set, const std::string&) {
       // One byte over the 65536-byte buffer; LowerCaseNamesAndTheLargestFile shows exactly 65536
       // is accepted.
       return first_files(set, 3) + "TOWNE.TLK:\nERROR: file size: 65537\n";
     }},
    {"chain shorter than the file",
     [](const TlkSet& set) {
       VolumeBuilder img = image_with(set);
       // The directory size still asks for all of DWELLING.TLK, so reading meets the end mark
       // where a further cluster is needed.
       img.set_fat(img.chain_of(1).front(), 0xFFF);  // the chain ends after one of three
       return img;
     },
     [](const TlkSet& set, const std::string& path) {
       return first_files(set, 1) + "DWELLING.TLK:\nillegal cluster 0xFFF\nERROR: read disk image '" + path +
              "/DWELLING.TLK'\n";
     }},
};

TEST(DumpToolTest, DamagedImages) {
  const TlkSet set;
  // The chain case needs DWELLING.TLK to span more than one cluster; three records of at least 900
  // bytes exceed this bound.
  ASSERT_GT(set.files[1].size(), 2048u);
  for (const ToolText& tool : kTools) {
    for (const DamageCase& c : kDamage) {
      Workspace ws = workspace(tool, c.build(set));
      RunResult r = dump(ws, tool, {});
      // Each tool opens its default image, so that name is the path in the messages.
      EXPECT_EQ(r.out, c.expected(set, tool.default_image)) << tool.program << " row: " << c.name;
      EXPECT_EQ(r.status, 1) << tool.program << " row: " << c.name;
    }
  }
}

TEST(DumpToolTest, LowerCaseNamesAndTheLargestFile) {
  TlkSet set;
  set.files[3] = big_file(65536);  // as large as the buffer: still accepted
  const ToolText& tool = kTools[1];
  VolumeBuilder img(kGeometry1232);
  const char* const lower[] = {"castle.tlk", "Dwelling.Tlk", "keep.tlk", "towne.tlk"};
  // Mixed and lower case in the directory names; the tool still finds each file and dumps it under
  // its upper-case name.
  for (int i = 0; i < 4; ++i) img.add_file(lower[i], set.files[i]);
  Workspace ws = workspace(tool, img);
  RunResult r = dump(ws, tool, {"--print-offset"});
  EXPECT_EQ(r.out, whole_dump(set, true));
  EXPECT_EQ(r.status, 0);
}

// ---- The sample disk ---------------------------------------------------------------

#ifndef PARLE_SAMPLE_DIR
#error "PARLE_SAMPLE_DIR must name the directory of the generated sample disk"
#endif

// The four conversation files as they lie in `bytes`, an image laid out like `layout`:
// read along the cluster chains the layout recorded, without the volume library.
std::vector<Bytes> files_in(const VolumeBuilder& layout, const Bytes& bytes,
                            const std::vector<sample::SampleFile>& files) {
  std::vector<Bytes> out;
  const std::size_t cluster_bytes = layout.cluster_bytes();
  // The bytes in front of the volume: the FDI header in that form, zero for the raw one.
  const std::size_t header = bytes.size() - layout.volume().size();  // FDI header, or none
  for (const char* name : kNames) {
    int slot = 0;
    while (std::string(reinterpret_cast<const char*>(layout.dir_entry(slot)), 11) != builder_dir_name(name)) ++slot;
    std::size_t size = 0;
    for (const sample::SampleFile& f : files) {
      if (f.name == name) size = f.data.size();
    }
    Bytes data;
    // Sizes come from the generator, so the last cluster is cut short: a 2700-byte file with
    // 1024-byte clusters takes 1024, 1024 and 652 bytes.
    for (const int cluster : layout.chain_of(slot)) {
      const std::size_t at = header + layout.cluster_offset(cluster);
      const std::size_t n = std::min(size - data.size(), cluster_bytes);
      data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(data);
  }
  return out;
}

std::string whole_dump(const std::vector<Bytes>& files, bool offsets) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += heading_and_text(i, files[static_cast<std::size_t>(i)], offsets);
  return s;
}

TEST(DumpToolTest, SampleDiskAndItsPatchedForms) {
  const std::vector<sample::SampleFile> files = sample::sample_files();
  for (const ToolText& tool : kTools) {
    // Built from the same files as the generated images, so its chains and offsets match them.
    const VolumeBuilder layout = sample::sample_volume(files);
    const Bytes disk = read_file(std::string(PARLE_SAMPLE_DIR) + "/" + tool.default_image);
    ASSERT_EQ(disk, layout.file(tool.fdi ? ImageForm::kFdi : ImageForm::kRaw))
        << "the generated sample disk is the one described";

    // The sample as generated: the files are those of the generator.
    std::vector<Bytes> plain;
    for (const char* name : kNames) {
      for (const sample::SampleFile& f : files) {
        if (f.name == name) plain.push_back(f.data);
      }
    }
    // Reads the image without the tools, so a wrong dump cannot hide behind a wrong image.
    ASSERT_EQ(files_in(layout, disk, files), plain);
    Workspace ws = workspace(tool, disk);
    for (const bool offsets : {false, true}) {
      RunResult r = dump(ws, tool, offsets ? std::vector<std::string>{"--print-offset"} : std::vector<std::string>{});
      EXPECT_EQ(r.out, whole_dump(plain, offsets)) << tool.program << " offsets " << offsets;
      EXPECT_EQ(r.status, 0) << tool.program;
    }

    // Each revision's patched sample, as the patch tool of the same form writes it.
    const std::string form = tool.fdi ? "fdi" : "xdf";
    // The empty suffix is the first revision's patcher; "2" and "3" name the later ones.
    for (const std::string revision : {"", "2", "3"}) {
      const std::string patcher = "parlefix-" + form + revision;
      TempDir patch_dir;
      // The patcher takes no arguments, so the image goes under its default name in its own
      // working folder.
      write_file(patch_dir / tool.default_image, disk);
      RunOptions options;
      options.cwd = patch_dir.path();
      const RunResult patched = run_program(program_path(patcher), {}, options);
      ASSERT_EQ(patched.status, 0) << patcher << ": " << patched.out;
      const Bytes image = read_file(patch_dir / (tool.fdi ? "K7_Wealdmor.NEW.fdi" : "k7-wealdmoor.NEW.xdf"));

      Workspace patched_ws = workspace(tool, image);
      RunResult r = dump(patched_ws, tool, {"--print-offset"});
      // The patched image is read with the unpatched layout and sizes; this holds only while
      // patching keeps every file's clusters and size.
      EXPECT_EQ(r.out, whole_dump(files_in(layout, image, files), true)) << patcher;
      EXPECT_EQ(r.status, 0) << patcher;
    }
  }
}

// ---- Output that cannot be written -------------------------------------------------

TEST(DumpToolTest, LostOutputIsNotSuccess) {
  const TlkSet set;
  for (const ToolText& tool : kTools) {
    Workspace ws = workspace(tool, image_with(set));
    const std::string program = program_path(tool.program);
    struct Case {
      const char* name;
      std::string redirect;
    };
    const Case cases[] = {
        {"stdout to /dev/full", ">/dev/full"},
        {"stdout closed", ">&-"},
    };
    for (const Case& c : cases) {
      RunOptions options;
      options.cwd = ws.dir.path();
      // sh sets $0 to the program path, the argument after the script, and quoting keeps a path
      // with spaces whole.
      const std::string script = "exec \"$0\" --print-offset " + c.redirect;
      RunResult r = run_program("/bin/sh", {"-c", script, program}, options);
      // Writes to /dev/full fail, and a closed stdout rejects any write; either way the tool must
      // exit 1 and print nothing to stdout or stderr.
      EXPECT_EQ(r.status, 1) << tool.program << " row: " << c.name;
      EXPECT_EQ(r.out, "") << tool.program << " row: " << c.name;
      EXPECT_EQ(r.err, "") << tool.program << " row: " << c.name;
    }
    // Failing output must leave the input image byte for byte as it was.
    EXPECT_EQ(read_file(ws.dir / ws.image_name), ws.image);
  }
}

}  // namespace
