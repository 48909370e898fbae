#include "cli/parle_main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/console_window.h"
#include "common/platform.h"
#include "common/version.h"
#include "cli/commands.h"

namespace {

void show_usage() {
  (void)std::fputs(
      "usage: parle COMMAND [OPTION]... IMAGE...\n"
      "Inspect, patch and print the conversation files of Wealdmoor disk images,\n"
      "whatever their container form (raw sectors, FDI, DIP, D88, DIM, NFD, FDD, DCP).\n"
      "\n"
      "commands:\n"
      "  info [--json] IMAGE...   show each image's form, its conversation files and\n"
      "                           which patch revision applies or is already applied\n"
      "  fix [OPTION]... IMAGE    patch the image with the revision that fits it and\n"
      "                           save it in its own form\n"
      "  dump [--print-offset] [--sjis] IMAGE\n"
      "                           print the conversation files as text\n"
      "  changes [-r N] [--json] IMAGE\n"
      "                           show every conversation record the patch revision\n"
      "                           changes, before and after\n"
      "\n"
      "'parle IMAGE', an existing image and no command (an image dropped onto the\n"
      "program), shows its info and offers to fix it.\n"
      "\n"
      "options:\n"
      "  -h, --help               show this help and exit\n"
      "      --version            show the version and exit\n"
      "\n"
      "'parle COMMAND --help' shows the options of a command.\n",
      stdout);
}

constexpr const char* kCommands[] = {"info", "fix", "dump", "changes"};

bool is_command(const char* word) {
  for (const char* command : kCommands) {
    if (std::strcmp(word, command) == 0) return true;
  }
  return false;
}

// The edits (a character inserted, dropped, changed, or two swapped) that turn `a` into
// `b`, ignoring ASCII case: how far a typed word is from a command.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t same = ascii_lower(a[i - 1]) == ascii_lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + same});
      const bool swapped = i > 1 && j > 1 && ascii_lower(a[i - 1]) == ascii_lower(b[j - 2]) &&
                           ascii_lower(a[i - 2]) == ascii_lower(b[j - 1]);
      if (swapped) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The command a mistyped word was meant to be, or null.
const char* near_command(const char* word) {
  const char* best = nullptr;
  std::size_t best_distance = 3;
  for (const char* command : kCommands) {
    const std::size_t d = edit_distance(word, command);
    // Short words are near everything: a word of four letters or fewer may miss by one.
    const std::size_t most = std::strlen(word) <= 4 ? 1 : 2;
    if (d <= most && d < best_distance) {
      best = command;
      best_distance = d;
    }
  }
  return best;
}

int run(int argc, char** argv);

}  // namespace

int parle_main(int argc, char** argv) {
  const int status = run(argc, argv);
  // Every ending, a usage mistake included, stays readable in a window of its own.
  keep_console_window_open();
  return status;
}


void print_version() { (void)std::printf("parle %s\n", kParleVersion); }

int walk_options(int argc, char** argv, const char* short_options, const option* long_options,
                 const std::function<int(int option, const char* value)>& on_option, int* first_operand) {
  const char* command = argv[0];
  opterr = 0;  // the messages are ours, one line each
  optind = 0;  // a fresh scan (GNU: also re-reads the option string's flags)
  for (;;) {
    const int c = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (c == -1) break;
    // The option as given: GNU's getopt leaves optind just past it, but another C
    // library (musl) may step past the end of argv when a value is missing, so a short
    // option is named from optopt and argv is read only inside its bounds.
    const char* given = optind >= 1 && optind - 1 < argc ? argv[optind - 1] : nullptr;
    const std::string name = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(given != nullptr ? given : "?");
    if (c == '?') return usage_error(command, "unknown option '" + name + "'");
    if (c == ':') {
      const std::string shown = given != nullptr && given[0] == '-' && given[1] == '-' ? std::string(given) : name;
      return usage_error(command, "option '" + shown + "' needs a value");
    }
    const int status = on_option(c, optarg);
    if (status >= 0) return status;
  }
  *first_operand = optind;
  return -1;
}

