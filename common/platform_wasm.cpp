// The platform layer in the browser module: no file system, no console, no saves. The
// page hands the core the image's bytes and takes the new image back as bytes; the calls
// that would touch files answer that there are none.
#include <cerrno>
#include <cstdlib>

#include "common/platform.h"
#include "common/populated.h"
#include "common/replace_file.h"
#include "common/staged_copy.h"

void platform_start(int*, char***) {}

bool platform_exists(const char*) { return false; }

bool platform_entry_exists(const char*) { return false; }

bool platform_is_directory(const char*) { return false; }

int platform_open_read(const char*, FileKind*) {
  errno = ENOSYS;
  return -1;
}

std::FILE* platform_fopen_read(const char*) {
  errno = ENOSYS;
  return nullptr;
}

void platform_console_utf8() {}

bool platform_console_closes_at_exit() { return false; }

void* alloc_populated(std::size_t size) { return std::malloc(size); }

int replace_file(const char*, const void*, std::size_t, ReplaceFailure* why) {
  *why = ReplaceFailure::kOpen;
  return -1;
}

int replace_file_staged(const char*, const StagedCopy&, ReplaceFailure* why) {
  *why = ReplaceFailure::kOpen;
  return -1;
}

int replace_check(const char*, ReplaceFailure* why) {
  *why = ReplaceFailure::kOpen;
  return -1;
}

std::size_t replace_leftovers(const char*, std::string*) { return 0; }

int replace_output_dir(const char*) { return -1; }
