// replace_file and its companions on POSIX systems. The build chooses one of two ways
// to the same contract (replace_file.h) with PARLE_PLATFORM (common/CMakeLists.txt):
// - Linux (PARLE_LINUX=1): the entry at the output's name is held by an O_PATH
//   descriptor, which stands for it without opening it; its permission and its link
//   text are asked of that descriptor. Links of /proc that name no path are followed as
//   the kernel follows them, and a staged copy gets its name through /proc/self/fd.
// - Other POSIX systems (PARLE_LINUX=0): no descriptor can stand for an entry without
//   opening it, and opening acts on what is opened (a writer waiting at a FIFO is let
//   go, only to find its reader gone; a tape drive rewinds on close). The entry is
//   therefore looked at with fstatat, which never follows a link and opens nothing,
//   and every later question asked by its name is checked to have concerned the same
//   device and inode. The temporary names come from /dev/urandom. Nothing is staged.
#include "common/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#if !defined(PARLE_LINUX)
#error "PARLE_LINUX (1 or 0) comes from common/CMakeLists.txt"
#endif
#if PARLE_LINUX
#include <sys/random.h>
#include <sys/statfs.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/replace_file_hook.h"
#include "common/staged_copy.h"

void (*g_replace_file_hook)(const char* path) = nullptr;

namespace {

// The kernel gives up after this many links in one lookup (ELOOP).
constexpr int kMaxLinkHops = 40;

// Name of the temporary file beside the target: this prefix and random characters.
constexpr char kTempPrefix[] = ".parle-save-";
constexpr std::size_t kTempPrefixLength = sizeof kTempPrefix - 1;
constexpr std::size_t kTempRandomChars = 6;
constexpr char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names tried before giving up, should others of that form already be there.
constexpr int kTempTries = 100;

#if PARLE_LINUX
// procfs: its links to pipes, sockets and other objects without a path read as
// "pipe:[1234]", and are followed by the kernel to the object itself.
constexpr long kProcSuperMagic = 0x9FA0;
#endif

// The signals that end a process at a user's request; the temporary file is removed first.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file to remove should one of kCleanupSignals arrive: its name in the
// directory open as g_temp_dir. The handler reads them only while g_temp_armed is set,
// and they are written only while the signals are blocked, so the handler never sees a
// half-written name.
char g_temp_name[NAME_MAX + 1];
int g_temp_dir = -1;
volatile sig_atomic_t g_temp_armed = 0;

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_armed != 0) (void)unlinkat(g_temp_dir, g_temp_name, 0);
  // SA_RESETHAND has put back the default action; the raised signal is delivered as
  // soon as the handler returns, and the process ends as the signal would have ended it.
  (void)raise(sig);
}

// Ignores SIGXFSZ while it lives, so that a file-size limit makes a write fail instead
// of ending the process, and restores what was there.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)sigaction(SIGXFSZ, &ignore, &old_);
  }
  ~FileSizeSignalIgnored() { (void)sigaction(SIGXFSZ, &old_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

// Installs the handlers for the length of one save, and restores what was there.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction cleanup {};
    cleanup.sa_handler = remove_temp_and_die;
    sigemptyset(&cleanup.sa_mask);
    cleanup.sa_flags = static_cast<int>(SA_RESETHAND);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      (void)sigaction(kCleanupSignals[i], nullptr, &old_[i]);
      // A signal the user set to be ignored (nohup, a background job) stays ignored.
      if (old_[i].sa_handler != SIG_IGN) (void)sigaction(kCleanupSignals[i], &cleanup, nullptr);
    }
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) (void)sigaction(kCleanupSignals[i], &old_[i], nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  FileSizeSignalIgnored xfsz_;
  struct sigaction old_[std::size(kCleanupSignals)] {};
};

