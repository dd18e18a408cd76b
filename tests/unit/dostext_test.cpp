#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "reference/dos_reader.h"
#include "tests/unit/string_source.h"

namespace {

using names::StringSource;
using reference::DosReader;

// Hands out its text one byte per read, so that every piece and line
// crosses a refill of the reader's buffer.
class TrickleSource : public names::ByteSource {
 public:
  explicit TrickleSource(std::string t) : t_(std::move(t)) {}
  long read(char* buf, std::size_t, int&) override {
    if (i_ == t_.size()) return 0;
    *buf = t_[i_++];
    return 1;
  }

 private:
  std::string t_;
  std::size_t i_ = 0;
};

struct Read {
  std::string piece;  // what the read leaves in the buffer
  bool ok;
  bool eof;
};

struct PieceCase {
  const char* name;
  std::string text;
  std::vector<Read> reads;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class PieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceTest, FetchesPiecesAndSetsEndAsDefined) {
  for (int trickle = 0; trickle < 2; ++trickle) {
    StringSource whole(GetParam().text);
    TrickleSource bytes(GetParam().text);
    DosReader in(trickle ? static_cast<names::ByteSource&>(bytes) : whole);
    std::string buf = "untouched";
    for (std::size_t k = 0; k < GetParam().reads.size(); ++k) {
      const Read& want = GetParam().reads[k];
      EXPECT_EQ(in.read_piece(buf, 24), want.ok) << "read " << k;
      EXPECT_EQ(buf, want.piece) << "read " << k;
      EXPECT_EQ(in.eof(), want.eof) << "read " << k;
    }
    // Skipping takes the same pieces and ends the same way.
    StringSource again(GetParam().text);
    DosReader skip(again);
    for (std::size_t k = 0; k < GetParam().reads.size(); ++k) {
      EXPECT_EQ(skip.skip_piece(24), GetParam().reads[k].ok) << "skip " << k;
      EXPECT_EQ(skip.eof(), GetParam().reads[k].eof) << "skip " << k;
    }
  }
}

const std::string k30(30, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rules, PieceTest,
    ::testing::Values(
        PieceCase{"lines",
                  "Ann\nBob\n",
                  {{"Ann\n", true, false},
                   {"Bob\n", true, false},  // a final LF does not set eof
                   {"Bob\n", false, true}}},
        PieceCase{"empty", "", {{"untouched", false, true}}},
        PieceCase{"cr_dropped_anywhere",
                  "A\r\nB\rC\r\r\n\r",
                  {{"A\n", true, false},
                   {"BC\n", true, false},
                   {"BC\n", false, true}}},
        PieceCase{"ctrl_z_ends",
                  "Ann\n\x1a"
                  "Bob\n",
                  {{"Ann\n", true, false}, {"Ann\n", false, true}}},
        PieceCase{"ctrl_z_mid_line",
                  "Ann\nBo\x1a"
                  "b\n",
                  {{"Ann\n", true, false}, {"Bo", true, true}}},
        PieceCase{"last_line_without_lf",
                  "Ann\nBo",
                  {{"Ann\n", true, false}, {"Bo", true, true}}},
        PieceCase{"long_line_in_pieces",
                  k30 + "\n",
                  {{std::string(24, 'x'), true, false},
                   {"xxxxxx\n", true, false},
                   {"xxxxxx\n", false, true}}},
        PieceCase{"full_piece_at_end_is_not_eof",
                  std::string(24, 'y'),
                  {{std::string(24, 'y'), true, false},
                   {std::string(24, 'y'), false, true}}},
        PieceCase{"nul_and_high_bytes_kept",
                  std::string("A\0\xe9\n", 4),
                  {{std::string("A\0\xe9\n", 4), true, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DosReaderLines, LinesComeWholeWithALineFeed) {
  std::string text = std::string(100000, 'L') + "\r\nBo\rb\n\nlast";
  std::vector<std::string> got;
  for (int run = 0; run < 4; ++run) {
    bool trickle = run & 1;
    StringSource whole(text);
    TrickleSource bytes(text);
    DosReader in(trickle ? static_cast<names::ByteSource&>(bytes) : whole,
                 run & 2 ? DosReader::Mode::lines : DosReader::Mode::pieces);
    got.clear();
    std::string line;
    while (in.read_line(line)) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{std::string(100000, 'L') + "\n",
                                             "Bob\n", "\n", "last\n"}));
    EXPECT_TRUE(in.eof());
  }
}

// Chunks, and runs of lines in CR LF form taken between them as the merge
// takes them, view the buffer; together they give the cleaned text with a
// line feed ending the last line, and a line's first chunk is the whole
// line or at least kHead bytes of it.
TEST(DosReaderChunks, ChunksAndRunsGiveTheWholeText) {
  const std::string big(200000, 'L');
  // Many CR LF lines, one of them far in with a CR inside: a run must stop
  // before it, whatever the blocks its CRs are counted in.
  std::string many, many_want;
  for (int k = 0; k < 3000; ++k) {
    std::string name = "Name" + std::to_string(k);
    if (k == 1777) name.insert(2, "\r");
    many += name + "\r\n";
    name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
    many_want += name + "\n";
  }
  struct Case {
    std::string text, want;
  } cases[] = {
      {"Ann\r\nBob\r\n" + big + "\r\nCy", "Ann\nBob\n" + big + "\nCy\n"},
      {"A\rn\r\r\nB\r\n\r\r\n" + std::string(300, '\r') + "x\r\n",
       "An\nB\n\nx\n"},
      {std::string(70000, '\r') + "Zed\r\n\r", "Zed\n"},
      {big, big + "\n"},
      {"A\n\x1a"
       "B\n",
       "A\n"},
      {"", ""},
      {many, many_want},
  };
  for (const Case& c : cases) {
    for (int chunks = 0; chunks < 4; ++chunks) {
      for (int run = 0; run < 4; ++run) {
        bool trickle = run & 1;
        StringSource whole(c.text);
        TrickleSource bytes(c.text);
        DosReader in(
            trickle ? static_cast<names::ByteSource&>(bytes) : whole,
            run & 2 ? DosReader::Mode::lines : DosReader::Mode::pieces);
        std::string got;
        std::string_view v;
        bool line_end = true;
        for (int k = 0; k < chunks && in.read_chunk(v, line_end); ++k) {
          if (got.empty() || got.back() == '\n') {
            EXPECT_TRUE(line_end || v.size() >= DosReader::kHead);
          }
          EXPECT_EQ(line_end, v.back() == '\n');
          got += v;
        }
        for (;;) {
          if (in.read_crlf_run(v, [](std::string_view) { return true; })) {
            EXPECT_EQ(v.substr(v.size() - 2), "\r\n");
            // In written form: every CR ends a line.
            for (std::size_t k = 0; k < v.size(); ++k) {
              if (v[k] == '\r') {
                EXPECT_EQ(v[k + 1], '\n') << "a CR inside a run's line";
              } else {
                got += v[k];
              }
            }
          } else if (in.read_chunk(v, line_end)) {
            got += v;
          } else {
            break;
          }
        }
        EXPECT_EQ(got, c.want) << "chunks " << chunks << " run " << run;
        EXPECT_TRUE(in.eof());
      }
    }
  }
}

TEST(DosReaderLines, CtrlZEndsTheText) {
  StringSource src("Ann\nBob\x1a\nCy\n");
  DosReader in(src);
  std::string line;
  ASSERT_TRUE(in.read_line(line));
  EXPECT_EQ(line, "Ann\n");
  ASSERT_TRUE(in.read_line(line));
  EXPECT_EQ(line, "Bob\n");
  EXPECT_FALSE(in.read_line(line));
}

TEST(DosReaderErrors, AReadErrorEndsTheTextAndIsKept) {
  names::FailingSource src("A");
  DosReader in(src);
  std::string piece;
  EXPECT_TRUE(in.read_piece(piece, 24));
  EXPECT_EQ(piece, "A");
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(in.error(), EIO);
  EXPECT_FALSE(in.read_piece(piece, 24));
}

}  // namespace

// A line's head as far as it is kept, and its whole length, however long
// the line and wherever the buffer ends.
TEST(DosReaderLines, HeadsOfLines) {
  const std::string long_line(200000, 'L');
  const std::string text = "Ann\r\n\r\n" + long_line + "\nBo\rb\nlast";
  StringSource src(text);
  DosReader in(src, DosReader::Mode::lines);
  std::string head;
  std::size_t length = 0;
  const std::pair<std::string, std::size_t> want[] = {
      {"Ann", 3}, {"", 0}, {"LLLL", 200000}, {"Bob", 3}, {"last", 4}};
  for (const auto& w : want) {
    ASSERT_TRUE(in.read_line_head(head, 4, length));
    EXPECT_EQ(head, w.first);
    EXPECT_EQ(length, w.second);
  }
  EXPECT_FALSE(in.read_line_head(head, 4, length));
}
