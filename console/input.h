// One buffered reader of standard input that serves both single keys and
// typed lines, so that nothing typed or piped ahead is lost between them.
#pragma once

#include <string>

namespace console {

constexpr int kKeyEnd = -1;      // end of input
constexpr int kKeyIgnored = -2;  // a key that sends several bytes

// Reads one key press without echo and without waiting for Enter. Returns
// its byte, kKeyIgnored for what a terminal sends as several bytes (ESC [
// ... final, ESC O x, Alt+key, UTF-8 multi-byte characters) and for a lone
// Escape, or kKeyEnd. When input is not a terminal, one key is one byte.
int read_key();

// Reads one typed line with the terminal's echo and line editing; the
// line end is not kept. Returns false at end of input with nothing typed.
bool read_line(std::string& line);

}  // namespace console
