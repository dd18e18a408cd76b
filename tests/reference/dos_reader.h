// The reading of names files as the program did it before its one list
// reader, kept as the reference that reader is tested against: a source
// that turns each UTF-8 line into code page 437 (Cp437Source), under a
// reader of the DOS text rules (DosReader): CR bytes dropped wherever
// they stand, a Ctrl-Z ending the text, pieces of at most max_chars.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "names/cp437.h"
#include "names/list_reader.h"

namespace reference {

using names::ByteSource;

inline std::size_t count_byte(const char* p, std::size_t n, char c) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += p[i] == c;
  return total;
}

// Streams the text of a names file with the DOS rules applied. The text
// is cut at a Ctrl-Z once per block read. CRs are taken out of each block
// as it is read (Mode::pieces), or, for a reader that goes line by line
// (Mode::lines), out of each line as it is handed out: there the usual
// CR before a line feed costs no move of the text. Every call works in
// both modes; the mode only decides where the work is done.
class DosReader {
 public:
  enum class Mode { pieces, lines };
  explicit DosReader(ByteSource& src, Mode mode = Mode::pieces)
      : src_(src), lines_(mode == Mode::lines) {}
  DosReader(const DosReader&) = delete;
  DosReader& operator=(const DosReader&) = delete;

  // Fetches one piece: the characters up to and including the next line
  // feed, but at most max_chars of them (max_chars <= kHead). Returns
  // false, leaving piece untouched, when no character was left. Sets
  // eof() when the read ran into the end of the text (nothing fetched, or
  // a final piece without line feed); a read that stops at a line feed or
  // at max_chars does not.
  bool read_piece(std::string& piece, std::size_t max_chars);
  // The same, the piece a view of the reader's buffer, valid until the
  // next call.
  bool read_piece(std::string_view& piece, std::size_t max_chars);
  // The same, without keeping the piece.
  bool skip_piece(std::size_t max_chars) {
    // Most pieces lie whole in the buffer, its CRs already out: no fill.
    if (end_ - pos_ < max_chars || clean_to_ < end_)
      return skip_piece_slow(max_chars);
    const char* p = buf_ + pos_;
    const void* lf = std::memchr(p, '\n', max_chars);
    name_size_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p)
                    : max_chars;
    pos_ += lf ? name_size_ + 1 : max_chars;
    return true;
  }

  // Hands out the text line by line in chunks that view the reader's
  // buffer (valid until the next call). line_end tells whether the chunk
  // ends its line; a line always ends in a line feed, one being added to a
  // final line that has none. The first chunk of a line is the whole line
  // or holds at least kHead bytes. Returns false at the end of the text.
  bool read_chunk(std::string_view& chunk, bool& line_end) {
    // Most lines lie whole in the buffer.
    if (!mid_line_ && pos_ < end_) {
      char* p = buf_ + pos_;
      if (void* lf = std::memchr(p, '\n', end_ - pos_)) {
        std::size_t n = static_cast<std::size_t>(static_cast<char*>(lf) - p);
        std::size_t skip = 0;
        if (pos_ >= clean_to_) {
          // A CR before the line feed: the line feed takes its place.
          if (n > 0 && p[n - 1] == '\r') {
            --n;
            skip = 1;
          }
          if (std::memchr(p, '\r', n)) return read_chunk_slow(chunk, line_end);
          p[n] = '\n';
        }
        chunk = std::string_view(p, n + 1);
        pos_ += n + 1 + skip;
        line_end = true;
        ++lines_read_;
        return true;
      }
    }
    return read_chunk_slow(chunk, line_end);
  }

  // Mode::lines: hands out, straight from the buffer, a run of whole
  // lines that each end in CR LF and hold no other CR (so the run is
  // already in its written form), taking lines while keep(body) holds
  // for each, body being the line without its CR LF. Stops at the first
  // other line, and where the buffer ends. Returns false when it took no
  // line (run is then empty); read_chunk takes what it stopped at.
  template <class Keep>
  bool read_crlf_run(std::string_view& run, Keep keep) {
    char* start = buf_ + pos_;
    char* p = start;
    if (lines_ && !mid_line_ && pos_ >= clean_to_) {
      char* end = buf_ + end_;
      std::size_t taken = 0;
      while (p < end) {
        char* lf = static_cast<char*>(std::memchr(p, '\n', end - p));
        if (!lf || lf == p || lf[-1] != '\r' ||
            !keep(std::string_view(p, static_cast<std::size_t>(lf - 1 - p))))
          break;
        p = lf + 1;
        ++taken;
      }
      // Each line taken ends in CR LF, so a CR anywhere else in them shows
      // as more CRs than lines: counted once for the run, not per line.
      // Then the run stops before the first line that holds one.
      if (taken > 0 && count_byte(start, static_cast<std::size_t>(p - start),
                                  '\r') != taken) {
        char* stop = p;
        p = start;
        taken = 0;
        while (p < stop) {
          char* lf = static_cast<char*>(std::memchr(p, '\n', stop - p));
          if (std::memchr(p, '\r', static_cast<std::size_t>(lf - 1 - p))) break;
          p = lf + 1;
          ++taken;
        }
      }
      lines_read_ += taken;
    }

    run = std::string_view(start, static_cast<std::size_t>(p - start));
    pos_ += run.size();
    return !run.empty();
  }

  // Fetches one whole line, however long, always ending in a line feed.
  // Returns false at the end. Memory grows with the line: for tests.
  bool read_line(std::string& line);

  // Fetches the next line without its line feed, keeping at most keep
  // bytes of it in head however long it is; length is its whole length.
  // Returns false at the end.
  bool read_line_head(std::string& head, std::size_t keep, std::size_t& length);

  bool eof() const { return eof_; }
  // How many whole lines read_chunk and read_crlf_run have handed out.
  std::size_t lines_read() const { return lines_read_; }
  // The characters of the last piece skipped or read, its line feed not
  // counted.
  std::size_t name_size() const { return name_size_; }
  // The error code of a failed read of the source, 0 when there was none.
  // A read error ends the text.
  int error() const { return error_; }

  static constexpr std::size_t kHead = 256;

 private:
  // Makes at least want bytes of text available from pos_, unless the
  // text ends first; returns how many are.
  // Without tidy, the text fetched in Mode::lines keeps its CRs.
  std::size_t fill(std::size_t want, bool tidy = true);
  bool read_chunk_slow(std::string_view& chunk, bool& line_end);
  bool skip_piece_slow(std::size_t max_chars);
  // Applies the rules to n bytes just read at end_.
  void clean(std::size_t n);
  // Takes the CRs out of the text from clean_to_ on.
  void clean_rest();

  ByteSource& src_;
  static constexpr std::size_t kBuffer = 65536;
  char buf_[kBuffer + 1];  // room for a line feed added at the end
  const bool lines_;
  std::size_t pos_ = 0, end_ = 0;  // the text not yet handed out
  // Text from here to end_ may still hold CRs (Mode::lines only).
  std::size_t clean_to_ = 0;
  bool ended_ = false;     // source exhausted, failed, or Ctrl-Z seen
  bool mid_line_ = false;  // read_chunk stopped inside a line
  bool eof_ = false;
  std::size_t name_size_ = 0;
  std::size_t lines_read_ = 0;
  int error_ = 0;
};

