#include "names/cp437.h"

#include <algorithm>
#include <cstdint>

namespace names {

namespace {

struct ToByte {
  char32_t cp;
  unsigned char byte;
  bool reduced;
};
struct Pair {
  char32_t base, mark, composed;
};
struct Range {
  char32_t first, last;
};

#include "names/cp437_tables.inc"

constexpr char32_t kBad = 0xFFFD;  // stands for a byte that is no UTF-8

// Decodes the character at p (n > 0 bytes left); returns its length, or
// 0 when the bytes there are no valid UTF-8. The range of the first
// continuation byte rules out overlong forms, surrogates and what lies
// above U+10FFFF.
std::size_t decode(const unsigned char* p, std::size_t n, char32_t& cp) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  // A continuation byte, the lead of an overlong form of two bytes, or one
  // above what leads to U+10FFFF: no character starts there.
  if (b < 0xC2 || b > 0xF4) return 0;
  const unsigned need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  if (n <= need) return 0;
  unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
  unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  cp = b & (0x3F >> need);
  for (unsigned k = 1; k <= need; ++k) {
    if (p[k] < lo || p[k] > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = cp << 6 | (p[k] & 0x3F);
  }
  return need + 1;
}

bool is_mark(char32_t c) {
  if (c < 0x300) return false;
  auto it =
      std::upper_bound(std::begin(kMarks), std::end(kMarks), c,
                       [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(kMarks) && c <= (it - 1)->last;
}

// The precomposed character of base and mark, or 0.
char32_t compose(char32_t base, char32_t mark) {
  auto it = std::lower_bound(
      std::begin(kPairs), std::end(kPairs), Pair{base, mark, 0},
      [](const Pair& a, const Pair& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
      });
  return it != std::end(kPairs) && it->base == base && it->mark == mark
             ? it->composed
             : 0;
}

// One character in the game's characters: ASCII as it is, one that 437
// has to its byte, any other '?'.
void put(char32_t c, GameText& t) {
  if (c < 0x80) {
    t.bytes.push_back(static_cast<char>(c));
    return;
  }
  auto it =
      std::lower_bound(std::begin(kToByte), std::end(kToByte), c,
                       [](const ToByte& b, char32_t v) { return b.cp < v; });
  if (it != std::end(kToByte) && it->cp == c) {
    t.bytes.push_back(static_cast<char>(it->byte));
    if (it->reduced) ++t.reduced;
  } else {
    t.bytes.push_back('?');
    ++t.unshowable;
  }
}

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  const int more = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  // The lead byte: 110xxxxx, 1110xxxx or 11110xxx.
  out.push_back(
      static_cast<char>((0xFF << (7 - more) & 0xFF) | c >> (6 * more)));
  for (int k = more - 1; k >= 0; --k)
    out.push_back(static_cast<char>(0x80 | (c >> (6 * k) & 0x3F)));
}

}  // namespace

bool is_utf8_text(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  bool high = false;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t c;
    const std::size_t len = decode(p, static_cast<std::size_t>(end - p), c);
    if (len == 0) return false;
    high = true;
    p += len;
  }
  return high;
}

GameText utf8_to_cp437(std::string_view utf8) {
  GameText t;
  t.bytes.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  // The last character, held while marks may still compose with it.
  char32_t base = 0;
  bool held = false;
  while (p < end) {
    char32_t c;
    std::size_t len = decode(p, static_cast<std::size_t>(end - p), c);
    if (len == 0) {
      c = kBad;
      len = 1;
    }
    p += len;
    if (is_mark(c)) {
      if (held) {
        // A mark that composes with nothing is dropped.
        if (char32_t composed = compose(base, c)) base = composed;
      } else {
        put(kBad, t);
      }
      continue;
    }
    if (held) put(base, t);
    held = c >= 0x20 && c != 0x7F;  // a control character holds no marks
    if (held)
      base = c;
    else
      put(c, t);
  }
  if (held) put(base, t);
  return t;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    append_utf8(b < 0x80 ? b : kUpper[b - 0x80], out);
  }
  return out;
}

}  // namespace names