// Blocks kCleanupSignals while the temporary file's name and existence change together.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    (void)sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { (void)sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_{};
};

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) (void)close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// What a failed system call on the output means for the user.
ReplaceFailure failure_of(int error, ReplaceFailure otherwise) {
  switch (error) {
    case EROFS:
      return ReplaceFailure::kReadOnlyFs;
    case ENAMETOOLONG:
      return ReplaceFailure::kNameTooLong;
    case ELOOP:
      return ReplaceFailure::kLinkLoop;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ReplaceFailure::kWrite;
    case EIO:
      return ReplaceFailure::kIo;
    default:
      return otherwise;
  }
}

// Where a save to a path lands: the directory that holds the entry, opened once, the
// entry's name in it, and the entry itself as it was found.
struct Target {
  Fd dir;                // the directory, open for reading (or only for lookups where it is not readable)
  bool dir_readable = false;
  std::string dir_path;  // its path, for the names of leftover files
  std::string name;      // the entry's name in it
  bool found = false;    // an entry is there: `st` describes it
  Fd entry;              // Linux: O_PATH descriptor of the entry, not a link; -1 when there is none (and elsewhere)
  struct stat st {};     // fstat of `entry`; elsewhere fstatat of `name`, not following a link
  bool magic = false;    // reached through a /proc link that names no path (Linux only)
};

// The directory part of `path` ("." when it has none) and its last component.
struct PathParts {
  std::string dir;
  std::string name;
};
PathParts split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {slash == 0 ? std::string(1, '/') : path.substr(0, slash), path.substr(slash + 1)};
}

