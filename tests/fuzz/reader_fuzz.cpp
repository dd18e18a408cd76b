// Arbitrary bytes as a names file: the reading rules, the counting pass
// and record forming never crash, and what they yield adds up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "names/dostext.h"
#include "pool/records.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The text a reader must yield: no CR, nothing from a Ctrl-Z on.
std::string expected_text(const std::string& raw) {
  std::string t;
  for (char c : raw) {
    if (c == 0x1A) break;
    if (c != '\r') t.push_back(c);
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string text = expected_text(raw);

  // Pieces of at most 24 characters concatenate back to the text; only
  // the last may lack a line feed without being full; the end is flagged
  // exactly when the text is used up.
  {
    names::StringSource src(raw);
    names::DosReader in(src);
    std::string all, piece;
    std::size_t counted = 0;
    bool ended = false;
    while (in.read_piece(piece, pool::kPieceChars)) {
      check(!ended);
      check(!piece.empty() && piece.size() <= pool::kPieceChars);
      if (piece.back() != '\n')
        check(piece.size() == pool::kPieceChars || in.eof());
      if (in.eof())
        ended = true;
      else
        ++counted;
      all += piece;
      for (std::size_t w : {12u, 14u})
        check(pool::form_record(piece, w).size() == w);
      if (piece.back() == '\n' && piece.size() <= 21) {
        std::string r = pool::form_record(piece, 12);
        std::string name = piece.substr(0, piece.size() - 1);
        check(r.compare(0, std::min<std::size_t>(name.size(), 12), name, 0,
                        std::min<std::size_t>(name.size(), 12)) == 0);
        for (std::size_t i = name.size(); i < 12; ++i) check(r[i] == '\0');
      }
    }
    check(in.eof());
    check(all == text);

    names::StringSource src2(raw);
    names::DosReader in2(src2);
    std::uint16_t n =
        pool::count_names(in2, names::List::first, [](const char*) {});
    check(n == (counted > pool::kMaxNames ? pool::kMaxNames : counted));
  }

  // In either mode, whole lines, and chunks mixed with runs of CR LF
  // lines (as the merge reads), concatenate back to the text, with a line feed
  // added to an unfinished last line.
  std::string want = text;
  if (!want.empty() && want.back() != '\n') want.push_back('\n');
  for (auto mode :
       {names::DosReader::Mode::pieces, names::DosReader::Mode::lines}) {
    names::StringSource src(raw);
    names::DosReader in(src, mode);
    std::string all, line;
    while (in.read_line(line)) {
      check(!line.empty() && line.back() == '\n');
      check(line.find('\n') == line.size() - 1);
      all += line;
    }
    check(all == want);

    names::StringSource src2(raw);
    names::DosReader in2(src2, mode);
    all.clear();
    std::string_view v;
    bool line_end = true;
    for (std::size_t k = 0; k < size % 7 && in2.read_chunk(v, line_end); ++k) {
      if (all.empty() || all.back() == '\n')
        check(line_end || v.size() >= names::DosReader::kHead);
      check(v.find('\r') == std::string_view::npos);
      all += v;
    }
    for (;;) {
      if (in2.read_crlf_run(v, [](std::string_view) { return true; })) {
        // Whole lines, each CR right before its line feed.
        for (std::size_t k = 0; k < v.size(); ++k)
          if (v[k] == '\r')
            check(k + 1 < v.size() && v[k + 1] == '\n');
          else
            all += v[k];
        check(all.back() == '\n');
      } else if (in2.read_chunk(v, line_end)) {
        all += v;
      } else {
        break;
      }
    }
    check(all == want);
  }
  return 0;
}
