/*
 * Turns a name as typed or read into a line fit for a names list. Where blanks at the end are to
 * go, typed_name comes first, so that check_name judges the trimmed text; normalise then makes the
 * stored line, re-encoded if need be. order_entries works on such finished lines. No state is kept
 * between calls.
 */
#include "editor/entry.h"

#include <algorithm>

#include "names/merge.h"

namespace editor {
namespace {

// Whether UTF-8 text holds one of U+0080 to U+009F (C2 80 to C2 9F).
bool has_c1_control(std::string_view utf8) {
  // In UTF-8 the byte C2 can only start a character, so no hit falls inside another one; the mask
  // E0 matches 80 to 9F and passes over C2 A0.
  for (std::size_t k = utf8.find('\xC2'); k != utf8.npos && k + 1 < utf8.size();
       k = utf8.find('\xC2', k + 1))
    if ((static_cast<unsigned char>(utf8[k + 1]) & 0xE0) == 0x80) return true;
  return false;
}

void capitalise_first(std::string& e) {
  if (!e.empty() && e[0] >= 'a' && e[0] <= 'z')
    e[0] = static_cast<char>(e[0] - 'a' + 'A');
}

}  // namespace

Verdict check_name(std::string_view typed, names::Encoding typed_as,
                   std::size_t max_chars) {
  if (typed.size() > kMaxTypedBytes) return Verdict::too_long;
  const bool utf8 =
      typed_as == names::Encoding::utf8 && names::beyond_ascii(typed);
  names::GameText game;
  if (utf8)
    game = names::utf8_to_cp437(typed);
  else
    game.bytes = std::string(typed);
  // Counted after the conversion: an é typed in UTF-8 is two bytes but one character here.
  if (game.bytes.size() > max_chars) return Verdict::too_long;
  const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  // The typed text is searched for U+0080 to U+009F, because in game the bytes 80 to 9F are
  // ordinary characters of code page 437.
  if (std::any_of(game.bytes.begin(), game.bytes.end(), control) ||
      (utf8 && has_c1_control(typed)))
    return Verdict::control;
  if (game.unshowable > 0) return Verdict::unshowable;
  if (game.bytes.find_first_not_of(' ') == std::string::npos)
    return Verdict::blank;
  return Verdict::accept;
}

std::string typed_name(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  std::string e(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
  capitalise_first(e);
  return e;
}

std::string normalise(std::string_view typed, names::Encoding typed_as,
                      names::Encoding list) {
  std::string e;
  // ASCII bytes are the same in both encodings, so such a name needs no conversion.
  if (typed_as == list || !names::beyond_ascii(typed))
    e = std::string(typed);
  else if (list == names::Encoding::utf8)
    e = names::cp437_to_utf8(typed);
  else
    e = names::utf8_to_cp437(typed).bytes;
  capitalise_first(e);
  e.push_back('\n');
  return e;
}

void order_entries(std::vector<std::string>& newnames,
                   const std::function<void()>& on_duplicate) {
  const std::size_t numrecs = newnames.size();
  // Without repeats, the first pass brings the greatest entry to the front, and each later pass
  // inserts entry i among the sorted ones before it.
  for (std::size_t i = 0; i < numrecs; ++i) {
    for (std::size_t j = 0; j < numrecs; ++j) {
      int r = names::compare_bytes(newnames[i], newnames[j]);
      if (r < 0) {
        newnames[i].swap(newnames[j]);
      } else if (r == 0 && i != j) {
        // Two markers that meet are equal too: three entries "Ann\n" give three calls but two
        // markers, so count removals by the markers.
        on_duplicate();
        newnames[j] = kMarker;
        newnames[i].swap(newnames[j]);
      }
    }
  }
}

}  // namespace editor
