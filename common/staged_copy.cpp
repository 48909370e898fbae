#include "common/staged_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include "common/replace_file.h"

namespace {

// The file systems on which a page of a shared file mapping, once written, can be
// written again without the file system needing new space.
bool stageable_file_system(int fd) {
  constexpr long kExt = 0xEF53;        // ext2, ext3, ext4
  constexpr long kTmpfs = 0x01021994;  // tmpfs
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == kExt || fs.f_type == kTmpfs;
}

// Copies `size` bytes from the start of `in` to the end of `out` in the kernel.
bool copy_in_kernel(int in, int out, std::size_t size) {
  off_t in_at = 0;
  std::size_t done = 0;
  bool splice_only = false;  // copy_file_range refused this pair of files
  while (done < size) {
    ssize_t n;
    if (!splice_only) {
      n = copy_file_range(in, &in_at, out, nullptr, size - done, 0);
      if (n < 0 && done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        splice_only = true;
        continue;
      }
    } else {
      n = sendfile(out, in, &in_at, size - done);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the input ended early
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The copy with SIGXFSZ ignored: a file-size limit makes it fail here instead of
// ending the process.
bool copy_under_size_limit(int in, int out, std::size_t size) {
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, &old);
  const bool copied = copy_in_kernel(in, out, size);
  (void)sigaction(SIGXFSZ, &old, nullptr);
  return copied;
}

}  // namespace

int stage_copy(int input_fd, std::size_t size, std::size_t room, const char* output, StagedCopy* staged) {
  *staged = StagedCopy{};
  if (size == 0) return -1;
  // A device or a FIFO is written in place by the save, and a directory refused: there
  // is nothing to stage for them (replace_output_dir says no).
  const int dir = replace_output_dir(output);
  if (dir < 0) return -1;
  const int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  (void)close(dir);
  if (fd < 0) return -1;
  staged->fd = fd;
  staged->size = size;
  if (stageable_file_system(fd) && copy_under_size_limit(input_fd, fd, size)) {
    // Private zeroed memory for the whole span first, then the copy mapped over its start.
    const std::size_t mapped = stage_room_offset(size) + room;
    void* span = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* map = span == MAP_FAILED ? MAP_FAILED
                                   : mmap(span, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (span != MAP_FAILED) {
      staged->bytes = static_cast<std::uint8_t*>(span);
      staged->mapped = mapped;
    }
    // The copy has taken the disk space of every page (a full disk failed it above), so
    // writing a page later never needs more of it on these file systems. The pages are
    // mapped in one go rather than fault by fault.
    if (map != MAP_FAILED && madvise(map, size, MADV_POPULATE_READ) == 0) {
      // The bytes start for the disk now, and the save's sync waits only for the rest.
      (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      return 0;
    }
  }
  stage_release(staged);
  return -1;
}

bool stage_available() { return true; }

void stage_release(StagedCopy* staged) {
  if (staged->bytes != nullptr) (void)munmap(staged->bytes, staged->mapped);
  if (staged->fd >= 0) (void)close(staged->fd);
  *staged = StagedCopy{};
}
