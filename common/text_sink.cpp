/*
 * Fills a fixed buffer with text and passes text longer than the whole buffer straight on.
 * Formatted text goes through a 512-byte stack buffer, or a heap buffer when longer. joined_lines
 * turns multi-line text into one line.
 */
#include "common/text_sink.h"

#include <cstdarg>
#include <vector>

void TextSink::write(const char* bytes, std::size_t size) {
  // When the text doesn't fit in the free space, the buffer is flushed first, so the order of
  // bytes is kept.
  if (size > sizeof buffer_ - used_) {
    flush();
    // Long text goes straight on rather than through the buffer.
    if (size > sizeof buffer_) {
      emit(bytes, size);
      return;
    }
  }
  for (std::size_t i = 0; i < size; ++i) buffer_[used_ + i] = bytes[i];
  used_ += size;
}

int sink_printf(TextSink* sink, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up `args`, so the second pass for long text needs this copy.
  va_copy(again, args);
  // (The analyzer loses va_start when it inlines a variadic function into its callers.)
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0 || sink == nullptr) {
    va_end(again);
    return n;
  }
  if (static_cast<std::size_t>(n) < sizeof text) {
    sink->write(text, static_cast<std::size_t>(n));
  } else {
    // One more byte for vsnprintf's terminating null: 600 characters need 601.
    std::vector<char> longer(static_cast<std::size_t>(n) + 1);
    (void)std::vsnprintf(longer.data(), longer.size(), format, again);
    sink->write(longer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return n;
}

std::string joined_lines(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  std::string joined;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      joined += "; ";
    } else {
      joined += text[i];
    }
  }
  return joined;
}
