// Reading names files by the MS-DOS text convention: CR bytes are dropped
// wherever they stand and a Ctrl-Z byte ends the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace names {

// Where the reader gets its bytes: a file descriptor or, in tests, a string.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; returns the count, 0 at the end, -1 on error
  // (with errno set).
  virtual long read(char* buf, std::size_t n) = 0;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* buf, std::size_t n) override;

 private:
  std::string_view text_;
};

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* buf, std::size_t n) override;

 private:
  int fd_;
};

// Streams the text of a names file with the DOS rules applied.
class DosReader {
 public:
  explicit DosReader(ByteSource& src) : src_(src) {}

  // Fetches one piece: the characters up to and including the next line
  // feed, but at most max_chars of them. Returns false, leaving piece
  // untouched, when no character was left. Sets eof() when the read ran
  // into the end of the text (nothing fetched, or a final piece without
  // line feed); a read that stops at a line feed or at max_chars does not.
  bool read_piece(std::string& piece, std::size_t max_chars);

  // Fetches one whole line, however long, always ending in a line feed:
  // one is added to a final line that has none. Returns false at the end.
  bool read_line(std::string& line);

  bool eof() const { return eof_; }
  // errno of a failed read of the source, 0 when there was none. A read
  // error ends the text.
  int error() const { return error_; }

 private:
  // Next byte of the text after the DOS rules, or -1 at its end.
  int next();
  // Whether the text has another byte, without taking it.
  bool more();

  ByteSource& src_;
  char buf_[65536];
  std::size_t pos_ = 0, fill_ = 0;
  bool ended_ = false;  // source exhausted, failed, or Ctrl-Z seen
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace names
