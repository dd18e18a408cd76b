#include "console/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/terminal.h"

namespace console {
namespace {

class StdinBytes : public InputBytes {
 public:
  int peek(int wait_ms) override {
    if (pos_ == fill_) {
      long n = read_input(buf_, sizeof buf_, wait_ms);
      if (n == kInputCancelled) return kKeyCancelled;
      if (n < 0) return kKeyRedraw;
      if (n == 0) return -1;
      pos_ = 0;
      fill_ = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(buf_[pos_]);
  }
  void skip() override { ++pos_; }
  void drop() { pos_ = fill_ = 0; }

  // The bytes buffered, read first when there are none; empty at end and
  // after a Ctrl-C that cancels (cancelled set). A typed line goes on
  // across a stop.
  std::string_view span(bool& cancelled) {
    int c;
    while ((c = peek(-1)) == kKeyRedraw) {
    }
    cancelled = c == kKeyCancelled;
    if (c < 0) return {};
    return std::string_view(buf_ + pos_, fill_ - pos_);
  }
  // The lines among the bytes buffered.
  std::size_t lines() const {
    return static_cast<std::size_t>(
        std::count(buf_ + pos_, buf_ + fill_, '\n'));
  }
  void advance(std::size_t n) { pos_ += n; }

 private:
  char buf_[65536];
  std::size_t pos_ = 0, fill_ = 0;
};

StdinBytes in;

// Shows what is pending; false once standard output is lost (a closed
// pipe, a full disk).
bool output_ok() {
  std::fflush(stdout);
  return !std::ferror(stdout);
}

}  // namespace

int read_key() {
  if (!output_ok()) return kKeyEnd;
  if (input_is_terminal()) return terminal_key(in);
  // From a pipe or a file, one key is one byte.
  int c = in.take(-1);
  return c == kKeyRedraw || c == kKeyCancelled ? c
         : c < 0                              ? kKeyEnd
         : c >= 0x80                          ? kKeyIgnored
                                              : c;
}

namespace {

// How many blanks a line ends with, counted as its pieces come: blanks
// before a last CR count, as the CR is not part of the line.
struct BlankRun {
  std::size_t run = 0, before_last = 0;
  char last = 0;
  void add(std::string_view piece) {
    for (char c : piece) {
      if (c == ' ') {
        ++run;
      } else {
        before_last = run;
        run = 0;
      }
      last = c;
    }
  }
  std::size_t at_end() const { return last == '\r' ? before_last : run; }
};

}  // namespace

bool read_line(TypedLine& line, std::size_t keep) {
  line = TypedLine{};
  if (!output_ok()) return false;
  bool any = false, ended = false;
  BlankRun blanks;
  while (!ended) {
    std::string_view s = in.span(line.cancelled);
    if (line.cancelled) {
      // Nothing of the line counts, nor what came typed ahead of it.
      discard_typed_ahead();
      return false;
    }
    if (s.empty()) break;
    any = true;
    const void* lf = std::memchr(s.data(), '\n', s.size());
    std::size_t n =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data())
           : s.size();
    if (line.head.size() < keep)
      line.head.append(s.data(), std::min(n, keep - line.head.size()));
    blanks.add(s.substr(0, n));
    line.length += n;
    in.advance(lf ? n + 1 : n);
    ended = lf != nullptr;
  }
  line.blanks_at_end = blanks.at_end();
  if (line.length > 0 && blanks.last == '\r') {
    --line.length;
    if (line.head.size() > line.length) line.head.pop_back();
  }
  return any;
}

std::size_t discard_typed_ahead() {
  if (!input_is_terminal()) return 0;
  const std::size_t lines = in.lines();
  in.drop();
  return lines + flush_typed_input();
}

}  // namespace console
