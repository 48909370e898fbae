// Staging on systems without Linux's unnamed files and in-kernel copies, and in a Linux
// build made with the plain POSIX calls alone: never taken, so the programs read their
// input into memory and save it with replace_file.
#include "common/replace_file.h"
#include "common/staged_copy.h"

int stage_copy(int, std::size_t, std::size_t, const char*, StagedCopy* staged) {
  *staged = StagedCopy{};
  return -1;
}

void stage_release(StagedCopy* staged) { *staged = StagedCopy{}; }

bool stage_available() { return false; }
