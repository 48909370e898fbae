// Where a library call writes its lines: a caller's sink, never a process-wide stream.
//
// The libraries report what they do and why they fail as text lines ("can't find
// 'KEEP.TLK'", a patch record's progress line, a rendered record of a conversation file).
// Each call that reports takes the sink to write them to. The fixed programs hand over a
// sink on standard output, where their messages have always gone; parle and the browser
// module hand over a StringSink and get the lines back as a value, to word their own
// messages or to show the text.
//
// A sink buffers single characters (put, write) and writes formatted text (sink_printf)
// after what it buffered, so everything comes out in the order it was given. flush()
// passes the buffer on; the owner flushes before anything else writes to the same
// destination. A null TextSink* is accepted by sink_printf and discards.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/console.h"

class TextSink {
 public:
  TextSink() = default;
  virtual ~TextSink() = default;
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  void write(const char* bytes, std::size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Passes what is buffered on to the destination.
  void flush() {
    if (used_ > 0) emit(buffer_, used_);
    used_ = 0;
  }

 protected:
  // Receives every byte, in order, in pieces of any size.
  virtual void emit(const char* bytes, std::size_t size) = 0;

 private:
  char buffer_[4096];
  std::size_t used_ = 0;
};

// Appends to a string; text() flushes and returns everything so far.
class StringSink final : public TextSink {
 public:
  ~StringSink() override = default;
  const std::string& text() {
    flush();
    return text_;
  }

 private:
  void emit(const char* bytes, std::size_t size) override { text_.append(bytes, size); }
  std::string text_;
};

// Writes to a C stdio stream (stdout for the fixed programs); flushed when it goes.
class FileSink final : public TextSink {
 public:
  explicit FileSink(std::FILE* stream) : stream_(stream) {}
  ~FileSink() override { flush(); }

 private:
  void emit(const char* bytes, std::size_t size) override { (void)std::fwrite(bytes, 1, size, stream_); }
  std::FILE* stream_;
};

// The lines of `text` as one line: each line end but the last becomes "; " and the last
// is dropped ("can't find 'A'\nillegal cluster 0x5\n" gives "can't find 'A'; illegal
// cluster 0x5"), for a library's lines folded into a message of the caller's.
std::string joined_lines(const std::string& text);

// Formats like printf into `sink` (nothing when it is null); returns the text's length.
[[gnu::format(PARLE_PRINTF, 2, 3)]] int sink_printf(TextSink* sink, const char* format, ...);
