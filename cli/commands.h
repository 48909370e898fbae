// The commands of parle and what they share. Each takes its own argument vector, the
// command's name first, and returns the exit status (see cli/parle_main.h).
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "core/inspect.h"
#include "patch/revision.h"
#include "volume/image.h"

// A character with ASCII's capitals made small, and nothing else changed: for comparing
// names and answers the way the FAT volume compares names, whatever the C locale says.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int parle_info(int argc, char** argv);
int parle_fix(int argc, char** argv);
int parle_dump(int argc, char** argv);
int parle_changes(int argc, char** argv);

// What `dump` or `changes` works on: the disk of an image file (its disk `chosen_disk` of
// a D88 set, 1-based, or 0 for the data disk), the one data disk of an archive (ARCHIVE
// or ARCHIVE:MEMBER), or a folder holding the conversation files.
struct CommandSource {
  std::string name;                 // what to call it in messages
  bool folder = false;              // a folder: `files` holds its files, `disk` is empty
  std::vector<TlkFile> files;
  OwnedDisk disk;
  LoadReport load;
};

// Loads `operand_text` into `source`; the load's warnings, or why it failed, are printed
// on standard error. 0, or -1 on failure.
int load_command_source(const char* operand_text, int chosen_disk, CommandSource* source);

// The conversation files of a loaded source (a disk's are read out of it now).
std::vector<TlkFile> source_files(const CommandSource& source, bool with_crc);

// The inspection of a loaded source.
Inspection inspect_source(const CommandSource& source);

// The four conversation files in `folder`, as read_tlk_files gives a disk's (names
// matched ignoring case; a file missing is "not found"). 0, or -1 with `error` when the
// folder cannot be listed.
int read_folder_files(const std::string& folder, std::vector<TlkFile>* files, std::string* error);

// The path of `leaf` in `folder`.
std::string folder_file(const std::string& folder, const std::string& leaf);

// Where `fix` writes a folder's rebuilt files by default: "DIR" gives "DIR.NEW" (a dot in
// a folder's name is no extension).
std::string folder_new_name(const std::string& folder);

// The inspection of the conversation files in `folder` (inspect_files), or one with
// `error` set when it cannot be listed.
Inspection inspect_folder(const std::string& folder);

// The name `folder` gives the file `name` (matched ignoring case): true with `spelled`.
bool folder_spelling(const std::string& folder, const char* name, std::string* spelled);

// The paths of the regular files in `folder`, sorted by name; none when it cannot be
// listed.
std::vector<std::string> folder_files(const std::string& folder);

// Whether two paths name the same folder.
bool folder_same(const std::string& a, const std::string& b);

// Makes the folder; false with errno set when it cannot.
bool folder_make(const std::string& folder);

// Whether `folder` holds any of the four conversation files.
bool folder_holds_any(const std::string& folder);

// parle IMAGE, with no command: what runs when an image is dropped onto the program in
// Explorer. Shows `info` for the image, offers to fix it with the revision `fix` would
// pick (asking on standard error, the answer read from standard input; no answer is
// no), and, in a console window that closes when the program ends, waits for Enter so
// that the window stays open to be read. The status is that of info, or of the fix.
int parle_open(char* path);

// parle_open without the wait: what is shown and offered for one image of several.
int parle_show_and_offer(char* path);

// The name `fix` saves IMAGE as by default: ".NEW" before the extension of the file's
// own name ("dir.x/disk.d88" gives "dir.x/disk.NEW.d88"), or after a name without one.
std::string parle_new_name(const std::string& path);

// The name `fix` saves an archive's member as by default: the member's own name (its
// last component, `leaf`) with ".NEW" inserted, in the archive's folder.
std::string parle_member_new_name(const std::string& archive, const std::string& leaf);

// Prints "QUESTION [y/N] " on standard error and reads one line from standard input:
// true for y or yes (any case, spaces around), false for anything else and at its end.
bool parle_confirm(const std::string& question);

// Prints "parle COMMAND: MESSAGE; see 'parle COMMAND --help'" (command "" for the
// program itself) on standard error and returns kExitUsage.
int usage_error(const char* command, const std::string& message);

// Prints "parle VERSION" on standard output.
void print_version();

// Walks the options of one command with getopt_long (operands may come first; "--"
// ends the options), handing each option and its value to `on_option`, which returns
// -1 to go on or an exit status to end the run with. Unknown options and missing
// values are usage errors. Returns -1 when every option was taken, with `*first_operand`
// the index of the first operand in the permuted argv; else the exit status.
int walk_options(int argc, char** argv, const char* short_options, const option* long_options,
                 const std::function<int(int option, const char* value)>& on_option, int* first_operand);

// The value of --disk: a disk of a D88 set, counted from 1 (at most 64), into *disk.
// -1 when it is one, else the usage error's status (printed for `command`).
int disk_option(const char* command, const char* value, int* disk);

// For a command that takes one image: -1 when argv[first] is that image, else the usage
// error's status (none given, or one too many).
int one_image(const char* command, int argc, char** argv, int first);

// Whether standard output took everything written to it; prints the failure if not.
bool stdout_ok();

// After a command's options: with --help prints its usage (through `show_usage`), with
// --version the version, and returns the exit status; -1 when neither was given.
int help_or_version(bool help, bool version, void (*show_usage)());
