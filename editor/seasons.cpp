#include "editor/seasons.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "sys/crc32.h"

namespace editor {

namespace {

constexpr std::size_t kMaxNameLetters = 11;
constexpr std::size_t kMaxDigits = 7;  // kMaxCount's
constexpr std::string_view kHeadLast =
    "\"# LINES lines follow, CRC-32 XXXXXXXX\"";

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Reads a number of 1 to 7 digits without leading zeros at p, passing
// it; false where there is none. A line is followed by its LF, which ends
// a run of digits: the run needs no other bound.
bool read_number(const char*& p, std::uint32_t& value) {
  const char* from = p;
  value = 0;
  while (digit(*p)) value = value * 10 + static_cast<std::uint32_t>(*p++ - '0');
  const std::size_t n = static_cast<std::size_t>(p - from);
  return n >= 1 && n <= kMaxDigits && (*from != '0' || n == 1);
}

// Reads the field at p up to the next space or the end, passing it: true
// where it is BOYS or BOYS/GIRLS.
bool read_count(const char*& p, const char* end, std::uint32_t& boys,
                std::uint32_t& girls) {
  girls = 0;
  if (read_number(p, boys) &&
      (p == end || *p == ' ' ||
       (*p == '/' && read_number(++p, girls) && (p == end || *p == ' '))))
    return true;
  while (p < end && *p != ' ') ++p;
  return false;
}

// The fault of a name field, or null.
const char* name_fault(std::string_view name) {
  if (name[0] < 'A' || name[0] > 'Z' ||
      !std::all_of(name.begin() + 1, name.end(), lower))
    return "the name is not a capital letter then lower-case letters";
  if (name.size() > kMaxNameLetters) return "the name has more than 11 letters";
  return nullptr;
}

// One name and its births in the years ranked.
struct Row {
  std::string_view name;
  std::uint64_t boys = 0, girls = 0;
};

// Reads one name's line (not blank, without its LF) into row, summing the
// counts of the years from..to; false with the reason when it is
// malformed. One pass over its fields: an empty one is the fault whatever
// else is wrong, then the name's, the first year's, the number of counts
// and the first count that is malformed.
bool parse_line(std::string_view line, int from, int to, Row& row,
                std::string& reason) {
  const char *p = line.data(), *end = p + line.size();
  while (p < end && *p != ' ') ++p;
  row.name = line.substr(0, static_cast<std::size_t>(p - line.data()));
  bool empty = row.name.empty(), year_ok = false;
  std::uint32_t first = 0;
  std::size_t counts = 0, bad = 0;
  if (!empty && p < end) {
    const char* year = ++p;
    year_ok = read_number(p, first) && (p == end || *p == ' ') &&
              first >= static_cast<std::uint32_t>(kBirthsFrom) &&
              first <= static_cast<std::uint32_t>(kBirthsTo);
    while (p < end && *p != ' ') ++p;
    empty = p == year;
  }
  for (; !empty && p < end; ++counts) {
    const char* field = ++p;
    std::uint32_t boys = 0, girls = 0;
    const int y = static_cast<int>(first + counts);
    if (read_count(p, end, boys, girls)) {
      if (y >= from && y <= to) {
        row.boys += boys;
        row.girls += girls;
      }
    } else if (!bad) {
      bad = counts + 1;
    }
    empty = p == field;
  }
  if (empty)
    reason = "an empty field: fields are parted by one space";
  else if (const char* fault = name_fault(row.name))
    reason = fault;
  else if (!year_ok)
    reason = "no first year from 1880 to 2024 after the name";
  else if (counts == 0)
    reason = "no count after the first year";
  else if (counts > static_cast<std::size_t>(kBirthsTo) - first + 1)
    reason = "counts past 2024";
  else if (bad)
    reason = "the count for " + std::to_string(first + bad - 1) +
             " is not BOYS or BOYS/GIRLS, numbers of 1 to 7 digits";
  else
    return true;
  return false;
}

// "# 11336 lines follow, CRC-32 1a2b3c4d": the head's last line, with the
// count and the CRC it gives.
bool proof_line(std::string_view line, std::uint32_t& lines,
                std::uint32_t& crc) {
  constexpr std::string_view kMid = " lines follow, CRC-32 ";
  if (line.substr(0, 2) != "# ") return false;
  line.remove_prefix(2);
  const std::size_t mid = line.find(kMid);
  if (mid == line.npos || mid == 0 || mid > 9 || (line[0] == '0' && mid > 1))
    return false;
  const std::string_view hex = line.substr(mid + kMid.size());
  return std::from_chars(line.data(), line.data() + mid, lines).ptr ==
             line.data() + mid &&
         hex.size() == 8 &&
         hex.find_first_not_of("0123456789abcdef") == hex.npos &&
         std::from_chars(hex.data(), hex.data() + 8, crc, 16).ec == std::errc();
}

// Sets error to the fault why at line (0: the text as a whole); false.
bool malformed(sys::Failure& error, std::size_t line, std::string why) {
  error.line = line;
  error.why = std::move(why);
  return false;
}

// Reads a line of the names (without its LF) onto rows, with its births in
// from..to; false with the reason at a fault.
bool read_name(std::string_view line, int from, int to, std::vector<Row>& rows,
               std::string& reason) {
  Row row;
  if (line.empty()) {
    reason = "a blank line";
    return false;
  }
  if (!parse_line(line, from, to, row, reason)) return false;
  if (rows.empty() || rows.back().name < row.name) {
    rows.push_back(row);
    return true;
  }
  reason = "not after " + std::string(rows.back().name) +
           ": the names are in byte order, each once";
  return false;
}

std::string hex8(std::uint32_t v) {
  char out[9];
  std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(v));
  return out;
}

// Reads the whole text, a line at a time (each ended by LF, with no CR in
// it): the head, then the names into rows; false with the fault in error.
bool read_births(std::string_view text, int from, int to,
                 std::vector<Row>& rows, sys::Failure& error) {
  std::size_t at = 0, number = 0, body = text.npos, head_line = 0;
  std::uint32_t count = 0, crc = 0;
  std::string reason;
  while (at < text.size()) {
    ++number;
    const std::size_t lf = text.find('\n', at);
    if (lf == text.npos)
      return malformed(error, number,
                       "no line end (LF): the file is cut short");
    const std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    if (line.find('\r') != line.npos)
      return malformed(error, number,
                       "a CR in the line: lines end in LF alone");
    if (body != text.npos) {
      if (!read_name(line, from, to, rows, reason))
        return malformed(error, number, std::move(reason));
    } else if (line.empty() || line[0] != '#') {
      return malformed(
          error, number,
          "a name before the head's last line, " + std::string(kHeadLast));
    } else if (proof_line(line, count, crc)) {
      body = at;
      head_line = number;
    }
  }
  if (body == text.npos)
    return malformed(error, 0,
                     "the head ends before its last line, " +
                         std::string(kHeadLast) + ": the file is cut short");
  const std::uint32_t got =
      sys::crc32(0, text.data() + body, text.size() - body);
  if (rows.size() != count)
    return malformed(error, head_line,
                     "the head gives " + std::to_string(count) +
                         " lines after it, but " + std::to_string(rows.size()) +
                         " follow: the file is cut short or changed");
  if (got != crc)
    return malformed(error, head_line,
                     "the head gives the CRC-32 " + hex8(crc) +
                         ", but the lines after it have " + hex8(got) +
                         ": the file is damaged or changed");
  return !rows.empty() || malformed(error, 0, "no names");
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

bool rank_births(std::string_view text, int from, int to,
                 std::vector<NameBirths>& ranking, sys::Failure& error,
                 std::size_t most) {
  ranking.clear();
  std::vector<Row> rows;
  if (!read_births(text, from, to, rows, error)) return false;
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const Row& r) {
                              return r.boys == 0 || r.boys < 4 * r.girls;
                            }),
             rows.end());
  // Ties in byte order of the name: the names lie in the text in that
  // order, so the one nearer its start comes first.
  const std::size_t kept = std::min(most, rows.size());
  std::partial_sort(rows.begin(), rows.begin() + kept, rows.end(),
                    [](const Row& a, const Row& b) {
                      return a.boys != b.boys ? a.boys > b.boys
                                              : a.name.data() < b.name.data();
                    });
  ranking.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k)
    ranking.push_back({std::string(rows[k].name), rows[k].boys});
  return true;
}

