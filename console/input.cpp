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
    if (n < 0) return static_cast<int>(n);  // kKeyRedraw, kKeyCancelled
    if (n == 0) return kKeyEnd;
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
  return c >= 0x80 ? kKeyIgnored : c;
}

bool read_line(TypedLine& line, std::size_t keep) {
  line = TypedLine{};
  if (!output_ok()) return false;
  const auto add = [&](int c) {
    if (line.head.size() < keep) line.head.push_back(static_cast<char>(c));
    ++line.length;
    line.blanks_at_end = c == ' ' ? line.blanks_at_end + 1 : 0;
  };
  // A CR counts once a byte after it shows that it does not end the line.
  bool cr = false;
  int c;
  while ((c = take_byte(-1)) != '\n') {
    if (c == kKeyRedraw) continue;  // a typed line goes on across a stop
    if (c == kKeyCancelled) {
      // Nothing of the line counts, nor what came typed ahead of it.
      line.cancelled = true;
      discard_typed_ahead();
      return false;
    }
    if (c < 0) break;
    if (cr) add('\r');
    cr = c == '\r';
    if (!cr) add(c);
  }
  return c == '\n' || cr || line.length > 0;
}

std::size_t discard_typed_ahead() {
  if (!input_is_terminal()) return 0;
  const auto lines = std::count(buf + pos, buf + fill, '\n');
  pos = fill = 0;
  return static_cast<std::size_t>(lines) + flush_typed_input();
}

}  // namespace console
