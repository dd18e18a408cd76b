// Arbitrary bytes as the first names by year of birth: the reading never
// crashes, and what it reads ranks and weights without crashing into lists
// of names of 1 to 11 letters, in byte order, within their lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/seasons.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  editor::BirthData births;
  editor::ParseError error;
  if (!editor::parse_births(text, births, error)) {
    check(births.names.empty() && !error.reason.empty());
    return 0;
  }
  check(!births.names.empty());
  std::set<std::string> names;
  for (std::size_t k = 0; k < births.names.size(); ++k) {
    const auto& n = births.names[k];
    check(well_formed(n.name));
    check(k == 0 || births.names[k - 1].name < n.name);
    check(!n.boys.empty() && n.boys.size() == n.girls.size());
    check(n.first >= editor::kBirthsFrom &&
          n.first + static_cast<long long>(n.boys.size()) - 1 <=
              editor::kBirthsTo);
    for (std::size_t y = 0; y < n.boys.size(); ++y)
      check(n.boys[y] <= editor::kMaxCount && n.girls[y] <= editor::kMaxCount);
    names.insert(n.name);
  }

  // The whole range, a decade from the first name's first year, one year,
  // and an empty window; all names kept, and only 3.
  const int first = births.names[0].first;
  const int windows[][2] = {{editor::kBirthsFrom, editor::kBirthsTo},
                            {first, first + 9},
                            {first, first},
                            {first, first - 1}};
  for (const auto& w : windows)
    for (std::size_t most : {editor::kRankedNames, std::size_t{3}}) {
      const auto ranking = editor::rank_births(births, w[0], w[1], most);
      check(ranking.size() <= most);
      for (std::size_t k = 0; k < ranking.size(); ++k) {
        check(names.count(ranking[k].name) == 1 && ranking[k].births > 0);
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
      for (std::size_t cap : {editor::kReachLines, std::size_t{50}}) {
        if (cap == editor::kReachLines && !whole) continue;
        const auto lines = editor::weighted_lines(ranking, cap);
        check(lines.size() <= cap);
        check(std::is_sorted(lines.begin(), lines.end()));
        for (const auto& l : lines) check(names.count(l) == 1);
      }
    }
  return 0;
}
