#include "common/console.h"

#include <cstdarg>
#include <cstdio>

namespace {

[[gnu::format(PARLE_PRINTF, 1, 0)]] int print_stdout(const char* format, va_list args) {
  // (The analyzer loses va_start when it inlines a variadic function into its callers.)
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  return std::vfprintf(stdout, format, args);
}

}  // namespace

// Both go to standard output: the fixed programs print their messages and their
// results in one stream, in the order they were made.
int out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = print_stdout(format, args);
  va_end(args);
  return n;
}

int err_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = print_stdout(format, args);
  va_end(args);
  return n;
}

int buf_printf(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf stores nothing when size is 0 and always terminates otherwise.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}
