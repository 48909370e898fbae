// parle dump: the four conversation files as text, as the dump programs print them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/platform.h"
#include "common/replace_file.h"
#include "common/text_sink.h"
#include "core/dump_text.h"
#include "core/image_file.h"
#include "core/inspect.h"
#include "volume/image.h"

namespace {

// The option letters listed here must match the short-option string and kOptions below.
void show_usage() {
  (void)std::fputs(
      "usage: parle dump [--print-offset] [--sjis] IMAGE\n"
      "Print the records of CASTLE.TLK, DWELLING.TLK, KEEP.TLK and TOWNE.TLK as text,\n"
      "laid out as the dump programs print them.\n"
      "\n"
      "  -p, --print-offset  begin each line with the file offset of its first byte\n"
      "  -s, --sjis          write the text in Shift-JIS, byte for byte as the dump\n"
      "                      programs do, instead of UTF-8\n"
      "  -o, --output=FILE   write the text to FILE instead (replaced as a whole, safely)\n"
      "  -d, --disk=N        print disk N of a D88 set (the default: the one that holds\n"
      "                      the conversation files)\n"
      "  -h, --help          show this help and exit\n"
      "      --version       show the version and exit\n",
      stdout);
}

}  // namespace

// Flow: options, then --help or --version, then exactly one operand. The files are read from the
// source and either written to stdout as they are formatted or built whole in memory and saved to
// --output. Any failure gives kExitFailure.
int parle_dump(int argc, char** argv) {
  static const option kOptions[] = {
      {"print-offset", no_argument, nullptr, 'p'},
      {"sjis", no_argument, nullptr, 's'},
      {"disk", required_argument, nullptr, 'd'},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  bool show_offsets = false;
  bool sjis = false;
  bool help = false;
  bool version = false;
  // 0 lets the loader pick the disk that holds the conversation files.
  int chosen_disk = 0;
  // nullptr means the text goes to standard output; the pointer is into argv, so it outlives the
  // run.
  const char* output = nullptr;
  int first = 0;
  const int stop = walk_options(
      argc, argv, ":psd:o:h", kOptions,
      [&](int c, const char* value) {
        if (c == 'd') return disk_option("dump", value, &chosen_disk);
        if (c == 'o') {
          // An empty path is refused before any image is loaded.
          if (value[0] == '\0') return usage_error("dump", "the output path is empty");
          output = value;
        }
        if (c == 'p') show_offsets = true;
        if (c == 's') sjis = true;
        if (c == 'h') help = true;
        if (c == 'V') version = true;
        return -1;
      },
      &first);
  if (stop >= 0) return stop;
  if (const int status = help_or_version(help, version, show_usage); status >= 0) return status;
  if (const int status = one_image("dump", argc, argv, first); status >= 0) return status;
  CommandSource source;
  if (load_command_source(argv[first], chosen_disk, &source) < 0) return kExitFailure;
  // Points into source.name, which lives until the function returns.
  const char* path = source.name.c_str();
  // false: the files are read without CRCs.
  const std::vector<TlkFile> files = source_files(source, false);
  std::string error;
  int status = 0;
  if (output != nullptr) {
    // The text to a file: made whole in memory, then saved as an image is, so that a
    // failure leaves the file as it was.
    StringSink text;
    status = dump_text_files(files, show_offsets, sjis ? TlkText::kShiftJis : TlkText::kUtf8, &text, &error);
    // A failed dump skips the save entirely, so an existing output file is never touched; the
    // error is reported below.
    if (status == 0) {
      ReplaceFailure why;
      const std::string& bytes = text.text();
      if (replace_file(output, bytes.data(), bytes.size(), &why) < 0) {
        (void)std::fprintf(stderr, "parle: %s: cannot save: %s\n", output, replace_failure_text(why));
        return kExitFailure;
      }
      (void)std::printf("saved '%s'\n", output);
    }
  } else {
    // UTF-8 text shows as such in a Windows console only once the console is told.
    if (!sjis) platform_console_utf8();
    // Text is streamed as it is made, so a failure partway leaves the records before it already
    // printed.
    FileSink out(stdout);
    status = dump_text_files(files, show_offsets, sjis ? TlkText::kShiftJis : TlkText::kUtf8, &out, &error);
  }
  if (status < 0) {
    (void)std::fflush(stdout);
    (void)std::fprintf(stderr, "parle: %s: %s\n", path, error.c_str());
    return kExitFailure;
  }
  // With --output only the "saved" line was written to stdout, but its write is still checked
  // here.
  return stdout_ok() ? kExitOk : kExitFailure;
}
