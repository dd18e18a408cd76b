// Arbitrary bytes as a names list, read by the one list reader in blocks
// of varied sizes: its lines come out the same whether plain runs are
// taken (whole or half at a time, counted as they are) or not; they hold
// no CR, LF or Ctrl-Z, are numbered by the line feeds before them, and give the
// build the very pieces and records that the reading of before gave
// (tests/reference).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "names/list_reader.h"
#include "pool/records.h"
#include "reference/dos_reader.h"
#include "tests/fuzz/stretch.h"
#include "tests/unit/string_source.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Hands out its text in reads of sizes taken in turn from a pattern.
class PatternSource : public names::ByteSource {
 public:
  PatternSource(std::string_view t, unsigned pattern)
      : t_(t), pattern_(pattern) {}
  long read(char* buf, std::size_t n, int&) override {
    // The halves of the pattern in turn: 1 to 8 bytes, or 1 KiB to 128 KiB.
    unsigned nibble = pattern_ >> (4 * (turn_++ % 2)) & 0xF;
    std::size_t most = nibble < 8 ? nibble + 1 : std::size_t{1} << (nibble + 2);
    std::size_t k = std::min({n, most, t_.size()});
    t_.copy(buf, k);
    t_.remove_prefix(k);
    return static_cast<long>(k);
  }

 private:
  std::string_view t_;
  unsigned pattern_;
  unsigned turn_ = 0;
};

struct Line {
  std::uint64_t number;
  std::string bytes, text;
  bool lf, ctrl_z, cr_break, open_whole;
  bool operator==(const Line& o) const {
    return number == o.number && bytes == o.bytes && text == o.text &&
           lf == o.lf && ctrl_z == o.ctrl_z && cr_break == o.cr_break &&
           open_whole == o.open_whole;
  }
};

// With plain, runs of plain lines are handed out whole, and taken apart
// here.
std::vector<Line> lines(std::string_view raw, unsigned pattern, bool plain) {
  PatternSource src(raw, pattern);
  names::ListReader in(src, plain ? names::Runs::yes : names::Runs::no);
  std::vector<Line> got;
  Line cur{};
  names::ListLine l;
  while (in.next(l)) {
    if (l.lines) {
      std::string_view run = l.bytes;
      check(run.back() == '\n');
      const std::uint64_t all = static_cast<std::uint64_t>(
          std::count(run.begin(), run.end(), '\n'));
      const auto crs = std::count(run.begin(), run.end(), '\r');
      check(l.lines == all);
      check(l.crlf == (static_cast<std::uint64_t>(crs) == all));
      std::uint64_t number = l.number;
      names::each_plain_line(run, [&](std::string_view t, bool) {
        const std::string body(t);
        for (char c : body) check(c >= 0x20 && c < 0x7F);
        got.push_back({number++, body, body, true, false, false, false});
        return true;
      });
      check(number == l.number + all);
      continue;
    }
    if (l.first) cur = Line{l.number, "", "", false, false, false, false};
    check(l.number == cur.number);
    check(l.bytes.size() <= names::ListReader::kMaxLine);
    cur.bytes.append(l.bytes.data(), l.bytes.size());
    cur.text.append(l.text.data(), l.text.size());
    check(l.size == cur.bytes.size() && l.chars == cur.text.size());
    if (!l.last) continue;
    cur.lf = l.lf;
    cur.ctrl_z = l.ctrl_z;
    cur.cr_break = l.cr_break;
    cur.open_whole = l.open_whole;
    got.push_back(cur);
  }
  names::ListLine after;
  check(!in.next(after));  // the end stays the end
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  // Two bytes of settings: the block sizes, and how long a line a '~'
  // stands for (the first three), for lines near and above the longest
  // that is read whole.
  const unsigned pattern = data[0];
  const std::size_t stretch = std::size_t{data[1]} * 300;
  const std::string raw = stretched_text(data + 2, size - 2, stretch);

  const std::vector<Line> got = lines(raw, pattern, false);
  check(got == lines(raw, pattern, true));
  check(got == lines(raw, 0xFF, true));  // in blocks of 128 KiB

  // The text before any Ctrl-Z, without its mark, split at LF.
  std::string_view text = raw;
  if (text.substr(0, names::kUtf8Bom.size()) == names::kUtf8Bom)
    text.remove_prefix(names::kUtf8Bom.size());
  text = text.substr(0, text.find('\x1a'));
  std::uint64_t number = 1;
  std::size_t at = 0;
  for (const Line& l : got) {
    for (char c : l.bytes) check(c != '\r' && c != '\n' && c != '\x1a');
    for (char c : l.text) check(c != '\r' && c != '\n' && c != '\x1a');
    // Lines are numbered by the line feeds before them.
    while (number < l.number) {
      at = text.find('\n', at);
      check(at != std::string_view::npos);
      ++at;
      ++number;
    }
    check(number == l.number);
  }

  // A last line without a line end is open_whole just when the line end
  // an addition gives it makes the build of before read one more piece
  // that is blank (the line end alone). Texts with CRs are left out: a
  // line end changes how their CRs read; and so are texts that a Ctrl-Z
  // ends with bytes above 127 before it, as the bytes after it count in
  // whether a line is UTF-8.
  const bool high = std::any_of(text.begin(), text.end(),
                                [](char c) { return (c & 0x80) != 0; });
  if (!got.empty() && !got.back().lf &&
      text.find('\r') == std::string_view::npos &&
      !(high && text.size() < raw.size() && raw.find('\x1a') != raw.npos)) {
    // The mark, if any, and the text before any Ctrl-Z, ended.
    const std::string ended =
        std::string(raw.substr(
            0, static_cast<std::size_t>(text.data() - raw.data()))) +
        std::string(text) + "\n";
    names::StringSource src(ended);
    reference::Cp437Source conv(src);
    reference::DosReader in(conv);
    std::string piece, last;
    std::size_t pieces = 0;
    while (in.read_piece(piece, names::kPieceChars) && !in.eof() &&
           pieces < names::kMaxNames) {
      ++pieces;
      last = piece;
    }
    if (pieces < names::kMaxNames)
      check(got.back().open_whole == (last == "\n"));
  }

  // The pieces of before, and the count and records that the build takes.
  {
    names::StringSource src(raw);
    reference::Cp437Source conv(src);
    reference::DosReader in(conv);
    std::string piece, records;
    std::vector<std::uint16_t> draws;
    while (in.read_piece(piece, names::kPieceChars) && !in.eof() &&
           draws.size() < names::kMaxNames) {
      draws.push_back(static_cast<std::uint16_t>(draws.size() + 1));
      std::size_t keep = piece.size() - 1;
      if (keep > 20) keep = piece.size();
      std::string r = piece.substr(0, std::min<std::size_t>(keep, 14));
      r.resize(14, '\0');
      records += r;
    }
    PatternSource counted(raw, pattern);
    names::ListReader count_in(counted);
    check(pool::count_names(count_in, names::List::last, [](const char*) {}) ==
          draws.size());
    PatternSource written(raw, pattern);
    names::ListReader write_in(written);
    std::string table;
    check(pool::write_pass(write_in, draws.data(), draws.size(), 14, table));
    check(table == records);
  }
  return 0;
}
