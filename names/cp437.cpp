#include "names/cp437.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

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

// Whether b starts a sequence; if so, how many continuation bytes follow
// and the range of the first of them (which rules out overlong forms,
// surrogates and what lies above U+10FFFF).
bool lead(unsigned char b, unsigned& need, unsigned char& lo,
          unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  return true;
}

// Decodes the character at p (n > 0 bytes left); returns its length, or
// 0 when the bytes there are no valid UTF-8.
std::size_t decode(const unsigned char* p, std::size_t n, char32_t& cp) {
  unsigned need;
  unsigned char lo, hi;
  if (p[0] < 0x80) {
    cp = p[0];
    return 1;
  }
  if (!lead(p[0], need, lo, hi) || n <= need) return 0;
  cp = p[0] & (0x3F >> need);
  for (unsigned k = 1; k <= need; ++k) {
    if (p[k] < lo || p[k] > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = cp << 6 | (p[k] & 0x3F);
  }
  return need + 1;
}

// The first byte above 127 in [p, end), or end. Eight bytes at a time:
// nearly all text is ASCII.
const char* find_high(const char* p, const char* end) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (end - p >= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
    p += 32;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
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

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F; }

struct Writer {
  std::string& out;
  std::size_t& reduced;
  std::size_t& unshowable;

  void put(char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      return;
    }
    auto it =
        std::lower_bound(std::begin(kToByte), std::end(kToByte), c,
                         [](const ToByte& t, char32_t v) { return t.cp < v; });
    if (it != std::end(kToByte) && it->cp == c) {
      out.push_back(static_cast<char>(it->byte));
      if (it->reduced) ++reduced;
    } else {
      out.push_back('?');
      ++unshowable;
    }
  }
};

// Appends text, decoded, composed and mapped, to w.
void append_cp437(std::string_view text, Writer w) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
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
        w.put(kBad);
      }
      continue;
    }
    if (held) w.put(base);
    held = !is_control(c);
    if (held)
      base = c;
    else
      w.put(c);
  }
  if (held) w.put(base);
}

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char32_t cp437_to_unicode(unsigned char b) {
  return b < 0x80 ? b : kUpper[b - 0x80];
}

bool is_utf8_text(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* h = find_high(begin, end);
  if (h == end) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(h);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  while (p < stop) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t c;
    std::size_t len = decode(p, static_cast<std::size_t>(stop - p), c);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

GameText utf8_to_cp437(std::string_view utf8) {
  GameText t;
  t.bytes.reserve(utf8.size());
  append_cp437(utf8, Writer{t.bytes, t.reduced, t.unshowable});
  return t;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes)
    append_utf8(cp437_to_unicode(static_cast<unsigned char>(b)), out);
  return out;
}

}  // namespace names
