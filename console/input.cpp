#include "console/input.h"

#include <algorithm>
#include <cstdio>

#include "console/terminal.h"

namespace console {
namespace {

// Standard input's bytes read but not yet taken: buf[pos] to buf[fill].
char buf[65536];
std::size_t pos = 0, fill = 0;

// Shows what is pending; false once standard output is lost (a closed
// pipe, a full disk).
bool output_ok() {
  std::fflush(stdout);
  return !std::ferror(stdout);
}

}  // namespace

int peek_byte(int wait_ms) {
  if (pos == fill) {
    const long n = read_input(buf, sizeof buf, wait_ms);
    if (n == kInputCancelled) return kKeyCancelled;
    if (n < 0) return kKeyRedraw;
    if (n == 0) return -1;
    pos = 0;
    fill = static_cast<std::size_t>(n);
  }
  return static_cast<unsigned char>(buf[pos]);
}

void skip_byte() { ++pos; }

int take_byte(int wait_ms) {
  const int c = peek_byte(wait_ms);
  if (c >= 0) ++pos;
  return c;
}

int read_key() {
  if (!output_ok()) return kKeyEnd;
  if (input_is_terminal()) return terminal_key();
  // From a pipe or a file, one key is one byte.
  const int c = take_byte(-1);
  if (c < 0 && c != kKeyRedraw && c != kKeyCancelled) return kKeyEnd;
  return c >= 0x80 ? kKeyIgnored : c;
}

bool read_line(TypedLine& line, std::size_t keep) {
  line = TypedLine{};
  if (!output_ok()) return false;
  // The blanks the line ends with, and those before its last byte (-1:
  // none yet): a last CR is not part of the line.
  std::size_t blanks = 0, blanks_before_last = 0;
  int c, last = -1;
  while ((c = take_byte(-1)) != '\n') {
    if (c == kKeyRedraw) continue;  // a typed line goes on across a stop
    if (c == kKeyCancelled) {
      // Nothing of the line counts, nor what came typed ahead of it.
      line.cancelled = true;
      discard_typed_ahead();
      return false;
    }
    if (c < 0) break;
    if (line.head.size() < keep) line.head.push_back(static_cast<char>(c));
    ++line.length;
    blanks_before_last = blanks;
    blanks = c == ' ' ? blanks + 1 : 0;
    last = c;
  }
  line.blanks_at_end = last == '\r' ? blanks_before_last : blanks;
  if (last == '\r') {
    --line.length;
    if (line.head.size() > line.length) line.head.pop_back();
  }
  return c == '\n' || last >= 0;
}

std::size_t discard_typed_ahead() {
  if (!input_is_terminal()) return 0;
  const auto lines = std::count(buf + pos, buf + fill, '\n');
  pos = fill = 0;
  return static_cast<std::size_t>(lines) + flush_typed_input();
}

}  // namespace console
