/*
 * Turns birth counts into list lines in three steps: parse_births checks the text and fills
 * BirthData, rank_births sums a window of years and orders the names by boys' births, and
 * list_lines or weighted_lines puts that ranking back in byte order. The steps share no state; the
 * caller hands each result to the next. The ranking indexes boys and girls with the same offset,
 * so it depends on parse_line giving both the same length. All the arithmetic is in integers, so
 * the same input gives the same list everywhere.
 */
#include "editor/seasons.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace editor {

namespace {

constexpr std::size_t kMaxNameLetters = 11;
constexpr std::size_t kMaxDigits = 7;  // kMaxCount's

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A number of 1 to 7 digits without leading zeros, the whole of text.
bool number(std::string_view text, std::uint32_t& value) {
  // Seven digits at most keep value within 9999999, so the 32-bit sum below cannot overflow. "0"
  // passes, "007" does not.
  if (text.empty() || text.size() > kMaxDigits) return false;
  if (text[0] == '0' && text.size() > 1) return false;
  value = 0;
  for (char c : text) {
    if (!digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// Reads one name's line (without its line end) into out; false with the
// reason when it is malformed.
bool parse_line(std::string_view line, NameYears& out, std::string& reason) {
  std::vector<std::string_view> fields;
  // Two spaces in a row, or one at the end of the line, yield an empty field, which the next check
  // refuses. After it, name[0] can be read without a length test.
  for (std::size_t at = 0;;) {
    const std::size_t sp = line.find(' ', at);
    fields.push_back(line.substr(at, sp == line.npos ? line.npos : sp - at));
    if (sp == line.npos) break;
    at = sp + 1;
  }
  for (const auto& f : fields)
    if (f.empty()) {
      reason = "an empty field: fields are parted by one space";
      return false;
    }

  const std::string_view name = fields[0];
  if (!upper(name[0]) || !std::all_of(name.begin() + 1, name.end(), lower)) {
    reason = "the name is not a capital letter then lower-case letters";
    return false;
  }
  if (name.size() > kMaxNameLetters) {
    reason = "the name has more than 11 letters";
    return false;
  }
  std::uint32_t first = 0;
  if (fields.size() < 2 || !number(fields[1], first) ||
      first < static_cast<std::uint32_t>(kBirthsFrom) ||
      first > static_cast<std::uint32_t>(kBirthsTo)) {
    reason = "no first year from 1880 to 2024 after the name";
    return false;
  }
  const std::size_t counts = fields.size() - 2;
  if (counts == 0) {
    reason = "no count after the first year";
    return false;
  }
  // With a first year of 2020 there is room for 2024 - 2020 + 1 = 5 counts. The year was checked
  // above, so the subtraction cannot wrap.
  if (counts > static_cast<std::size_t>(kBirthsTo) - first + 1) {
    reason = "counts past 2024";
    return false;
  }

  out.name.assign(name);
  out.first = static_cast<int>(first);
  // Both are filled with zeros to the full length, so a count without a slash leaves that year's
  // girls at 0.
  out.boys.assign(counts, 0);
  out.girls.assign(counts, 0);
  for (std::size_t k = 0; k < counts; ++k) {
    const std::string_view f = fields[k + 2];
    // Only the first slash parts the field; a second one lands in the girls' part, where number()
    // refuses it as no digit.
    const std::size_t slash = f.find('/');
    const bool ok = slash == f.npos
                        ? number(f, out.boys[k])
                        : number(f.substr(0, slash), out.boys[k]) &&
                              number(f.substr(slash + 1), out.girls[k]);
    if (!ok) {
      reason = "the count for " + std::to_string(first + k) +
               " is not BOYS or BOYS/GIRLS, numbers of 1 to 7 digits";
      return false;
    }
  }
  return true;
}

// floor(b * c / d) for b <= d, d > 0, exactly and without overflow: c is
// taken a bit at a time, the quotient and remainder kept apart.
std::uint64_t scale(std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  // Between steps r < d holds. Example for b=3, c=5 (binary 101), d=4: the first 1 bit gives q=0,
  // r=3; the 0 bit doubles to q=1, r=2; the last bit doubles to q=3, r=0 and adds b, so r=3. The
  // result is 3, as 15 = 3 * 4 + 3.
  std::uint64_t q = 0, r = 0;  // b * (the bits of c so far) = q * d + r
  for (int bit = 63; bit >= 0; --bit) {
    q <<= 1;
    // The same test as 2 * r >= d, written so that nothing exceeds 64 bits; the addition of b
    // below uses the same form, which is why b must not be greater than d.
    if (r >= d - r) {
      r -= d - r;
      ++q;
    } else {
      r <<= 1;
    }
    if ((c >> bit) & 1) {
      if (r >= d - b) {
        r -= d - b;
        ++q;
      } else {
        r += b;
      }
    }
  }
  return q;
}

// The name breaks ties, so names with equal births come out in a fixed order although std::sort is
// not stable.
bool by_births(const NameBirths& a, const NameBirths& b) {
  return a.births != b.births ? a.births > b.births : a.name < b.name;
}

}  // namespace

bool parse_births(std::string_view text, BirthData& data, ParseError& error) {
  data.names.clear();
  std::size_t line_no = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++line_no;
    const std::size_t lf = text.find('\n', at);
    std::string_view line =
        text.substr(at, lf == text.npos ? text.npos : lf - at);
    at = lf == text.npos ? text.size() : lf + 1;
    // One carriage return belongs to the line end; any other is refused below, even within a
    // comment.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string reason;
    if (line.find('\r') != line.npos)
      reason = "a carriage return within the line";
    else if (line.empty())
      reason = "a blank line";
    else if (line[0] == '#')
      continue;
    NameYears name;
    // The order check runs only on a line that parsed. Requiring each name to be strictly greater
    // than the last refuses duplicates as well as disorder.
    if (reason.empty() && parse_line(line, name, reason) &&
        !data.names.empty() && !(data.names.back().name < name.name))
      reason = "not after " + data.names.back().name +
               ": the names are in byte order, each once";
    if (!reason.empty()) {
      data.names.clear();
      error = {line_no, std::move(reason)};
      return false;
    }
    data.names.push_back(std::move(name));
  }
  if (data.names.empty()) {
    error = {0, "no names"};
    return false;
  }
  return true;
}

std::vector<NameBirths> rank_births(const BirthData& data, int from, int to,
                                    std::size_t most) {
  std::vector<NameBirths> ranked;
  for (const auto& n : data.names) {
    // The years of the window that the name has counts for.
    const long long lo = std::max<long long>(from, n.first);
    // A name starting in 1950 with 10 counts reaches 1959; for the window 1955 to 1965 the loop
    // reads indexes 5 to 9. Where the two spans do not meet, lo is past hi, nothing is added and
    // the name drops out for want of boys.
    const long long hi = std::min<long long>(
        to, n.first + static_cast<long long>(n.boys.size()) - 1);
    std::uint64_t boys = 0, girls = 0;
    for (long long y = lo; y <= hi; ++y) {
      boys += n.boys[static_cast<std::size_t>(y - n.first)];
      girls += n.girls[static_cast<std::size_t>(y - n.first)];
    }
    // 80 boys and 20 girls qualify, as 80 >= 4 * 20; 79 and 20 do not.
    if (boys > 0 && boys >= 4 * girls) ranked.push_back({n.name, boys});
  }
  if (ranked.size() > most) {
    // Only the part that is kept needs to be in order; the rest is cut off by the resize.
    std::partial_sort(ranked.begin(), ranked.begin() + most, ranked.end(),
                      by_births);
    ranked.resize(most);
  } else {
    std::sort(ranked.begin(), ranked.end(), by_births);
  }
  return ranked;
}

std::vector<std::string> list_lines(const std::vector<NameBirths>& ranking) {
  std::vector<std::string> lines;
  lines.reserve(ranking.size());
  for (const auto& n : ranking) lines.push_back(n.name);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// For births 97, 1, 1, 1 and a cap of 3, B is 100: the shares are 2, 0, 0, 0, raised to 2, 1, 1,
// 1, which is 5 lines. Two of the rarest names go, leaving 2 + 1 = 3.
std::vector<std::string> weighted_lines(const std::vector<NameBirths>& ranking,
                                        std::size_t cap) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::vector<NameBirths> kept = ranking;
  std::sort(kept.begin(), kept.end(), by_births);
  std::uint64_t total = 0;  // B, held at its most should it overflow
  for (const auto& n : kept)
    total = n.births > kMax - total ? kMax : total + n.births;

  // Each name's lines, in the same order; then the rarest left out.
  std::vector<std::uint64_t> copies(kept.size());
  std::uint64_t lines = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // scale() needs a divisor above zero, so a ranking without births skips it and each name
    // starts with one line.
    const std::uint64_t share =
        total == 0 ? 0 : scale(std::min(kept[k].births, total), cap, total);
    copies[k] = std::max<std::uint64_t>(1, share);
    lines += copies[k];
  }
  // kept is ordered most births first, so the rarest name is at the back, and copies must shrink
  // with it to stay matched. With a cap of 0 everything goes and lines ends at 0.
  while (lines > cap) {
    lines -= copies.back();
    copies.pop_back();
    kept.pop_back();
  }

  std::vector<std::size_t> order(kept.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Indexes are sorted rather than the names, so that each name still finds its own number in
  // copies.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return kept[a].name < kept[b].name;
  });
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(lines));
  for (std::size_t k : order) out.insert(out.end(), copies[k], kept[k].name);
  return out;
}

}  // namespace editor
