// Arbitrary bytes as the first names by year of birth, as they are and
// after a head that gives their count and CRC-32 (so that the reading
// goes on past the head): the reading never crashes, and what it reads
// ranks and weights without crashing into lists of names of 1 to 11
// letters, in byte order, within their lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/seasons.h"
#include "sys/crc32.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool well_formed(const std::string& name) {
  return name.size() >= 1 && name.size() <= 11 && name[0] >= 'A' &&
         name[0] <= 'Z' &&
         std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return c >= 'a' && c <= 'z'; });
}

// The head for text: its count of lines and CRC-32.
std::string headed(std::string_view text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  char proof[64];
  std::snprintf(proof, sizeof proof, "# %zu lines follow, CRC-32 %08x\n", lines,
                static_cast<unsigned>(sys::crc32(0, text.data(), text.size())));
  return "# fuzz\n" + std::string(proof) + std::string(text);
}

void read_and_rank(const std::string& text) {
  // The whole range, a decade, one year, and an empty window; all names
  // kept, and only 3.
  const int windows[][2] = {{editor::kBirthsFrom, editor::kBirthsTo},
                            {1990, 1999},
                            {2000, 2000},
                            {2000, 1999}};
  for (const auto& w : windows)
    for (std::size_t most : {editor::kRankedNames, std::size_t{3}}) {
      std::vector<editor::NameBirths> ranking;
      sys::Failure error;
      if (!editor::rank_births(text, w[0], w[1], ranking, error, most)) {
        check(ranking.empty() && !error.why.empty());
        return;
      }
      check(ranking.size() <= most);
      std::set<std::string> names;
      for (std::size_t k = 0; k < ranking.size(); ++k) {
        check(well_formed(ranking[k].name) &&
              names.insert(ranking[k].name).second && ranking[k].births > 0 &&
              ranking[k].births <=
                  std::uint64_t{editor::kMaxCount} *
                      (editor::kBirthsTo - editor::kBirthsFrom + 1));
        check(k == 0 || ranking[k - 1].births > ranking[k].births ||
              (ranking[k - 1].births == ranking[k].births &&
               ranking[k - 1].name < ranking[k].name));
      }
      if (w[0] > w[1]) check(ranking.empty());

      const auto list = editor::list_lines(ranking);
      check(list.size() == ranking.size());
      check(std::adjacent_find(list.begin(), list.end(),
                               [](const std::string& a, const std::string& b) {
                                 return !(a < b);
                               }) == list.end());
      // The full list of lines once, since it is long; a short one always.
      const bool whole = &w == &windows[0] && most == editor::kRankedNames;
      for (std::size_t cap : {editor::kMostLines, std::size_t{50}}) {
        if (cap == editor::kMostLines && !whole) continue;
        const auto lines = editor::weighted_lines(ranking, cap);
        check(lines.size() <= cap);
        check(std::is_sorted(lines.begin(), lines.end()));
        for (const auto& l : lines) check(names.count(l) == 1);
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_and_rank(std::string(text));
  read_and_rank(headed(text));
  return 0;
}