// A directory the caller may search but not read: opened only to make, rename and look
// up names in it. Where the system has no such descriptor, the save is refused there.
int open_search_only(const char* path) {
#if PARLE_LINUX
  return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#elif defined(O_SEARCH)
  return open(path, O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#else
  (void)path;
  errno = EACCES;
  return -1;
#endif
}

#if !PARLE_LINUX
// Whether the entry at t's name is still the one that was looked at: the same device,
// inode and type, the name not followed should it now be a link.
bool same_entry(const Target& t) {
  struct stat now;
  return fstatat(t.dir.get(), t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == t.st.st_dev &&
         now.st_ino == t.st.st_ino && (now.st_mode & S_IFMT) == (t.st.st_mode & S_IFMT);
}

// Whether the caller belongs to group `gid`, as its effective or a supplementary group.
bool in_group(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

// Whether the permission bits in `st` let the caller write, as the system decides for a
// file without an access list: root may; anyone else by the owner's, the group's or the
// others' bits, whichever class the caller falls in first.
bool mode_lets_write(const struct stat& st) {
  const uid_t me = geteuid();
  if (me == 0) return true;
  if (st.st_uid == me) return (st.st_mode & S_IWUSR) != 0;
  if (in_group(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// Whether the caller may write the entry that was looked at. The system is asked by
// name, which follows a link should one have taken the entry's place since; its answer
// counts only when the entry is found still there afterwards. Otherwise it concerned
// something else, and the answer comes from the owner and mode the entry had: the save
// replaces the name and never opens what it now holds. EROFS tells a read-only mount.
ReplaceFailure entry_writable(const Target& t) {
  const int r = faccessat(t.dir.get(), t.name.c_str(), W_OK, AT_EACCESS);
  const int error = errno;
  if (!same_entry(t)) return mode_lets_write(t.st) ? ReplaceFailure::kNone : ReplaceFailure::kReadOnly;
  if (r == 0) return ReplaceFailure::kNone;
  return error == EROFS ? ReplaceFailure::kReadOnlyFs : ReplaceFailure::kReadOnly;
}
#endif

// The error with which open refuses a link under O_NOFOLLOW: ELOOP, as POSIX has it;
// FreeBSD says EMLINK and NetBSD EFTYPE.
bool refused_as_link(int error) {
#if !PARLE_LINUX
  if (error == EMLINK) return true;
#if defined(EFTYPE)
  if (error == EFTYPE) return true;
#endif
#endif
  return error == ELOOP;
}

// Follows the links at `path` to the entry they finally reach, applying the
// protected-symlinks rule to each link; directories along the way are left to the
// kernel, which applies the same rule to them. Each link is read through a descriptor
// of the very entry whose owner was checked (elsewhere: by its name, and then checked
// to be that entry still).
ReplaceFailure locate(const char* path, Target* t) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    PathParts parts = split(current);
    t->dir_path = std::move(parts.dir);
    t->name = std::move(parts.name);
    t->found = false;
    // "dir/", ".", "..": a directory, never a file to replace.
    if (t->name.empty() || t->name == "." || t->name == "..") return ReplaceFailure::kOpen;
    int dir = open(t->dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    t->dir_readable = dir >= 0;
    if (dir < 0 && errno == EACCES) dir = open_search_only(t->dir_path.c_str());
    if (dir < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return ReplaceFailure::kNoDirectory;
      return failure_of(errno, ReplaceFailure::kOpen);
    }
    t->dir.reset(dir);
#if PARLE_LINUX
    t->entry.reset(openat(dir, t->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (t->entry.get() < 0) {
      if (errno == ENOENT) return ReplaceFailure::kNone;  // a new file
      return failure_of(errno, ReplaceFailure::kOpen);
    }
    if (fstat(t->entry.get(), &t->st) != 0) return ReplaceFailure::kOpen;
#else
    if (fstatat(dir, t->name.c_str(), &t->st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return ReplaceFailure::kNone;  // a new file
      return failure_of(errno, ReplaceFailure::kOpen);
    }
#endif
    t->found = true;
    if (!S_ISLNK(t->st.st_mode)) return ReplaceFailure::kNone;
    if (hops == kMaxLinkHops) return ReplaceFailure::kLinkLoop;

    // A link in a sticky, world-writable directory may have been planted by anyone:
    // follow it only if it is the caller's own or the directory owner's.
    struct stat dir_st;
    if (fstat(dir, &dir_st) != 0) return ReplaceFailure::kOpen;
    const bool shared_dir = (dir_st.st_mode & S_ISVTX) != 0 && (dir_st.st_mode & S_IWOTH) != 0;
    if (shared_dir && t->st.st_uid != geteuid() && t->st.st_uid != dir_st.st_uid) return ReplaceFailure::kProtectedLink;

    char text[PATH_MAX];
#if PARLE_LINUX
    const ssize_t n = readlinkat(t->entry.get(), "", text, sizeof text);
#else
    const ssize_t n = readlinkat(dir, t->name.c_str(), text, sizeof text);
#endif
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return ReplaceFailure::kOpen;
#if !PARLE_LINUX
    // Read by name: the text is the checked link's only if that link is there still.
    if (!same_entry(*t)) return ReplaceFailure::kChanged;
#endif
    std::string next(text, static_cast<std::size_t>(n));
#if PARLE_LINUX
    struct statfs fs;
    if (next[0] != '/' && fstatfs(dir, &fs) == 0 && fs.f_type == kProcSuperMagic) {
      // /dev/stdout on a pipe: the kernel follows such a link to the object itself.
      t->entry.reset(openat(dir, t->name.c_str(), O_PATH | O_CLOEXEC));
      if (t->entry.get() < 0 || fstat(t->entry.get(), &t->st) != 0) return ReplaceFailure::kOpen;
      t->magic = true;
      return ReplaceFailure::kNone;
    }
#endif
    if (next[0] != '/' && current.find('/') != std::string::npos) next = t->dir_path + "/" + next;
    current = next;
  }
}

// Opens the directory and entry a save to `path` would use, with the hook for the tests
// of a link swapped in between the look and the save.
ReplaceFailure locate_for_save(const char* path, Target* t) {
  const ReplaceFailure found = locate(path, t);
  if (g_replace_file_hook != nullptr) g_replace_file_hook(path);
  return found;
}

bool write_all(int fd, const void* data, std::size_t size, int* error) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A device or a FIFO cannot be renamed over: it is written as it is, through a
// descriptor that is checked to be the entry that was looked at. Opening never waits (a
// FIFO with no reader is refused at once); the writes then may.
ReplaceFailure write_in_place(const Target& t, const void* data, std::size_t size) {
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (t.magic ? 0 : O_NOFOLLOW);
  const Fd fd(openat(t.dir.get(), t.name.c_str(), flags));
  // Refused as a link: one has taken the entry's place since it was looked at.
  if (fd.get() < 0) return refused_as_link(errno) ? ReplaceFailure::kChanged : failure_of(errno, ReplaceFailure::kOpen);
  struct stat now;
  if (fstat(fd.get(), &now) != 0) return ReplaceFailure::kOpen;
  if (now.st_dev != t.st.st_dev || now.st_ino != t.st.st_ino || S_ISREG(now.st_mode)) return ReplaceFailure::kChanged;
  const int fl = fcntl(fd.get(), F_GETFL);
  if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return ReplaceFailure::kOpen;
  int error = 0;
  if (!write_all(fd.get(), data, size, &error)) return failure_of(error, ReplaceFailure::kIo);
  return ReplaceFailure::kNone;
}

// Whether the caller may write the existing entry, as opening it for writing would
// decide: through its descriptor where the system can (faccessat2), else by its name
// without following a link. EROFS tells a read-only mount.
ReplaceFailure check_writable(const Target& t) {
#if PARLE_LINUX
  int r = faccessat(t.entry.get(), "", W_OK, AT_EMPTY_PATH | AT_EACCESS);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS))
    r = faccessat(t.dir.get(), t.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW);
  if (r == 0) return ReplaceFailure::kNone;
  return errno == EROFS ? ReplaceFailure::kReadOnlyFs : ReplaceFailure::kReadOnly;
#else
  return entry_writable(t);
#endif
}

// What replace_file checks before it writes anything; the target's directory and entry
// are open in *t afterwards.
ReplaceFailure precheck(const char* path, Target* t) {
  const ReplaceFailure found = locate_for_save(path, t);
  if (found != ReplaceFailure::kNone) return found;
  if (t->found && S_ISDIR(t->st.st_mode)) return ReplaceFailure::kOpen;
  if (t->found && S_ISREG(t->st.st_mode)) return check_writable(*t);
  return ReplaceFailure::kNone;
}

// Gives the new file the old one's owner, group and permission bits, as far as the
// process may; set-id bits are kept only on a file whose owner and group both stayed.
bool copy_ownership(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  return fchmod(fd, mode) == 0;
}

// Gives a new file the mode and owner it is to have: the old file's (copy_ownership), or
// for a new output what fopen would have given it under the process's umask.
bool set_new_file_mode(int fd, const Target& t) {
  if (t.found) return copy_ownership(fd, t.st);
  const mode_t mask = umask(0);
  umask(mask);
  return fchmod(fd, 0666 & ~mask) == 0;
}

#if !PARLE_LINUX
// Random bytes from /dev/urandom; where it cannot be read, a mix of a count, the process
// id and the time, which does as well here: a name is only ever taken with O_EXCL, and
// one already there costs another try, never another file.
void random_bytes(std::uint8_t* out, std::size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    ssize_t n;
    do {
      n = read(fd, out, size);
    } while (n < 0 && errno == EINTR);
    (void)close(fd);
    if (n == static_cast<ssize_t>(size)) return;
  }
  static std::uint64_t count = 0;
  std::uint64_t x = ++count * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(getpid()) << 40 ^
                    static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  for (std::size_t i = 0; i < size; ++i) {
    // splitmix64: every bit of the inputs reaches every byte.
    x += 0x9E3779B97F4A7C15u;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    out[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
}
#endif

// A fresh temporary name: kTempPrefix and random characters.
bool temp_name(std::string* name) {
  std::uint8_t noise[kTempRandomChars];
#if PARLE_LINUX
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) return false;
#else
  random_bytes(noise, sizeof noise);
#endif
  *name = kTempPrefix;
  for (std::uint8_t b : noise) *name += kTempChars[b % (sizeof kTempChars - 1)];
  return true;
}

// Makes a name for the new file in t's directory with `make` (which creates the entry
// and returns 0, or -1 with errno set) and arms it for the signal handler as it is
// made. 0, or -1 with errno of the last attempt.
template <typename Make>
int make_armed_temp(const Target& t, Make make) {
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    std::string name;
    if (!temp_name(&name)) return -1;
    SignalBlock block;
    std::memcpy(g_temp_name, name.c_str(), name.size() + 1);
    g_temp_dir = t.dir.get();
    if (make(g_temp_name) == 0) {
      g_temp_armed = 1;
      return 0;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Removes the armed temporary file.
void remove_temp() {
  SignalBlock block;
  (void)unlinkat(g_temp_dir, g_temp_name, 0);
  g_temp_armed = 0;
}

// Renames the armed temporary file over the target and syncs the directory; 0, or -1
// with the temporary file removed.
int rename_into_place(const Target& t, ReplaceFailure* why) {
  {
    SignalBlock block;
    if (renameat(t.dir.get(), g_temp_name, t.dir.get(), t.name.c_str()) != 0) {
      const int error = errno;
      (void)unlinkat(t.dir.get(), g_temp_name, 0);
      g_temp_armed = 0;
      *why = error == EPERM || error == EACCES ? ReplaceFailure::kNotPermitted
                                               : failure_of(error, ReplaceFailure::kIo);
      return -1;
    }
    g_temp_armed = 0;
  }
  // The rename is on the disk once the directory is synced.
  if (t.dir_readable) (void)fsync(t.dir.get());
  return 0;
}

int replace_impl(const char* path, const void* data, std::size_t size, const StagedCopy* staged,
                 ReplaceFailure* why) {
  Target t;
  if ((*why = precheck(path, &t)) != ReplaceFailure::kNone) return -1;
  SignalGuard guard;
  if (t.found && !S_ISREG(t.st.st_mode)) {
    *why = write_in_place(t, data, size);
    return *why == ReplaceFailure::kNone ? 0 : -1;
  }

#if PARLE_LINUX
  if (staged != nullptr) {
    // The staged file is complete: it gets the owner and mode, reaches the disk, and
    // takes a name beside the target, from where the rename below moves it over.
    struct stat staged_st;
    struct stat dir_st;
    if (fstat(staged->fd, &staged_st) == 0 && fstat(t.dir.get(), &dir_st) == 0 && staged_st.st_dev == dir_st.st_dev) {
      if (!set_new_file_mode(staged->fd, t)) {
        *why = ReplaceFailure::kOpen;
        return -1;
      }
      if (fsync(staged->fd) != 0) {
        *why = failure_of(errno, ReplaceFailure::kIo);
        return -1;
      }
      char proc[64];
      (void)std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", staged->fd);
      const auto link = [&](const char* name) {
        return linkat(AT_FDCWD, proc, t.dir.get(), name, AT_SYMLINK_FOLLOW);
      };
      if (make_armed_temp(t, link) == 0) return rename_into_place(t, why);
    }
    // Elsewhere (another file system) or without /proc: the bytes are written as any.
  }
#else
  // Nothing is ever staged here (staged_copy_none.cpp): the bytes are written as any.
  (void)staged;
#endif

  int fd = -1;
  const auto create = [&](const char* name) {
    fd = openat(t.dir.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd < 0 ? -1 : 0;
  };
  if (make_armed_temp(t, create) != 0) {
    *why = failure_of(errno, ReplaceFailure::kOpen);
    return -1;
  }
  Fd file(fd);
  const auto discard = [&](ReplaceFailure failure) {
    file.reset();
    remove_temp();
    *why = failure;
    return -1;
  };
  if (!set_new_file_mode(file.get(), t)) return discard(ReplaceFailure::kOpen);
  int error = 0;
  if (!write_all(file.get(), data, size, &error)) return discard(failure_of(error, ReplaceFailure::kIo));
  if (fsync(file.get()) != 0) return discard(failure_of(errno, ReplaceFailure::kIo));
  if (close(file.release()) != 0) return discard(failure_of(errno, ReplaceFailure::kIo));
  return rename_into_place(t, why);
}

// Whether `name` is one of the temporary names a save makes.
bool is_temp_name(const char* name) {
  if (std::strncmp(name, kTempPrefix, kTempPrefixLength) != 0) return false;
  const char* rest = name + kTempPrefixLength;
  if (std::strlen(rest) != kTempRandomChars) return false;
  for (const char* c = rest; *c != '\0'; ++c) {
    if (std::strchr(kTempChars, *c) == nullptr) return false;
  }
  return true;
}

}  // namespace

int replace_file(const char* path, const void* data, std::size_t size, ReplaceFailure* why) {
  return replace_impl(path, data, size, nullptr, why);
}

int replace_file_staged(const char* path, const StagedCopy& staged, ReplaceFailure* why) {
  return replace_impl(path, staged.bytes, staged.size, &staged, why);
}

int replace_check(const char* path, ReplaceFailure* why) {
  Target t;
  if ((*why = precheck(path, &t)) != ReplaceFailure::kNone) return -1;
  if (t.found && !S_ISREG(t.st.st_mode)) {
    // Written in place: only the entry's own permission counts.
#if PARLE_LINUX
    if (faccessat(t.entry.get(), "", W_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return 0;
    *why = errno == EROFS ? ReplaceFailure::kReadOnlyFs : ReplaceFailure::kReadOnly;
    return -1;
#else
    *why = entry_writable(t);
    return *why == ReplaceFailure::kNone ? 0 : -1;
#endif
  }
  // A new file is made in the directory and renamed there.
  struct stat dir_st;
  if (fstat(t.dir.get(), &dir_st) != 0) {
    *why = ReplaceFailure::kOpen;
    return -1;
  }
#if PARLE_LINUX
  const int access = faccessat(t.dir.get(), "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS);
#else
  const int access = faccessat(t.dir.get(), ".", W_OK | X_OK, AT_EACCESS);
#endif
  if (access != 0) {
    *why = errno == EROFS ? ReplaceFailure::kReadOnlyFs : ReplaceFailure::kOpen;
    return -1;
  }
  // In a sticky directory only the file's owner, the directory's or root may rename
  // over a file.
  const uid_t me = geteuid();
  if (t.found && (dir_st.st_mode & S_ISVTX) != 0 && me != 0 && t.st.st_uid != me &&
      dir_st.st_uid != me) {
    *why = ReplaceFailure::kNotPermitted;
    return -1;
  }
  return 0;
}

std::size_t replace_leftovers(const char* path, std::string* first) {
  Target t;
  if (locate(path, &t) != ReplaceFailure::kNone || !t.dir_readable) return 0;
  const int fd = dup(t.dir.get());
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    (void)close(fd);
    return 0;
  }
  std::size_t count = 0;
  while (const dirent* e = readdir(dir)) {
    struct stat st;
    if (!is_temp_name(e->d_name) || fstatat(t.dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    if (count++ == 0) *first = (t.dir_path == "." ? std::string() : t.dir_path + "/") + e->d_name;
  }
  (void)closedir(dir);
  return count;
}

int replace_output_dir(const char* path) {
#if PARLE_LINUX
  Target t;
  if (locate(path, &t) != ReplaceFailure::kNone || !t.dir_readable) return -1;
  if (t.found && !S_ISREG(t.st.st_mode)) return -1;
  return t.dir.release();
#else
  // Nothing is staged on these systems (staged_copy_none.cpp), so no copy needs it.
  (void)path;
  return -1;
#endif
}
