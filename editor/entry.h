// Typed names: the checks, the normal form, and the ordering of the
// entries with repeated ones replaced by the removal marker.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

constexpr std::size_t kMaxEntries = 2000;
constexpr std::size_t kMaxNameChars = 11;
// Stands for a removed duplicate; sorts after every capitalised name and
// is never written to a names file.
constexpr std::string_view kMarker = "zzzzzzzzz\n";

enum class Verdict { accept, too_long, control };

// Whether a typed line (without its line end, not empty) may be stored:
// 1 to 11 bytes, none of them a control byte (below 0x20, or 0x7F).
Verdict check_name(std::string_view typed);

// The entry for an accepted name: a leading a-z made a capital, nothing
// else changed, and a line feed appended.
std::string normalise(std::string_view typed);

// Puts the entries in ascending byte order, comparing every position with
// every position; each time two equal entries meet, one becomes the
// marker and on_duplicate is called.
void order_entries(std::vector<std::string>& newnames,
                   const std::function<void()>& on_duplicate);

// Unsigned byte order over the whole text: <0, 0 or >0.
int compare_bytes(std::string_view a, std::string_view b);

}  // namespace editor
