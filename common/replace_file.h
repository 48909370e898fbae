// Replacing a file with new contents so that a failure never destroys the old ones.
//
// The users of these programs keep one copy of a disk image, and the image written out
// may replace it. replace_file therefore never opens an existing regular file for
// writing: it writes a complete copy into a new file beside it, flushes that copy to
// the disk, and renames it over the old name in one step. Until that rename the old
// file is untouched; after it, the new one is complete.
//
// Contract of replace_file(path, data, size, why):
// - Success (0): `path` names a file holding exactly the `size` bytes at `data`, and the
//   rename has been synced to the directory. The caller keeps its buffer.
// - Failure (-1): *why says what failed (see ReplaceFailure); nothing is printed, the
//   caller prints its own line. Whatever was at `path` is as it was, and no temporary
//   file is left behind.
// - Every decision is taken on open descriptors, never on a path looked up twice: the
//   output's directory is opened once, the entry in it is opened without following a
//   link (O_PATH | O_NOFOLLOW), and its type, owner and mode come from that descriptor.
//   The temporary file is made, renamed and removed relative to the same directory. A
//   link swapped in at the output's name after it was looked at is therefore replaced
//   as a name, never followed, and a file that is not regular is written only through a
//   descriptor checked to be the one that was looked at (kChanged otherwise).
// - Symbolic links: a link at `path` (or a chain of them) is followed to the file it
//   finally names, which is replaced; the links stay links. A dangling link creates the
//   file it names. Links are followed by the kernel's protected-symlinks rule: a link in
//   a sticky, world-writable directory (such as /tmp) is followed only when it belongs
//   to the caller or to the directory's owner (kProtectedLink otherwise). More than 40
//   links in a row, a loop among them, is kLinkLoop. The links of /proc that name no
//   path (/dev/stdout on a pipe reads "pipe:[1234]") lead to the object they stand for.
// - Existing regular file: refused with kReadOnly when the caller may not write it, as
//   opening it for writing would be. The new file gets the old one's owner and group
//   where the process may set them (root keeps both; a member of the file's group keeps
//   the group), and its permission bits; set-user-id and set-group-id are dropped when
//   the owner or the group could not be kept. Other hard links to the old file keep the
//   old contents, and the directory must be writable, since a new file is made there.
// - New file: created with mode 0666 less the umask, as fopen would.
// - Devices, FIFOs and other files that are not regular are written in place (they
//   cannot be renamed over), opened without blocking; a directory is kOpen.
// - Temporary file: ".parle-save-" and six random letters and digits beside the target,
//   so that any output name the file system takes can be saved.
// - Signals: SIGXFSZ is ignored during the save, so a file-size limit makes the write
//   fail (kWrite) instead of killing the process. SIGINT, SIGTERM and SIGHUP, unless
//   ignored, remove the temporary file and then end the process as they would have.
//   The dispositions are restored before returning. SIGKILL, a crash of the system or
//   a power cut can leave the temporary file behind (no process can remove it then);
//   replace_leftovers finds such files.
//
// On Windows (replace_file_win.cpp) the same contract holds with the system's own means:
// `path` is UTF-8 and opened by its UTF-16 name; the new file is written beside the
// target, flushed (FlushFileBuffers) and moved over it in one step (MoveFileExW,
// replacing and writing through). The new file keeps the old one's hidden, system and
// archive attributes, and gets the permissions the folder gives new files. An output
// with the read-only attribute is kReadOnly; one that another program holds open (an
// emulator with the image loaded) cannot be replaced and is kInUse. A link (a reparse
// point) is followed to the file it names, which is replaced. Devices (NUL, COM1) are
// written in place. The temporary file is marked for deletion while it is written, so
// that the system removes it if the program ends before the save is done (Ctrl-C, the
// window closed). Owners, set-id bits, protected links and signals do not apply there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct StagedCopy;

enum class ReplaceFailure : std::uint8_t {
  kNone,
  kOpen,           // the target or a file beside it cannot be opened or created
  kReadOnly,       // the existing target is not writable by the caller
  kProtectedLink,  // a link in a sticky world-writable directory owned by another user
  kLinkLoop,       // too many levels of symbolic links
  kWrite,          // the disk is full or the file too large (ENOSPC, EDQUOT, EFBIG)
  kInUse,          // Windows: another program holds the target open, so it cannot be replaced
  kReadOnlyFs,     // the file system is mounted read-only (EROFS)
  kNotPermitted,   // the directory refuses the rename (another user's file in a sticky directory)
  kNameTooLong,    // the name is longer than the file system takes
  kIo,             // the disk reported an error while writing, syncing or renaming
  kChanged,        // the output changed between being looked at and being opened
  kNoDirectory,    // the output's directory does not exist
};

int replace_file(const char* path, const void* data, std::size_t size, ReplaceFailure* why);

// replace_file(path, staged.bytes, staged.size, why), done by giving the staged file
// (see staged_copy.h) its place when it lies on the output directory's file system;
// elsewhere the mapped bytes are written the ordinary way. REQUIRES: `staged` as
// stage_copy left it, still mapped (the caller releases it afterwards).
int replace_file_staged(const char* path, const StagedCopy& staged, ReplaceFailure* why);

// Every check replace_file makes before it writes, without writing anything: 0 when a
// save to `path` would get as far as writing the bytes, or -1 with *why as replace_file
// would set it (a missing or unwritable directory, a read-only file or mount, a file of
// another user in a sticky directory, a link refused). For a dry run, which must not
// promise what the real run refuses.
int replace_check(const char* path, ReplaceFailure* why);

// The temporary files of stopped saves (".parle-save-" and six letters or digits, a
// regular file) in the directory a save to `path` writes into: how many there are, and
// the path of the first in *first. 0 when there are none or the directory cannot be read.
std::size_t replace_leftovers(const char* path, std::string* first);

// The directory a save to `path` makes its new file in, opened for reading (links at
// `path` followed as replace_file follows them), or -1. Also -1 when `path` names an
// existing file that is not regular, which is written in place. For staged_copy.
int replace_output_dir(const char* path);

// A short explanation of a failure, with what the user can do, for programs that say
// why ("the output is read-only; ..."); an empty string for kNone.
const char* replace_failure_text(ReplaceFailure why);