// A ByteSource that hands out another's text in the game's characters: a
// UTF-8 byte-order mark at the very start is skipped, and each line
// (split at LF, which it keeps) that is_utf8_text is converted by
// utf8_to_cp437; every other line passes byte for byte. CR and Ctrl-Z are
// ASCII and pass through, so the DOS reading rules apply after it as
// before. A line of more than kMaxLine bytes, its LF counted, passes as
// it is, so memory stays bounded. Runs of lines without a byte above 127
// are read straight into the caller's buffer and only scanned.
// A read error of the wrapped source is reported after the text before
// it has been handed out.
class Cp437Source : public ByteSource {
 public:
  explicit Cp437Source(ByteSource& src) : src_(src) {}
  Cp437Source(const Cp437Source&) = delete;
  Cp437Source& operator=(const Cp437Source&) = delete;

  long read(char* buf, std::size_t n, int& err) override;

  // Characters shown as a stand-in, and unshowable ones, so far.
  std::size_t reduced() const { return reduced_; }
  std::size_t unshowable() const { return unshowable_; }

  static constexpr std::size_t kMaxLine = 65536;

 private:
  // Reads more of the source into the buffer; false when none came.
  bool fill();
  // Judges what was read: whole lines become ready, converted or not.
  void process();
  // Hands on n bytes from in_ as they are.
  void pass(std::size_t n);
  // Hands on the line [in_, stop), converted when it is UTF-8 text.
  void finish_line(std::size_t stop);
  // Reads into the caller's buffer, keeping in the buffer only a line
  // that holds a byte above 127 and the unfinished last line.
  long read_direct(char* out, std::size_t n, int& err);

  ByteSource& src_;
  // [pos_, ready_) is ready to hand out; [in_, end_) is read text not yet
  // judged: the current line from in_, scanned up to scan_.
  char buf_[kMaxLine];
  std::size_t pos_ = 0, ready_ = 0, in_ = 0, scan_ = 0, end_ = 0;
  bool line_high_ = false;  // the current line holds a byte above 127
  bool raw_ = false;        // the current line is too long: passed as is
  bool start_ = true;       // the byte-order mark is still to be looked for
  bool ended_ = false;      // the source is used up or failed
  int error_ = 0;           // the source's error, reported at the end
  std::size_t reduced_ = 0, unshowable_ = 0;
  std::string line_;  // a converted line
};

// Text as the game will show it: utf8_to_cp437 when is_utf8_text, else
// its bytes as they are (DOS text, ASCII).
std::string line_to_cp437(std::string_view line);

// How many of the game's characters a typed name is: for UTF-8 the length
// in 437 after composition (Castellanoé is 11), else its bytes.
std::size_t game_length(std::string_view text);

}  // namespace reference