int disk_option(const char* command, const char* value, int* disk) {
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || n < 1 || n > 64)
    return usage_error(command, std::string("disk '") + value + "' does not exist: give its number, from 1");
  *disk = static_cast<int>(n);
  return -1;
}

int one_image(const char* command, int argc, char** argv, int first) {
  if (first >= argc) return usage_error(command, "no image given");
  if (argc - first > 1)
    return usage_error(command, std::string("one image at a time ('") + argv[first + 1] + "' is one too many)");
  return -1;
}

int usage_error(const char* command, const std::string& message) {
  const char* space = command[0] != '\0' ? " " : "";
  (void)std::fprintf(stderr, "parle%s%s: %s; see 'parle%s%s --help'\n", space, command, message.c_str(), space,
                     command);
  return kExitUsage;
}

bool stdout_ok() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  (void)std::fprintf(stderr, "parle: standard output: write error\n");
  return false;
}

int help_or_version(bool help, bool version, void (*show_usage)()) {
  if (!help && !version) return -1;
  if (help) {
    show_usage();
  } else {
    print_version();
  }
  return stdout_ok() ? kExitOk : kExitFailure;
}

namespace {

int run(int argc, char** argv) {
  platform_start(&argc, &argv);
  // Operands that name files, and no command: images dropped onto the program, each
  // shown and offered in turn, the window kept open once at the end.
  if (argc >= 2 && argv[1][0] != '-' && !is_command(argv[1]) && platform_exists(argv[1])) {
    platform_console_utf8();
    int status = kExitOk;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) (void)std::fputs("\n", stdout);
      const int one = parle_show_and_offer(argv[i]);
      if (one != kExitOk) status = one;
    }
    return status;
  }
  // A word that looks like a file name, or a word alone that is no command, but names
  // nothing: a mistyped image.
  if (argc >= 2 && argv[1][0] != '-' && !is_command(argv[1]) &&
      (std::strpbrk(argv[1], "./\\") != nullptr || (argc == 2 && near_command(argv[1]) == nullptr))) {
    (void)std::fprintf(stderr,
                       "parle: %s: no such file; check its name (the commands are info, fix, dump and changes)\n",
                       argv[1]);
    return kExitFailure;
  }

  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // "+": the first operand is the command; everything from it on belongs to the command.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "+:h", kOptions, nullptr);
    if (c == -1) break;
    if (c == 'h') {
      show_usage();
      return stdout_ok() ? kExitOk : kExitFailure;
    }
    if (c == 'V') {
      print_version();
      return stdout_ok() ? kExitOk : kExitFailure;
    }
    if (c == '?' && optopt != 0)
      return usage_error("", std::string("unknown option '-") + static_cast<char>(optopt) + "' before the command");
    return usage_error("", std::string("unknown option '") + argv[optind - 1] + "' before the command");
  }
  if (optind >= argc) {
    // parle.exe double-clicked: its window would close before the line could be read.
    if (argc == 1 && platform_console_closes_at_exit()) {
      show_usage();
      (void)std::fputs("\nTo fix a disk image, drop it onto parle.exe.\n", stdout);
      return kExitUsage;
    }
    return usage_error("", "no command given (info, fix, dump or changes)");
  }

  const char* command = argv[optind];
  const int sub_argc = argc - optind;
  char** sub_argv = argv + optind;
  // parle's text is UTF-8 (file names included), except what dump --sjis prints:
  // dump tells the console itself.
  if (std::strcmp(command, "info") == 0 || std::strcmp(command, "fix") == 0) platform_console_utf8();
  if (std::strcmp(command, "info") == 0) return parle_info(sub_argc, sub_argv);
  if (std::strcmp(command, "fix") == 0) return parle_fix(sub_argc, sub_argv);
  if (std::strcmp(command, "dump") == 0) return parle_dump(sub_argc, sub_argv);
  if (std::strcmp(command, "changes") == 0) return parle_changes(sub_argc, sub_argv);
  if (const char* meant = near_command(command); meant != nullptr)
    return usage_error("", std::string("unknown command '") + command + "' (did you mean '" + meant + "'?)");
  return usage_error("", std::string("unknown command '") + command + "' (info, fix, dump or changes)");
}

}  // namespace
