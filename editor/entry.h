// Typed names: the checks, the normal form, and the ordering of the
// entries with repeated ones replaced by the removal marker.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "names/cp437.h"

namespace editor {

constexpr std::size_t kMaxEntries = 2000;
constexpr std::size_t kMaxNameChars = 11;
// Stands for a removed duplicate; sorts after every capitalised name and
// is never written to a names file.
constexpr std::string_view kMarker = "zzzzzzzzz\n";

// The most bytes a typed name may take: 11 characters in UTF-8, each with
// a few combining marks. Its entry stays shorter than the head of an old
// line that the merge compares it with.
constexpr std::size_t kMaxTypedBytes = 128;

enum class Verdict { accept, too_long, control, blank, unshowable };
// Why a name is refused, by its verdict; too_long's names a limit, which
// each caller words for itself.
constexpr const char* kRefusals[] = {
    "", "", "control characters are not allowed", "blank names are not allowed",
    "the game can't show it"};
inline const char* refusal(Verdict v) { return kRefusals[static_cast<int>(v)]; }

// Whether a typed line (without its line end, not empty) may be stored.
// It is read as typed_as says: UTF-8 text, or code page 437 bytes as they
// are. It must be at most kMaxTypedBytes, and in the game's characters
// (utf8_to_cp437) 1 to 11 characters, none of them a control character
// (below 0x20, 0x7F, and in UTF-8 U+0080 to U+009F), not blanks only,
// and none that the game cannot show even as a stand-in.
// A name from a file may be as long as its record (max_chars 12 or 14).
Verdict check_name(std::string_view typed, names::Encoding typed_as,
                   std::size_t max_chars = kMaxNameChars);

// A name made as F makes a typed one, before its encoding: the blanks
// after it dropped (the game shows "Qann " as "Qann"), then a leading a-z
// made a capital; a leading blank stays, and nothing else is changed.
std::string typed_name(std::string_view text);

// The entry for an accepted name, in the list's encoding: into a UTF-8
// list UTF-8 as typed (437 bytes converted), into a 437 list 437 bytes
// (UTF-8 shown in the game's characters, stand-ins included). Then a
// leading a-z is made a capital, nothing else changed, and a line feed
// appended.
std::string normalise(std::string_view typed, names::Encoding typed_as,
                      names::Encoding list);

// Puts the entries in ascending byte order, comparing every position with
// every position; each time two equal entries meet, one becomes the
// marker and on_duplicate is called.
void order_entries(std::vector<std::string>& newnames,
                   const std::function<void()>& on_duplicate);

}  // namespace editor
