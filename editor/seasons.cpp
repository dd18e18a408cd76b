#include "editor/seasons.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "sys/crc32.h"

namespace editor {

namespace {

constexpr std::size_t kMaxNameLetters = 11;
constexpr std::size_t kMaxDigits = 7;  // kMaxCount's

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// A number of 1 to 7 digits without leading zeros, the whole of text.
bool number(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > kMaxDigits) return false;
  if (text[0] == '0' && text.size() > 1) return false;
  value = 0;
  for (char c : text) {
    if (!digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// Skips a number of 1 to 7 digits without leading zeros at p; false
// where there is none there. A line is followed by its LF, which ends a
// run of digits: the runs need no other bound.
bool skip_number(const char*& p) {
  const char* from = p;
  if (!digit(*p)) return false;
  if (*p++ == '0') return !digit(*p);  // 0 alone
  while (digit(*p)) ++p;
  return static_cast<std::size_t>(p - from) <= kMaxDigits;
}

// Skips the count at p, up to the next space or end: true where it is
// BOYS or BOYS/GIRLS.
bool skip_count(const char*& p, const char* end) {
  if (skip_number(p) &&
      (p == end || *p == ' ' ||
       (*p == '/' && skip_number(++p) && (p == end || *p == ' '))))
    return true;
  while (p < end && *p != ' ') ++p;
  return false;
}

// The fault of a name field, or null.
const char* name_fault(std::string_view name) {
  if (!upper(name[0]) || !std::all_of(name.begin() + 1, name.end(), lower))
    return "the name is not a capital letter then lower-case letters";
  if (name.size() > kMaxNameLetters) return "the name has more than 11 letters";
  return nullptr;
}

// Reads one name's line (not blank, without its line end, which follows
// it in memory), at offset `at` of the text, into out; false with the reason
// when it is malformed. One pass over its fields: an empty one is the fault
// whatever else is wrong, then the name's, the first year's, the
// number of counts and the first count that is malformed.
bool parse_line(std::string_view line, std::size_t at, NameRow& out,
                std::string& reason) {
  const char *p = line.data(), *end = p + line.size();
  while (p < end && *p != ' ') ++p;
  const std::string_view name =
      line.substr(0, static_cast<std::size_t>(p - line.data()));
  const char* fault = name.empty() ? nullptr : name_fault(name);
  bool empty = name.empty(), bad_year = true, bad_count = false;
  std::uint32_t first = 0;
  const char* counts_at = end;
  if (!empty && p < end) {
    const char* from = ++p;
    while (p < end && *p != ' ') ++p;
    empty = p == from;
    bad_year = !number({from, static_cast<std::size_t>(p - from)}, first) ||
               first < static_cast<std::uint32_t>(kBirthsFrom) ||
               first > static_cast<std::uint32_t>(kBirthsTo);
    counts_at = p < end ? p + 1 : end;
  }
  std::size_t counts = 0, bad = 0;
  for (; !empty && p < end; ++counts) {
    empty = ++p == end || *p == ' ';
    if (!empty && !skip_count(p, end) && !bad_count) {
      bad_count = true;
      bad = counts;
    }
  }
  if (empty)
    reason = "an empty field: fields are parted by one space";
  else if (fault)
    reason = fault;
  else if (bad_year)
    reason = "no first year from 1880 to 2024 after the name";
  else if (counts == 0)
    reason = "no count after the first year";
  else if (counts > static_cast<std::size_t>(kBirthsTo) - first + 1)
    reason = "counts past 2024";
  else if (bad_count)
    reason = "the count for " + std::to_string(first + bad) +
             " is not BOYS or BOYS/GIRLS, numbers of 1 to 7 digits";
  else {
    out.name = name;
    out.first = static_cast<int>(first);
    out.last = static_cast<int>(first + counts - 1);
    out.counts = at + static_cast<std::size_t>(counts_at - line.data());
    return true;
  }
  return false;
}

// "# 11336 lines follow, CRC-32 1a2b3c4d": the head's last line, with the
// count and the CRC it gives.
bool proof_line(std::string_view line, std::size_t& lines, std::uint32_t& crc) {
  constexpr std::string_view kMid = " lines follow, CRC-32 ";
  if (line.substr(0, 2) != "# ") return false;
  line.remove_prefix(2);
  const std::size_t mid = line.find(kMid);
  if (mid == line.npos || mid == 0 || mid > 9) return false;
  lines = 0;
  for (std::size_t k = 0; k < mid; ++k) {
    if (!digit(line[k]) || (k == 0 && line[k] == '0' && mid > 1)) return false;
    lines = lines * 10 + static_cast<std::size_t>(line[k] - '0');
  }
  const std::string_view hex = line.substr(mid + kMid.size());
  if (hex.size() != 8) return false;
  crc = 0;
  for (char c : hex) {
    const bool dec = digit(c), letter = c >= 'a' && c <= 'f';
    if (!dec && !letter) return false;
    crc = crc << 4 | static_cast<std::uint32_t>(dec ? c - '0' : c - 'a' + 10);
  }
  return true;
}

// Walks the text a line at a time: each ended by LF, with no CR in it.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  std::size_t at() const { return at_; }
  std::size_t number() const { return number_; }
  // The next line, without its LF; false with the reason at a fault.
  bool next(std::string_view& line, std::string& reason) {
    ++number_;
    const std::size_t lf = text_.find('\n', at_);
    if (lf == text_.npos) {
      reason = "no line end (LF): the file is cut short";
      return false;
    }
    line = text_.substr(at_, lf - at_);
    at_ = lf + 1;
    if (line.find('\r') != line.npos) {
      reason = "a CR in the line: lines end in LF alone";
      return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0, number_ = 0;
};

// Sets error to the fault why at line (0: the text as a whole); false.
bool malformed(sys::Failure& error, std::size_t line, std::string why) {
  error.line = line;
  error.why = std::move(why);
  return false;
}

// Reads the head: false with the fault in error; else the count and CRC
// it gives.
bool read_head(Lines& lines, std::size_t& count, std::uint32_t& crc,
               sys::Failure& error) {
  std::string_view line;
  std::string reason;
  while (!lines.done()) {
    if (!lines.next(line, reason)) {
      return malformed(error, lines.number(), std::move(reason));
    }
    if (line.empty() || line[0] != '#') {
      return malformed(error, lines.number(),
                       "a name before the head's last line, \"# LINES lines "
                       "follow, CRC-32 XXXXXXXX\"");
    }
    if (proof_line(line, count, crc)) return true;
  }
  return malformed(error, 0,
                   "the head ends before its last line, \"# LINES lines "
                   "follow, CRC-32 XXXXXXXX\": the file is cut short");
}

// Reads the names after the head into data; false with the fault in
// error.
bool read_names(Lines& lines, BirthData& data, sys::Failure& error) {
  std::string_view line;
  std::string reason;
  while (!lines.done()) {
    NameRow row;
    if (!lines.next(line, reason)) {
    } else if (line.empty()) {
      reason = "a blank line";
    } else if (parse_line(line, lines.at() - line.size() - 1, row, reason)) {
      if (data.names.empty() || data.names.back().name < row.name) {
        data.names.push_back(row);
        continue;
      }
      reason = "not after " + std::string(data.names.back().name) +
               ": the names are in byte order, each once";
    }
    return malformed(error, lines.number(), std::move(reason));
  }
  return true;
}

std::string hex8(std::uint32_t v) {
  char out[9];
  for (int k = 7; k >= 0; --k, v >>= 4) out[k] = "0123456789abcdef"[v & 15];
  out[8] = 0;
  return out;
}

// The boys and girls given a name in the years from..to.
void sum_window(std::string_view text, const NameRow& n, int from, int to,
                std::uint64_t& boys, std::uint64_t& girls) {
  boys = girls = 0;
  std::size_t at = n.counts;
  for (int y = n.first; y <= n.last && y <= to; ++y) {
    std::uint32_t b = 0, g = 0;
    while (digit(text[at]))
      b = b * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    if (text[at] == '/')
      while (digit(text[++at]))
        g = g * 10 + static_cast<std::uint32_t>(text[at] - '0');
    ++at;  // the space or the LF
    if (y >= from) {
      boys += b;
      girls += g;
    }
  }
}

// floor(b * c / d) for b <= d, d > 0, exactly and without overflow: c is
// taken a bit at a time, the quotient and remainder kept apart.
std::uint64_t scale(std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  std::uint64_t q = 0, r = 0;  // b * (the bits of c so far) = q * d + r
  for (int bit = 63; bit >= 0; --bit) {
    q <<= 1;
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

bool by_births(const NameBirths& a, const NameBirths& b) {
  return a.births != b.births ? a.births > b.births : a.name < b.name;
}

}  // namespace

bool parse_births(std::string text, BirthData& data, sys::Failure& error) {
  data.names.clear();
  data.text = std::move(text);
  Lines lines(data.text);
  std::size_t count = 0;
  std::uint32_t crc = 0;
  if (read_head(lines, count, crc, error)) {
    const std::size_t head_line = lines.number(), body = lines.at();
    // Room for the rows the head gives, made once: no more than the
    // shortest lines ("A 1880 0" and its LF) the text has room for.
    data.names.reserve(std::min(count, (data.text.size() - body) / 9 + 1));
    if (read_names(lines, data, error)) {
      const std::uint32_t got =
          sys::crc32(0, data.text.data() + body, data.text.size() - body);
      if (data.names.size() != count)
        malformed(error, head_line,
                  "the head gives " + std::to_string(count) +
                      " lines after it, but " +
                      std::to_string(data.names.size()) +
                      " follow: the file is cut short or changed");
      else if (got != crc)
        malformed(error, head_line,
                  "the head gives the CRC-32 " + hex8(crc) +
                      ", but the lines after it have " + hex8(got) +
                      ": the file is damaged or changed");
      else if (data.names.empty())
        malformed(error, 0, "no names");
      else
        return true;
    }
  }
  data.names.clear();
  data.text.clear();
  return false;
}

std::vector<NameBirths> rank_births(const BirthData& data, int from, int to,
                                    std::size_t most) {
  // Ranked as a row and its births; the names are made for the ones kept
  // only. The rows are in byte order of their names, so a tie goes to the
  // lower row.
  struct Ranked {
    std::uint64_t births;
    std::size_t row;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(data.names.size());
  for (std::size_t k = 0; k < data.names.size(); ++k) {
    std::uint64_t boys = 0, girls = 0;
    sum_window(data.text, data.names[k], from, to, boys, girls);
    if (boys > 0 && boys >= 4 * girls) ranked.push_back({boys, k});
  }
  const std::size_t kept = std::min(most, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + kept, ranked.end(),
                    [](const Ranked& a, const Ranked& b) {
                      return a.births != b.births ? a.births > b.births
                                                  : a.row < b.row;
                    });
  std::vector<NameBirths> out;
  out.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k)
    out.push_back(
        {std::string(data.names[ranked[k].row].name), ranked[k].births});
  return out;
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
  std::vector<std::uint64_t> copies(kept.size());
  std::uint64_t lines = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::uint64_t share =
        total == 0 ? 0 : scale(std::min(kept[k].births, total), cap, total);
    copies[k] = std::max<std::uint64_t>(1, share);
    lines += copies[k];
  }
  while (lines > cap) {
    lines -= copies.back();
    copies.pop_back();
    kept.pop_back();
  }

  std::vector<std::size_t> order(kept.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return kept[a].name < kept[b].name;
  });
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(lines));
  for (std::size_t k : order) out.insert(out.end(), copies[k], kept[k].name);
  return out;
}

}  // namespace editor