std::vector<std::string> list_lines(const std::vector<NameBirths>& ranking) {
  // Sorted as views, the strings made once in their order.
  std::vector<std::string_view> names;
  names.reserve(ranking.size());
  for (const auto& n : ranking) names.push_back(n.name);
  std::sort(names.begin(), names.end());
  return {names.begin(), names.end()};
}

std::vector<std::string> weighted_lines(const std::vector<NameBirths>& ranking,
                                        std::size_t cap) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::vector<NameBirths> kept = ranking;
  std::sort(kept.begin(), kept.end(), by_births);
  std::uint64_t total = 0;  // B, held at its most should it overflow
  for (const auto& n : kept)
    total = n.births > kMax - total ? kMax : total + n.births;

  // Each name's lines, in the same order; then the rarest left out.
  std::vector<std::pair<std::string_view, std::uint64_t>> copies;
  std::uint64_t lines = 0;
  for (const auto& n : kept) {
    const std::uint64_t share =
        total == 0 ? 0 : scale(std::min(n.births, total), cap, total);
    copies.emplace_back(n.name, std::max<std::uint64_t>(1, share));
    lines += copies.back().second;
  }
  while (lines > cap) {
    lines -= copies.back().second;
    copies.pop_back();
  }
  std::sort(copies.begin(), copies.end());
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(lines));
  for (const auto& [name, n] : copies)
    out.insert(out.end(), n, std::string(name));
  return out;
}

}  // namespace editor
