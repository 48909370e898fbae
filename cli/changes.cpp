// parle changes: what a patch revision does to the conversation records of an image.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "common/platform.h"
#include "core/changes.h"
#include "core/inspect.h"

namespace {

// Printed only through help_or_version, once every option has been walked.
void show_usage() {
  (void)std::fputs(
      "usage: parle changes [OPTION]... IMAGE\n"
      "Show every conversation record the patch revision changes, before and after, in\n"
      "the dump's notation, the changed lines marked as a unified diff marks them. For\n"
      "an image that already carries the revision: what it changed.\n"
      "\n"
      "  -r, --revision=N  the revision to show (1, 2 or 3; the default: the one the\n"
      "                    image carries, else the one 'parle fix' would apply)\n"
      "  -j, --json        print a JSON object instead\n"
      "  -d, --disk=N      work on disk N of a D88 set\n"
      "  -h, --help        show this help and exit\n"
      "      --version     show the version and exit\n",
      stdout);
}

// A number from 1 to `most`, or 0.
int number_in(const char* value, long most) {
  // strtol skips leading blanks and takes a sign. An empty value, trailing characters or an
  // out-of-range number all give 0, so "2" gives 2, while "2x", "" and "4" (with most 3) give 0.
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return end == value || *end != '\0' || n < 1 || n > most ? 0 : static_cast<int>(n);
}

}  // namespace

// Flow: options, then --help or --version, then exactly one operand. The source is loaded and
// inspected, changes_of picks out the revision's records, and the result is printed as text or
// JSON.
int parle_changes(int argc, char** argv) {
  // --version has no short letter, since 'V' is absent from the short-option string.
  static const option kOptions[] = {
      {"revision", required_argument, nullptr, 'r'}, {"json", no_argument, nullptr, 'j'},
      {"disk", required_argument, nullptr, 'd'},     {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0},
  };
  // 0 means no --revision was given and is handed to changes_of as it stands.
  int revision = 0;
  int chosen_disk = 0;
  bool json = false;
  bool help = false;
  bool version = false;
  int first = 0;
  const int stop = walk_options(
      argc, argv, ":r:jd:h", kOptions,
      [&](int c, const char* value) {
        if (c == 'r') {
          // number_in's 0 marks an invalid value, since valid revisions start at 1.
          revision = number_in(value, kRevisionCount);
          if (revision == 0)
            return usage_error("changes", std::string("revision '") + value + "' does not exist (1, 2 or 3)");
        }
        // disk_option returns -1 for a valid disk, so walking goes on; otherwise its usage status
        // ends the run.
        if (c == 'd') return disk_option("changes", value, &chosen_disk);
        if (c == 'j') json = true;
        if (c == 'h') help = true;
        if (c == 'V') version = true;
        return -1;
      },
      &first);
  if (stop >= 0) return stop;
  // Checked only after every option is walked, so an earlier usage error still wins over --help.
  if (const int status = help_or_version(help, version, show_usage); status >= 0) return status;
  if (const int status = one_image("changes", argc, argv, first); status >= 0) return status;

  CommandSource source;
  // load_command_source has already printed why it failed, so only the status remains to return.
  if (load_command_source(argv[first], chosen_disk, &source) < 0) return kExitFailure;
  const std::string& name = source.name;
  const Inspection inspection = inspect_source(source);
  Changes changes;
  std::string error;
  if (changes_of(inspection, revision, &changes, &error) < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", name.c_str(), error.c_str());
    return kExitFailure;
  }
  // Only the JSON form carries the source's name.
  const std::string text = json ? changes_json(name, changes) : changes_text(changes);
  platform_console_utf8();
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  // A failed write to standard output turns a completed run into kExitFailure.
  return stdout_ok() ? kExitOk : kExitFailure;
}
