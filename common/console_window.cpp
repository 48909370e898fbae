/*
 * Asks for Enter before exit only where the platform reports a console window that closes with the
 * program; both entry points share one line-draining reader.
 */
#include "common/console_window.h"

#include <cstdio>

#include "common/platform.h"

namespace {

void read_to_line_end() {
  int c = 0;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}

}  // namespace

void keep_console_window_open() {
  if (!platform_console_closes_at_exit()) return;
  (void)std::fflush(stdout);
  (void)std::fputs("Press Enter to close this window.", stderr);
  read_to_line_end();
}

void finish_console_answer_line() {
  if (platform_console_closes_at_exit()) read_to_line_end();
}
