#include "volume/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/populated.h"
#include "common/staged_copy.h"

namespace {

// A descriptor closed when it goes.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) (void)close(fd);
  }
};

int fail(SourceResult* result, SourceFailure failure, int error_number = 0) {
  result->failure = failure;
  result->error_number = error_number;
  return -1;
}

// A block for `size` bytes and `room` more, zeroed; one byte at least.
std::uint8_t* new_block(std::size_t size, std::size_t room) {
  const std::size_t bytes = stage_room_offset(size) + room;
  return static_cast<std::uint8_t*>(alloc_populated(bytes > 0 ? bytes : 1));
}

// The file copied into a staged copy beside `output`, or null where that cannot be done
// (nothing printed; the caller reads the file the ordinary way).
StagedCopy* stage(int fd, std::size_t size, std::size_t room, const char* output) {
  auto* staged = new (std::nothrow) StagedCopy;
  if (staged == nullptr) return nullptr;
  if (stage_copy(fd, size, room, output, staged) < 0) {
    delete staged;
    return nullptr;
  }
  // A file whose length changed during the copy is read the ordinary way, which tells
  // whether it is still changing.
  struct stat after;
  if (fstat(fd, &after) != 0 || after.st_size != static_cast<off_t>(size)) {
    stage_release(staged);
    delete staged;
    return nullptr;
  }
  return staged;
}

// Reads up to `want` bytes into `at`, to the end of the file; the count, or -1.
long long read_up_to(int fd, std::uint8_t* at, std::size_t want) {
  std::size_t have = 0;
  while (have < want) {
    // Windows' read takes an unsigned int of bytes; no image comes near that.
#ifdef _WIN32
    const int n = read(fd, at + have, static_cast<unsigned>(want - have));
#else
    const ssize_t n = read(fd, at + have, want - have);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(have);
}

}  // namespace

int vol_read_source(const char* path, const SourceRequest& request, ImageBlock* block, SourceResult* result) {
  *block = ImageBlock{};
  *result = SourceResult{};
  OpenFile file;
  file.fd = platform_open_read(path, &result->kind);
  if (file.fd < 0) return fail(result, SourceFailure::kOpen, errno);
  const FileKind kind = result->kind;
  // Reading a FIFO or a socket waits for a writer, for ever if none comes.
  if (kind == FileKind::kFifo || kind == FileKind::kSocket) return fail(result, SourceFailure::kNotAFile);
  if (request.regular_only && kind != FileKind::kRegular) return fail(result, SourceFailure::kNotAFile);

  // The length from the end of the file, as for a block device (a real floppy drive).
  const off_t end = lseek(file.fd, 0, SEEK_END);
  if (end < 0) return fail(result, SourceFailure::kSeekEnd, errno);
  if (lseek(file.fd, 0, SEEK_SET) != 0) return fail(result, SourceFailure::kSeekSet, errno);
  result->length = static_cast<unsigned long long>(end);
  if (result->length > request.limit) return fail(result, SourceFailure::kTooLarge);
  const auto size = static_cast<std::size_t>(end);

  if (request.stage_for != nullptr && kind == FileKind::kRegular && size > 0) {
    if (StagedCopy* staged = stage(file.fd, size, request.room, request.stage_for)) {
      *block = ImageBlock{staged->bytes, size, staged};
      return 0;
    }
  }
  // One byte more than the length when the end is checked, so that the same read sees it.
  std::uint8_t* bytes = new_block(size + (request.check_end ? 1 : 0), request.room);
  if (bytes == nullptr) return fail(result, SourceFailure::kMemory);
  const long long got = read_up_to(file.fd, bytes, size + (request.check_end ? 1 : 0));
  if (got < 0 || static_cast<std::size_t>(got) < size) {
    const int error_number = got < 0 ? errno : 0;
    std::free(bytes);
    return fail(result, SourceFailure::kRead, error_number);
  }
  if (static_cast<std::size_t>(got) > size) {
    std::free(bytes);
    return fail(result, SourceFailure::kChanged);
  }
  // The byte read past a file that ended is zero again, as the room behind it must be.
  if (request.check_end) bytes[size] = 0;
  *block = ImageBlock{bytes, size, nullptr};
  return 0;
}

int vol_read_stream(int fd, const SourceRequest& request, ImageBlock* block, SourceResult* result) {
  *block = ImageBlock{};
  *result = SourceResult{};
  // Read until the end, one byte past the limit at most, into a block of the limit's size.
  std::uint8_t* bytes = new_block(request.limit + 1, request.room);
  if (bytes == nullptr) return fail(result, SourceFailure::kMemory);
  const long long got = read_up_to(fd, bytes, request.limit + 1);
  if (got < 0) {
    const int error_number = errno;
    std::free(bytes);
    return fail(result, SourceFailure::kRead, error_number);
  }
  const auto size = static_cast<std::size_t>(got);
  if (size > request.limit) {
    std::free(bytes);
    return fail(result, SourceFailure::kTooLarge);
  }
  // The room behind the bytes starts where it would for a file of this length.
  const std::size_t room_at = stage_room_offset(size);
  if (room_at > size) std::memset(bytes + size, 0, room_at - size);
  *block = ImageBlock{bytes, size, nullptr};
  return 0;
}

bool vol_copy_block(const std::uint8_t* data, std::size_t size, std::size_t room, ImageBlock* block) {
  *block = ImageBlock{};
  std::uint8_t* bytes = new_block(size, room);
  if (bytes == nullptr) return false;
  if (size > 0) std::memcpy(bytes, data, size);
  *block = ImageBlock{bytes, size, nullptr};
  return true;
}

void vol_release_block(ImageBlock* block) {
  if (block->staged != nullptr) {
    stage_release(block->staged);
    delete block->staged;
  } else {
    std::free(block->bytes);
  }
  *block = ImageBlock{};
}
