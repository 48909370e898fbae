// The platform layer on Linux and other POSIX systems: arguments and file names are
// taken as they come, and standard output is written byte for byte already.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>

#include "common/platform.h"

void platform_start(int* argc, char*** argv) {
  (void)argc;
  (void)argv;
}

bool platform_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool platform_entry_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool platform_is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int platform_open_read(const char* path, FileKind* kind) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and some
  // devices for a medium or a carrier. It is cleared again once the type is known.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    (void)close(fd);
    errno = error;
    return -1;
  }
  if (S_ISREG(st.st_mode)) {
    *kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    *kind = FileKind::kDirectory;
  } else if (S_ISFIFO(st.st_mode)) {
    *kind = FileKind::kFifo;
  } else if (S_ISSOCK(st.st_mode)) {
    *kind = FileKind::kSocket;
  } else {
    *kind = FileKind::kDevice;
  }
  return fd;
}

std::FILE* platform_fopen_read(const char* path) {
  FileKind kind;
  const int fd = platform_open_read(path, &kind);
  if (fd < 0) return nullptr;
  if (kind == FileKind::kFifo || kind == FileKind::kSocket) {
    (void)close(fd);
    errno = ESPIPE;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) (void)close(fd);
  return file;
}

void platform_console_utf8() {}

bool platform_console_closes_at_exit() { return false; }
