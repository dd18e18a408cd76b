#include "names/list_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "pool/records.h"
#include "reference/dos_reader.h"
#include "tests/unit/string_source.h"

namespace {

using names::ChunkSource;
using names::FailingSource;

using names::ListLine;
using names::ListReader;

const std::size_t kChunks[] = {1, 3, 4096, 1 << 20};

// A line as a test sees it: the whole of it, its parts joined.
struct Line {
  std::uint64_t number;
  std::string bytes, text;
  bool lf, ctrl_z, cr_break, high, utf8;
  bool operator==(const Line& o) const {
    return number == o.number && bytes == o.bytes && text == o.text &&
           lf == o.lf && ctrl_z == o.ctrl_z && cr_break == o.cr_break &&
           high == o.high && utf8 == o.utf8;
  }
};

void PrintTo(const Line& l, std::ostream* os) {
  *os << l.number << ": \"" << l.bytes << "\" / \"" << l.text << "\""
      << (l.lf ? " lf" : "") << (l.ctrl_z ? " ctrl_z" : "")
      << (l.cr_break ? " cr_break" : "") << (l.high ? " high" : "")
      << (l.utf8 ? " utf8" : "");
}

// Whether every line of a run of plain lines ends with CR LF.
bool all_crlf(std::string_view run) {
  for (std::size_t at = run.find('\n'); at != std::string_view::npos;
       at = run.find('\n', at + 1))
    if (at == 0 || run[at - 1] != '\r') return false;
  return true;
}

// Every line of the text, runs of plain lines (when the reader hands them
// out) taken apart.
std::vector<Line> lines_of(ListReader& in) {
  std::vector<Line> got;
  Line cur{};
  ListLine l;
  while (in.next(l)) {
    if (l.lines) {
      std::string_view run = l.bytes;
      EXPECT_EQ(l.crlf, all_crlf(run));
      EXPECT_EQ(l.lines, static_cast<std::uint64_t>(
                             std::count(run.begin(), run.end(), '\n')));
      std::uint64_t number = l.number;
      EXPECT_TRUE(names::each_plain_line(run, [&](std::string_view t, bool) {
        got.push_back({number++, std::string(t), std::string(t), true, false,
                       false, false, false});
        return true;
      }));
      EXPECT_EQ(number, l.number + l.lines);
      continue;
    }
    if (l.first)
      cur = Line{l.number, "", "", false, false, false, false, false};
    EXPECT_EQ(cur.number, l.number);
    cur.bytes.append(l.bytes.data(), l.bytes.size());
    cur.text.append(l.text.data(), l.text.size());
    EXPECT_EQ(l.size, cur.bytes.size());
    EXPECT_EQ(l.chars, cur.text.size());
    if (!l.last) continue;
    cur.lf = l.lf;
    cur.ctrl_z = l.ctrl_z;
    cur.cr_break = l.cr_break;
    cur.high = l.high;
    cur.utf8 = l.utf8;
    got.push_back(cur);
  }
  return got;
}

names::Runs runs_if(bool plain) {
  return plain ? names::Runs::yes : names::Runs::no;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<Line> want;
  bool bom = false;
  std::uint64_t ctrl_z_line = 0;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, HandsOutEachLineWithItsFacts) {
  const LineCase& c = GetParam();
  for (std::size_t most : kChunks)
    for (bool plain : {false, true}) {
      ChunkSource src(c.text, most);
      ListReader in(src, runs_if(plain));
      EXPECT_EQ(lines_of(in), c.want)
          << "chunks of " << most << (plain ? ", plain runs" : "");
      EXPECT_EQ(in.bom(), c.bom);
      EXPECT_EQ(in.ctrl_z_line(), c.ctrl_z_line);
      EXPECT_EQ(in.error(), 0);
    }
}

const std::string kBom = "\xef\xbb\xbf";

Line plain(std::uint64_t n, const std::string& s) {
  return {n, s, s, true, false, false, false, false};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LineTest,
    ::testing::Values(
        LineCase{"empty", "", {}},
        LineCase{
            "lf_and_crlf", "Ann\nBob\r\n", {plain(1, "Ann"), plain(2, "Bob")}},
        LineCase{"last_line_without_lf",
                 "Ann\nBo",
                 {plain(1, "Ann"),
                  {2, "Bo", "Bo", false, false, false, false, false}}},
        LineCase{"only_crs_after_the_last_lf", "Ann\n\r\r", {plain(1, "Ann")}},
        LineCase{"crs_before_the_lf_are_no_break",
                 "Cy\r\r\n",
                 {{1, "Cy", "Cy", true, false, false, false, false}}},
        // A line end of CR alone: reading joins the lines.
        LineCase{"cr_alone_joins",
                 "Ann\rBob\rCy\r\nDan\r\n",
                 {{1, "AnnBobCy", "AnnBobCy", true, false, true, false, false},
                  plain(2, "Dan")}},
        LineCase{"cr_only_list",
                 "Ann\rBob\r",
                 {{1, "AnnBob", "AnnBob", false, false, true, false, false}}},
        LineCase{"ctrl_z_ends_the_text",
                 "Ann\n\x1a"
                 "Bob\n",
                 {plain(1, "Ann")},
                 false,
                 2},
        LineCase{"ctrl_z_mid_line",
                 "Ann\nBo\x1a"
                 "b\n",
                 {plain(1, "Ann"),
                  {2, "Bo", "Bo", false, true, false, false, false}},
                 false,
                 2},
        LineCase{
            "bom_at_the_first_byte",
            kBom + "Jos\xc3\xa9\r\n",
            {{1, "Jos\xc3\xa9", "Jos\x82", true, false, false, true, true}},
            true},
        LineCase{"bom_alone", kBom, {}, true},
        LineCase{
            "bom_cut_short",
            "\xef\xbb",
            {{1, "\xef\xbb", "\xef\xbb", false, false, false, true, false}}},
        // Only at the first byte: after a CR, or on a later line, its bytes
        // are text (a character code page 437 lacks).
        LineCase{"bom_after_a_cr",
                 "\r" + kBom + "Ann\n",
                 {{1, kBom + "Ann", "?Ann", true, false, true, true, true}}},
        LineCase{"bom_on_a_later_line",
                 "A\r\n" + kBom + "B\r\n",
                 {plain(1, "A"),
                  {2, kBom + "B", "?B", true, false, false, true, true}}},
        LineCase{"cp437_line_passes_as_it_is",
                 "Pe\xa4"
                 "a\r\n",
                 {{1,
                   "Pe\xa4"
                   "a",
                   "Pe\xa4"
                   "a",
                   true, false, false, true, false}}},
        LineCase{"combining_mark_composes",
                 "Mu\xcc\x88ller\n",
                 {{1, "Mu\xcc\x88ller", "M\x81ller", true, false, false, true,
                   true}}},
        // The line is judged whole as to UTF-8, what follows a Ctrl-Z
        // included; only what comes before it is read.
        LineCase{"utf8_decided_on_the_whole_line",
                 "Jos\xc3\xa9\x1a\xff\n",
                 {{1, "Jos\xc3\xa9", "Jos\xc3\xa9", false, true, false, true,
                   false}},
                 false,
                 1},
        LineCase{"control_and_nul_bytes_kept",
                 std::string("A\0\t\n", 4),
                 {{1, std::string("A\0\t", 3), std::string("A\0\t", 3), true,
                   false, false, false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A run is handed out whole, with its count and whether every line ends in
// CR LF; the line that is not plain comes after it, with its number.
TEST(ListReader, HandsOutARunWhole) {
  ChunkSource src("ab\r\ncd\nef\r\n\x01\n", 64);
  ListReader in(src);
  ListLine l;
  ASSERT_TRUE(in.next(l));
  EXPECT_EQ(l.bytes, "ab\r\ncd\nef\r\n");
  EXPECT_EQ(l.number, 1u);
  EXPECT_EQ(l.lines, 3u);
  EXPECT_FALSE(l.crlf);
  ASSERT_TRUE(in.next(l));
  EXPECT_EQ(l.lines, 0u);
  EXPECT_EQ(l.bytes, "\x01");
  EXPECT_EQ(l.number, 4u);
  EXPECT_FALSE(in.next(l));
}

// Runs long enough that the reader's counts of LFs and CRs are added up
// many times over, and one LF short of all CR LF at either end or in the
// middle: the counts are the run's own, in buffers of every size.
TEST(ListReader, CountsLongRunsAsTheyAre) {
  std::string crlf;
  for (int i = 0; i < 30000; ++i) crlf += i % 7 ? "Ann\r\n" : "\r\n";
  const std::string texts[] = {
      crlf,
      std::string(70000, '\n'),
      "Bob\n" + crlf,
      crlf + "Bob\n",
      crlf.substr(0, 50000) + "Bob\n" + crlf.substr(50000),
  };
  for (const std::string& text : texts) {
    for (std::size_t most : kChunks) {
      ChunkSource src(text, most);
      ListReader in(src);
      // lines_of holds each run's counts up to its own.
      EXPECT_EQ(lines_of(in).size(), static_cast<std::size_t>(std::count(
                                               text.begin(), text.end(), '\n')))
          << most;
    }
  }
}

// One byte that is not plain, at every place of a plain text of a few
// blocks: the runs before it hold the lines before its line, counted as
// they are, and its line comes alone, whatever the buffer's size.
TEST(ListReader, ARunStopsAtTheLineThatIsNotPlain) {
  std::string plain;
  for (int k = 0; plain.size() < 300; ++k) plain += k % 3 ? "Ann\r\n" : "Bo\n";
  for (const char odd : {'\x01', '\x7f', '\x80', '\r', '\t'})
    for (std::size_t at = 0; at < plain.size(); ++at) {
      if (plain[at] == '\n' || plain[at] == '\r') continue;
      if (odd == '\r' && plain[at + 1] == '\n') continue;  // CR LF is plain
      std::string text = plain;
      text[at] = odd;
      const std::uint64_t line =
          1 + static_cast<std::uint64_t>(
                  std::count(text.begin(), text.begin() + at, '\n'));
      for (std::size_t most : {std::size_t{7}, std::size_t{1} << 20}) {
        ChunkSource src(text, most);
        ListReader in(src);
        std::uint64_t lines = 0;
        ListLine l;
        while (in.next(l)) {
          if (l.lines) {
            EXPECT_TRUE(l.number + l.lines <= line || l.number > line)
                << at << " " << most;
            EXPECT_EQ(l.lines, static_cast<std::uint64_t>(std::count(
                                   l.bytes.begin(), l.bytes.end(), '\n')));
            EXPECT_EQ(l.crlf,
                      static_cast<std::uint64_t>(std::count(
                          l.bytes.begin(), l.bytes.end(), '\r')) == l.lines);
          } else {
            EXPECT_EQ(l.number, line) << at << " " << most;
          }
          lines += l.lines ? l.lines : l.last;
        }
        EXPECT_EQ(lines, static_cast<std::uint64_t>(
                             std::count(text.begin(), text.end(), '\n')))
            << at;
      }
    }
}

TEST(ListReader, ALongLineComesInPartsAndIsNeverConverted) {
  const std::size_t kMax = ListReader::kMaxLine;
  // The longest line converted, one byte longer as it is, a long line with
  // CRs inside, and one that a Ctrl-Z ends.
  const std::string longest = std::string(kMax - 3, 'a') + "\xc3\xa9";
  const std::string longer = std::string(kMax - 2, 'a') + "\xc3\xa9";
  const std::string crs =
      std::string(70000, 'b') + "\r" + std::string(70000, 'c');
  const std::string cut = std::string(100000, 'd');
  const std::string text =
      longest + "\n" + longer + "\r\n" + crs + "\n" + cut + "\x1a" + "e\n";
  for (std::size_t most : kChunks) {
    ChunkSource src(text, most);
    ListReader in(src, runs_if(most % 2 == 0));
    std::vector<Line> got = lines_of(in);
    ASSERT_EQ(got.size(), 4u) << most;
    EXPECT_EQ(got[0].text, std::string(kMax - 3, 'a') + "\x82");
    EXPECT_TRUE(got[0].utf8);
    EXPECT_EQ(got[1].text, longer);
    EXPECT_FALSE(got[1].utf8);
    EXPECT_TRUE(got[1].lf);
    EXPECT_EQ(got[2].bytes, std::string(70000, 'b') + std::string(70000, 'c'));
    EXPECT_TRUE(got[2].cr_break);
    EXPECT_EQ(got[3].bytes, cut);
    EXPECT_TRUE(got[3].ctrl_z);
    EXPECT_FALSE(got[3].lf);
    EXPECT_EQ(in.ctrl_z_line(), 4u);
  }
}

TEST(ListReader, WhatFollowsTheCtrlZ) {
  const struct {
    std::string text;
    bool text_after;
    std::uint64_t last;
  } cases[] = {
      {"Ann\r\n\x1a\r\n\r\n", false, 3},
      {"Ann\r\n\x1a", false, 2},
      {"Ann\r\n\x1a"
       "Bob\r\n\x1a\r\nCy\r\n",
       true, 4},
      {"Ann\x1a\r\n", false, 1},
      {"Ann\x1a\r\n\r", false, 2},
      {"Ann\r\n", false, 0},
  };
  for (const auto& c : cases)
    for (std::size_t most : kChunks) {
      ChunkSource src(c.text, most);
      ListReader in(src);
      lines_of(in);
      EXPECT_EQ(in.text_after_ctrl_z(), c.text_after) << c.text;
      EXPECT_EQ(in.last_line_after_ctrl_z(), c.last) << c.text;
    }
}

// Lines counted as the reader hands them out, as the check counts those
// past the cap: a run by its count, any other line at its last part.
TEST(ListReader, CountsTheRestOfItsLines) {
  const struct {
    std::string text;
    std::size_t read_first;  // lines handed out before the rest is skipped
    std::uint64_t rest;
  } cases[] = {
      {"A\nB\nC\n", 1, 2},
      {"A\nB\nC", 0, 3},
      {"A\nB\n\r", 0, 2},
      {"A\nB\x1a\nC\n", 0, 2},
      {"A\n" + std::string(200000, 'x') + "\nB\n", 0, 3},
      {"A\n" + std::string(200000, 'x') + "\nB\n", 2, 1},
  };
  for (const auto& c : cases)
    for (std::size_t most : kChunks) {
      ChunkSource src(c.text, most);
      ListReader in(src);
      ListLine l;
      std::uint64_t read = 0, rest = 0;
      while (in.next(l))
        for (std::uint64_t n = l.lines ? l.lines : l.last; n > 0; --n)
          ++(read < c.read_first ? read : rest);
      EXPECT_EQ(rest, c.rest) << c.text.size() << " " << most;
      EXPECT_FALSE(in.next(l));
    }
}

TEST(ListReader, AReadErrorEndsTheTextAndIsKept) {
  FailingSource src("Anne\r\nJos\xc3\xa9\r\nMu\xcc\x88");
  ListReader in(src);
  std::vector<Line> got = lines_of(in);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].text, "Jos\x82");
  EXPECT_EQ(got[2].text, "M\x81");
  EXPECT_EQ(in.error(), EIO);
}

// --- the build's pieces, against the reading of before -------------------

struct Piece {
  std::string text;
  bool eof;
  bool operator==(const Piece& o) const {
    return text == o.text && eof == o.eof;
  }
};

void PrintTo(const Piece& p, std::ostream* os) {
  *os << "\"" << p.text << "\"" << (p.eof ? " eof" : "");
}

// The pieces as the reading of before fetched them.
std::vector<Piece> reference_pieces(const std::string& text, std::size_t most) {
  ChunkSource src(text, most);
  reference::Cp437Source conv(src);
  reference::DosReader in(conv);
  std::vector<Piece> got;
  std::string piece;
  while (in.read_piece(piece, names::kPieceChars))
    got.push_back({piece, in.eof()});
  return got;
}

// The same from the lines the reader hands out.
std::vector<Piece> pieces(const std::string& text, std::size_t most) {
  ChunkSource src(text, most);
  ListReader in(src, runs_if(most % 2 == 1));
  std::vector<Piece> got;
  for (const Line& l : lines_of(in)) {
    std::size_t at = 0;
    for (; l.text.size() - at >= names::kPieceChars; at += names::kPieceChars)
      got.push_back({l.text.substr(at, names::kPieceChars), false});
    if (l.lf)
      got.push_back({l.text.substr(at) + "\n", false});
    else if (at < l.text.size())
      got.push_back({l.text.substr(at), true});
  }
  return got;
}

// Texts made of the bytes that matter to the rules, from a fixed seed:
// line ends, CRs, Ctrl-Z, the mark, UTF-8 good and bad, code page 437,
// and runs that cross 24 characters and the reader's buffer.
std::string random_text(std::uint32_t& state) {
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  static const char* const kBits[] = {
      "Ann",          "\n",          "\r\n",     "\r",   "\x1a",
      "\xef\xbb\xbf", "\xc3\xa9",    "\xcc\x88", "\xa4", "\xc5\x81",
      "\xe6\x97\xa5", "\xc3",        "\xff",     " ",    "\t",
      "Bartholomew",  "\xe0\x80\x80"};
  std::string t;
  const std::uint32_t parts = next() % 40;
  for (std::uint32_t k = 0; k < parts; ++k) {
    const std::uint32_t r = next() % 100;
    if (r < 3)
      t.append(next() % 70000, static_cast<char>('a' + next() % 26));
    else if (r < 10)
      t.append(next() % 50, 'x');
    else
      t += kBits[next() % (sizeof kBits / sizeof *kBits)];
  }
  return t;
}

// The record of a piece as the build of before formed it.
std::string reference_record(const std::string& piece, std::size_t width) {
  std::size_t keep = piece.empty() ? 0 : piece.size() - 1;
  if (keep > 20) keep = piece.size();
  if (keep > width) keep = width;
  std::string r = piece.substr(0, keep);
  r.resize(width, '\0');
  return r;
}

TEST(ListReader, GivesThePiecesOfTheReadingOfBefore) {
  std::uint32_t state = 20261225;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(state);
    // Byte by byte only where that stays quick.
    std::size_t most = kChunks[round % 4];
    if (most == 1 && text.size() > 4096) most = 7;
    const std::vector<Piece> want = reference_pieces(text, most);
    ASSERT_EQ(pieces(text, most), want)
        << "round " << round << ", " << text.size() << " bytes";

    // The count and every record, as the build takes them.
    std::vector<std::uint16_t> draws;
    std::string records;
    for (const Piece& p : want) {
      if (p.eof || draws.size() == names::kMaxNames) break;
      draws.push_back(static_cast<std::uint16_t>(draws.size() + 1));
      records += reference_record(p.text, 14);
    }
    ChunkSource counted(text, most);
    ListReader count_in(counted);
    EXPECT_EQ(
        pool::count_names(count_in, names::List::last, [](const char*) {}),
        draws.size())
        << "round " << round;
    ChunkSource written(text, most);
    ListReader write_in(written);
    std::string table;
    ASSERT_TRUE(
        pool::write_pass(write_in, draws.data(), draws.size(), 14, table));
    EXPECT_EQ(table, records) << "round " << round;
  }
}

}  // namespace
