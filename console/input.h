// One buffered reader of standard input that serves both single keys and
// typed lines, so that nothing typed or piped ahead is lost between them.
#pragma once

#include <cstddef>
#include <string>

namespace console {

constexpr int kKeyEnd = -1;        // end of input
constexpr int kKeyIgnored = -2;    // a key that sends several bytes
constexpr int kKeyRedraw = -3;     // the program goes on after a stop: the
                                   // screen wants drawing again
constexpr int kKeyCancelled = -4;  // Ctrl-C under a CancelOnInterrupt

// Standard input through one buffer, byte by byte, for the terminal's key
// decoding: the next byte without taking it, -1 at end of input or when
// none came within wait_ms (wait_ms < 0 waits as long as it takes),
// kKeyRedraw after a stop, kKeyCancelled for a Ctrl-C that cancels; the
// byte peek_byte returned taken; the two in one.
int peek_byte(int wait_ms);
void skip_byte();
int take_byte(int wait_ms);

// Reads one key press without echo and without waiting for Enter. Returns
// its byte, kKeyIgnored for what a terminal sends as several bytes (ESC [
// ... final, ESC O x, Alt+key, UTF-8 multi-byte characters) and for a lone
// Escape, kKeyRedraw after a stop and going on (Ctrl-Z, then fg), or
// kKeyEnd. When input is not a terminal, one key is one byte.
// Once standard output can no longer be written, input counts as ended.
int read_key();

// A typed line as far as the checks need it.
struct TypedLine {
  std::string head;               // its first bytes
  std::size_t length = 0;         // its whole length
  std::size_t blanks_at_end = 0;  // how many blanks (' ') it ends with
  bool cancelled = false;         // Ctrl-C ended it, under a CancelOnInterrupt
};

// Reads one typed line with the terminal's echo and line editing; keeps
// at most keep bytes of it, however long it is. The line end is not
// kept, nor a CR before it (lines piped from DOS text). Returns false at
// end of input with nothing typed, once output can no longer be written,
// and, with cancelled set, when Ctrl-C ends the line under a
// CancelOnInterrupt (what was typed of it is dropped).
bool read_line(TypedLine& line, std::size_t keep);

// Throws away input typed ahead on a terminal, so that the rest of a
// paste does not turn into menu keys; from a pipe or file, nothing.
// Returns how many whole lines were thrown away.
std::size_t discard_typed_ahead();

}  // namespace console
