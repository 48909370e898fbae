// parle info: what an image is and which patch revision fits it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/platform.h"
#include "core/inspect.h"
#include "core/operand.h"
#include "core/report.h"

namespace {

void show_usage() {
  (void)std::fputs(
      "usage: parle info [--json] IMAGE...\n"
      "For each image: its container form and geometry, the four conversation files with\n"
      "their size and CRC-32, and for each patch revision whether it applies, is already\n"
      "applied (patched), or does not apply, with the first byte that differs.\n"
      "\n"
      "  -j, --json     print one JSON array with one object per image\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n",
      stdout);
}

}  // namespace

int parle_info(int argc, char** argv) {
  static const option kOptions[] = {
      {"json", no_argument, nullptr, 'j'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  bool json = false;
  bool help = false;
  bool version = false;
  int first = 0;
  // Each option only sets a flag and the callback returns -1 so the scan goes on; a status of 0 or
  // more can come only from walk_options's own usage errors, such as an unknown option.
  const int stop = walk_options(
      argc, argv, ":jh", kOptions,
      [&](int c, const char*) {
        if (c == 'j') json = true;
        if (c == 'h') help = true;
        if (c == 'V') version = true;
        return -1;
      },
      &first);
  if (stop >= 0) return stop;
  // When both --help and --version are given, help_or_version shows the help text.
  if (const int status = help_or_version(help, version, show_usage); status >= 0) return status;
  if (first >= argc) return usage_error("info", "no image given");

  bool failed = false;
  // A blank line goes only between text blocks that are printed; a failed image prints none, so
  // its neighbours stay one blank line apart.
  bool first_block = true;
  std::vector<Inspection> all;
  for (int i = first; i < argc; ++i) {
    // The images this operand stands for: the file itself, or the images in an archive.
    std::vector<Inspection> reports;
    Operand operand;
    // A directory that holds none of the conversation files falls through to open_operand, which
    // reports it as an error.
    if (platform_is_directory(argv[i]) && folder_holds_any(argv[i])) {
      // A folder holding the conversation files is read like a disk.
      reports.push_back(inspect_folder(argv[i]));
    } else if (open_operand(argv[i], &operand) < 0) {
      Inspection failed_one;
      failed_one.name = argv[i];
      failed_one.error = operand.error;
      reports.push_back(std::move(failed_one));
    } else if (operand.archive) {
      std::vector<std::string> skipped;
      std::string error;
      reports = inspect_archive(operand, &skipped, &error);
      for (const std::string& line : skipped) (void)std::fprintf(stderr, "parle: %s (left out)\n", line.c_str());
      // An archive with no usable image still yields one report, named after the archive and
      // carrying the error, so that the image is counted as failed.
      if (reports.empty()) {
        Inspection failed_one;
        failed_one.name = argv[i];
        failed_one.error = error;
        reports.push_back(std::move(failed_one));
      }
    } else {
      reports = inspect_path(argv[i]);
    }
    for (Inspection& report : reports) {
      // A failure only marks the exit status; the remaining images are still inspected and shown.
      if (!report.error.empty()) {
        (void)std::fprintf(stderr, "parle: %s: %s\n", report.name.c_str(), report.error.c_str());
        failed = true;
      }
      // A load's notices (an FDI header that does not describe its file) are warnings.
      for (const std::string& note : report.notes) (void)std::fprintf(stderr, "parle: %s\n", note.c_str());
      if (json) {
        // In JSON mode failed reports are kept in the array too, beside the good ones.
        all.push_back(std::move(report));
      } else if (report.error.empty()) {
        if (!first_block) (void)std::fputs("\n", stdout);
        first_block = false;
        (void)std::fputs(info_text(report).c_str(), stdout);
      }
    }
  }
  if (json) (void)std::fputs(info_json(all).c_str(), stdout);
  // A write error on standard output makes the run fail even when every image was read.
  if (!stdout_ok()) return kExitFailure;
  return failed ? kExitFailure : kExitOk;
}
