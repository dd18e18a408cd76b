#include "console/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/terminal.h"

namespace console {
namespace {

unsigned char buf[4096];
std::size_t pos = 0, fill = 0;

// How long the rest of an escape sequence may take to arrive.
constexpr int kSequenceMs = 50;

// Refills the buffer. wait_ms < 0 blocks. Returns false at end of input,
// on error, or when nothing came within wait_ms.
bool refill(int wait_ms) {
  if (wait_ms >= 0) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r;
    do r = poll(&p, 1, wait_ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
  }
  ssize_t n;
  do n = ::read(STDIN_FILENO, buf, sizeof buf);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  pos = 0;
  fill = static_cast<std::size_t>(n);
  return true;
}

int peek(int wait_ms) {
  if (pos == fill && !refill(wait_ms)) return -1;
  return buf[pos];
}

int take(int wait_ms) {
  int c = peek(wait_ms);
  if (c >= 0) ++pos;
  return c;
}

void skip_escape() {
  int c = peek(kSequenceMs);
  if (c < 0 || c == 0x1B) return;  // a lone Escape
  ++pos;
  if (c == '[') {
    // Parameter and intermediate bytes, then one final byte.
    while ((c = take(kSequenceMs)) >= 0 && !(c >= 0x40 && c <= 0x7E)) {
    }
  } else if (c == 'O') {
    take(kSequenceMs);
  }
  // Anything else was Alt plus that key, now consumed.
}

void skip_utf8_tail(int lead) {
  int tail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  while (tail-- > 0) {
    int c = peek(kSequenceMs);
    if (c < 0x80 || c > 0xBF) return;
    ++pos;
  }
}

}  // namespace

int read_key() {
  std::fflush(stdout);
  if (!input_is_terminal()) {
    // From a pipe or a file, one key is one byte.
    int c = take(-1);
    return c < 0 ? kKeyEnd : c >= 0x80 ? kKeyIgnored : c;
  }
  enable_raw();
  int c = take(-1);
  int key;
  if (c < 0 || c == eof_key()) {
    key = kKeyEnd;
  } else if (c == 0x1B) {
    skip_escape();
    key = kKeyIgnored;
  } else if (c >= 0x80) {
    if (c >= 0xC0 && c <= 0xF7) skip_utf8_tail(c);
    key = kKeyIgnored;
  } else {
    key = c;
  }
  disable_raw();
  return key;
}

bool read_line(std::string& line) {
  std::fflush(stdout);
  line.clear();
  for (;;) {
    int c = take(-1);
    if (c < 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace console
