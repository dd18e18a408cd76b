// The game's characters: code page 437 (IBM PC). Lists may be DOS text
// in 437 or UTF-8; UTF-8 text is composed (a base letter and its
// combining marks become the precomposed letter) and shown in 437, a
// character that 437 lacks as the nearest one it has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace names {

// Whether text holds a byte above 127.
inline bool beyond_ascii(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

// Whether text holds a byte above 127 and is valid UTF-8 throughout (no
// overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// short).
bool is_utf8_text(std::string_view text);

struct GameText {
  std::string bytes;           // code page 437
  std::size_t reduced = 0;     // characters 437 lacks, shown as the nearest
  std::size_t unshowable = 0;  // characters with no stand-in, stored as '?'
};

// UTF-8 text in the game's characters. Composes first, then maps each
// character: ASCII, control characters included, as it is; one that 437
// has to its byte; one it lacks to its stand-in (Ł as L, ř as r, ő as ö),
// counted in reduced; a combining mark that composes with nothing is
// dropped after a character, and unshowable at the start or after a
// control character; any other character is '?', counted in unshowable,
// as is each byte of a sequence that is not valid UTF-8.
GameText utf8_to_cp437(std::string_view utf8);

// 437 bytes as UTF-8, for a screen that shows UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// A list's own encoding, for text written into it.
enum class Encoding { cp437, utf8 };

}  // namespace names
