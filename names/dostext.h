// Reading names files by the MS-DOS text convention: CR bytes are dropped
// wherever they stand and a Ctrl-Z byte ends the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "names/file.h"

namespace names {

// Where the reader gets its bytes: an open file or, in tests, a string.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; returns the count, 0 at the end, -1 on an error
  // (with its code in err).
  virtual long read(char* buf, std::size_t n, int& err) = 0;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* buf, std::size_t n, int& err) override;

 private:
  std::string_view text_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(Handle h) : h_(h) {}
  long read(char* buf, std::size_t n, int& err) override {
    return read_some(h_, buf, n, err);
  }

 private:
  Handle h_;
};

// Streams the text of a names file with the DOS rules applied. The rules
// are applied once to each block read (CRs taken out, the text cut at a
// Ctrl-Z), so that pieces and lines are found with memchr.
class DosReader {
 public:
  explicit DosReader(ByteSource& src) : src_(src) {}
  DosReader(const DosReader&) = delete;
  DosReader& operator=(const DosReader&) = delete;

  // Fetches one piece: the characters up to and including the next line
  // feed, but at most max_chars of them (max_chars <= kHead). Returns
  // false, leaving piece untouched, when no character was left. Sets
  // eof() when the read ran into the end of the text (nothing fetched, or
  // a final piece without line feed); a read that stops at a line feed or
  // at max_chars does not.
  bool read_piece(std::string& piece, std::size_t max_chars);
  // The same, without keeping the piece.
  bool skip_piece(std::size_t max_chars);

  // Hands out the text line by line in chunks that view the reader's
  // buffer (valid until the next call). line_end tells whether the chunk
  // ends its line; a line always ends in a line feed, one being added to a
  // final line that has none. The first chunk of a line is the whole line
  // or holds at least kHead bytes. Returns false at the end of the text.
  bool read_chunk(std::string_view& chunk, bool& line_end);

  // Hands out all the text not yet handed out, a buffer's worth at a
  // time, a line feed added to a final line that has none. Returns false
  // at the end. For copying the rest of a file as it is.
  bool read_rest(std::string_view& block);

  // Fetches one whole line, however long, always ending in a line feed.
  // Returns false at the end. Memory grows with the line: for tests.
  bool read_line(std::string& line);

  bool eof() const { return eof_; }
  // The error code of a failed read of the source, 0 when there was none.
  // A read error ends the text.
  int error() const { return error_; }

  static constexpr std::size_t kHead = 256;

 private:
  // Makes at least want bytes of text available from pos_, unless the
  // text ends first; returns how many are.
  std::size_t fill(std::size_t want);
  // Applies the rules to n bytes just read at end_.
  void clean(std::size_t n);

  ByteSource& src_;
  static constexpr std::size_t kBuffer = 65536;
  char buf_[kBuffer + 1];  // room for a line feed added at the end
  std::size_t pos_ = 0, end_ = 0;  // the text not yet handed out
  bool ended_ = false;     // source exhausted, failed, or Ctrl-Z seen
  bool mid_line_ = false;  // read_chunk stopped inside a line
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace names
