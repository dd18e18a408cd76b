/*
 * Checks the conversion between UTF-8 and code page 437, from single characters up to whole lists
 * read as a stream. The first tests compare names::utf8_to_cp437 and its reverse with expected
 * bytes and with the reference functions; the next ones pin down when a text counts as UTF-8 and
 * how a list's encoding is told. The stream tests go through read_through, which wraps a chunked
 * source in a Cp437Source, and expect_through_all repeats that for many read sizes, so that no
 * result may depend on where a buffer ends. The last test puts a DosReader behind the converter.
 */
#include "names/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "names/list_reader.h"
#include "names/replacement.h"
#include "reference/dos_reader.h"
#include "tests/unit/string_source.h"

namespace {

using names::ChunkSource;
using names::FailingSource;

using names::Encoding;

TEST(Cp437, EveryByteComesBackThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = names::cp437_to_utf8(one);
    names::GameText t = names::utf8_to_cp437(utf8);
    EXPECT_EQ(t.bytes, one) << "byte " << b;
    EXPECT_EQ(t.reduced + t.unshowable, 0u) << "byte " << b;
    EXPECT_EQ(reference::line_to_cp437(utf8), one) << "byte " << b;
    all += one;
  }
  // Side by side, no two of them compose.
  EXPECT_EQ(names::utf8_to_cp437(names::cp437_to_utf8(all)).bytes, all);
  EXPECT_EQ(names::cp437_to_utf8("Jos\x82 \xe1 \xff"),
            "Jos\u00e9 \u00df \u00a0");
  // The literal is split before the A because a hex escape takes in every hex digit that follows:
  // \x9eA would be read as one escape.
  EXPECT_EQ(names::cp437_to_utf8("\xa4\x9e" "A"), "\u00f1\u20a7" "A");
}

struct NameCase {
  const char* utf8;
  std::string want;  // code page 437
  // reduced counts characters replaced by a near one that 437 has, unshowable those that became a
  // question mark. "Søren Đokić" gives 3 and 0: ø, Đ and ć turn into o, D and c.
  std::size_t reduced, unshowable;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.utf8; }

class TypedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TypedName, ComposesThenShowsIn437) {
  const NameCase& c = GetParam();
  names::GameText t = names::utf8_to_cp437(c.utf8);
  EXPECT_EQ(t.bytes, c.want);
  EXPECT_EQ(t.reduced, c.reduced);
  EXPECT_EQ(t.unshowable, c.unshowable);
  EXPECT_EQ(reference::game_length(c.utf8), c.want.size());
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedName,
    ::testing::Values(
        NameCase{"José", "Jos\x82", 0, 0},
        NameCase{"Peña",
                 "Pe\xa4"
                 "a",
                 0, 0},
        NameCase{"Castellanoé", "Castellano\x82", 0, 0},
        NameCase{"Müller", "M\x81ller", 0, 0},
        NameCase{"Mu\u0308ller", "M\x81ller", 0, 0},  // as macOS saves it
        NameCase{"Zoë", "Zo\x89", 0, 0},
        NameCase{"Ñandúñoñ",
                 "\xa5"
                 "and\xa3\xa4o\xa4",
                 0, 0},
        NameCase{"Straße",
                 "Stra\xe1"
                 "e",
                 0, 0},
        NameCase{"Łukasz", "Lukasz", 1, 0},
        NameCase{"Dvořák", "Dvor\xa0k", 1, 0},
        NameCase{"Dvor\u030ca\u0301k", "Dvor\xa0k", 1, 0},
        NameCase{"Søren Đokić", "Soren Dokic", 3, 0},
        NameCase{"Erdős Ő", "Erd\x94s \x99", 2, 0},
        NameCase{"O’Brien", "O'Brien", 1, 0},
        // Marks beyond the composed letter: the nearest letter 437 has
        // keeps the first mark (ü of ǘ, â of ậ).
        NameCase{"\u01d8 u\u0308\u0301 a\u0323\u0302", "\x81 \x81 \x83", 3, 0},
        // A mark that composes with nothing is dropped after a letter.
        NameCase{"q\u0308 e\u0301\u0301", "q \x82", 0, 0},
        NameCase{"\u0301A", "?A", 0, 1}, NameCase{"A\n\u0301", "A\n?", 0, 1},
        NameCase{"\u738b \U0001F600", "? ?", 0, 2},
        NameCase{"\t\x7f\xc3\xa9\r\n", "\t\x7f\x82\r\n", 0, 0},
        NameCase{"\u03ac\u03b2", "\xe0?", 1, 1}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Cp437, BytesThatAreNoUtf8AreUnshowable) {
  names::GameText t = names::utf8_to_cp437("a\xff\xc3\xa9\xc3");
  EXPECT_EQ(t.bytes, "a?\x82?");
  EXPECT_EQ(t.unshowable, 2u);
}

// Unlike utf8_to_cp437, which replaces bad bytes one at a time, line_to_cp437 takes a line as a
// whole: "\xc3\xa9\x82" begins with a valid é, but the stray 82 keeps all three bytes as they are,
// and the length is then 3.
TEST(Cp437, TextThatIsNoUtf8KeepsItsBytes) {
  for (const char* text : {"Pe\xa4"
                           "a",
                           "Anne", "\xc3\xa9\x82", ""}) {
    EXPECT_EQ(reference::line_to_cp437(text), text);
    EXPECT_EQ(reference::game_length(text), std::string(text).size());
  }
}

TEST(Cp437, TellsUtf8Text) {
  // True needs both valid UTF-8 and at least one byte above 7F, so the empty text and plain ASCII
  // give false. The valid rows sit on the edges of the ranges: C2 80 is U+0080 and DF BF is
  // U+07FF.
  struct {
    std::string text;
    bool want;
  } cases[] = {
      {"", false},
      {"Anne\r\n", false},  // ASCII only
      {"\x82", false},      // 437
      {"Pe\xa4"
       "a",
       false},
      {"Jos\xc3\xa9", true},
      {"\xc2\x80 \xdf\xbf", true},
      {"\xed\x9f\xbf \xee\x80\x80", true},  // around the surrogates
      {"\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true},
      {"\xc0\xaf", false},  // overlong
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},  // surrogate
      {"\xed\xbf\xbf", false},
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xc3", false},  // cut short
      {"Jos\xc3", false},
      {"\xe2\x82", false},
      {"\xe2\x82"
       "A",
       false},
      {"\xf0\x9f\x98", false},
      {"\x80", false},  // continuation alone
      {"\xc3\xa9\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names::is_utf8_text(c.text), c.want)
        << testing::PrintToString(c.text);
    // In a buffer of exactly its size: a sequence cut short at the end is
    // never read past (a sanitized build reports any byte beyond).
    if (c.text.empty()) continue;
    // A std::string keeps a NUL behind its last byte, so reading one byte too far in it would go
    // unnoticed; this array ends with the text.
    std::unique_ptr<char[]> exact(new char[c.text.size()]);
    std::copy(c.text.begin(), c.text.end(), exact.get());
    EXPECT_EQ(names::is_utf8_text(std::string_view(exact.get(), c.text.size())),
              c.want);
  }
  // At any distance from the start, past the word-wise scan.
  for (std::size_t k = 0; k < 80; ++k) {
    const std::string pad(k, 'a');
    EXPECT_TRUE(names::is_utf8_text(pad + "\xc3\xa9" + pad)) << k;
    EXPECT_FALSE(names::is_utf8_text(pad + "\xa4" + pad)) << k;
    EXPECT_FALSE(names::is_utf8_text(pad + "\xc3\xa9" + pad + "\xc3")) << k;
  }
}

// The look at a list's encoding, its text read whole and byte by byte.
TEST(ListEncoding, TellsTheListsEncoding) {
  std::string many_ascii;
  for (int i = 0; i < 40; ++i)
    many_ascii += "Name" + std::to_string(i) + "\r\n";
  const std::string bom = "\xef\xbb\xbf";
  // A mark at the very start decides at once, whatever follows it. Otherwise the first line with a
  // high byte decides, judged whole: in "bom later" that line opens with a valid three-byte
  // sequence, yet the 82 after it makes the list 437. Nothing after a Ctrl-Z counts, and a list
  // without high bytes is taken as 437.
  struct {
    const char* name;
    std::string text;
    Encoding want;
  } cases[] = {
      {"new list", "", Encoding::cp437},
      {"ascii only", "Anne\r\nBob\r\n", Encoding::cp437},
      {"bom", bom + "Anne\r\n", Encoding::utf8},
      {"bom before 437",
       bom + "Pe\xa4"
             "a\r\n",
       Encoding::utf8},
      {"bom cut",
       "\xef\xbb"
       "A\r\n",
       Encoding::cp437},
      {"bom later", "A\r\n" + bom + "\x82\r\n", Encoding::cp437},
      {"first high utf8",
       "Anne\r\nJos\xc3\xa9\r\nPe\xa4"
       "a\r\n",
       Encoding::utf8},
      {"first high 437",
       "Anne\r\nPe\xa4"
       "a\r\nJos\xc3\xa9\r\n",
       Encoding::cp437},
      {"utf8 last line", "Anne\r\nJos\xc3\xa9", Encoding::utf8},
      {"sequence cut at lf", "Jos\xc3\n\xa9\n", Encoding::cp437},
      {"after ctrl-z", "Anne\r\n\x1aJos\xc3\xa9\r\n", Encoding::cp437},
      // Past the word-wise skip over ASCII.
      {"far utf8", many_ascii + "Jos\xc3\xa9\r\n", Encoding::utf8},
      {"far 437", many_ascii + "Jos\x82\r\n", Encoding::cp437},
      {"far ctrl-z", many_ascii + "\x1aJos\xc3\xa9\r\n", Encoding::cp437},
      {"far sequence cut", many_ascii + "Jos\xc3", Encoding::cp437},
  };
  for (const auto& c : cases)
    for (std::size_t most : {std::size_t{1}, c.text.size() + 1}) {
      ChunkSource src(c.text, most);
      names::ListReader in(src);
      EXPECT_EQ(names::list_encoding(in), c.want) << c.name << ", " << most;
    }
}

// The text of src read through a Cp437Source, `ask` bytes per read.
std::string read_through(names::ByteSource& src, std::size_t ask) {
  reference::Cp437Source in(src);
  std::string got, buf(ask, '\0');
  int err = 0;
  // A read gives a positive count, 0 at the end or a negative value on error. EXPECT_GT only
  // records a failure, so the break must keep a negative r from becoming a huge size in the
  // append.
  for (long r; (r = in.read(&buf[0], ask, err)) != 0;) {
    EXPECT_GT(r, 0);
    if (r < 0) break;
    got.append(buf, 0, static_cast<std::size_t>(r));
  }
  EXPECT_EQ(in.read(&buf[0], ask, err), 0);  // and stays at the end
  return got;
}

// Sources that hand out 1 byte, a few, or whole blocks per read, and
// readers that ask for 1 byte, a few, or the DOS reader's whole buffer.
void expect_through_all(const std::string& text, const std::string& want) {
  for (std::size_t most :
       {std::size_t{1}, std::size_t{3}, std::size_t{4096}, text.size() + 1}) {
    for (std::size_t ask : {1, 7, 65536, 200000}) {
      ChunkSource src(text, most);
      std::string got = read_through(src, ask);
      // The sizes must agree before the next check: std::mismatch gets no end for want and would
      // run past it if got were longer. ASSERT leaves the function here.
      ASSERT_EQ(got.size(), want.size()) << "source " << most << " ask " << ask;
      EXPECT_TRUE(got == want)
          << "source " << most << " ask " << ask << " first difference at "
          << std::mismatch(got.begin(), got.end(), want.begin()).first -
                 got.begin();
    }
  }
}

struct SourceCase {
  const char* name;
  std::string text, want;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class Cp437SourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Cp437SourceTest, ConvertsTheUtf8LinesOfTheText) {
  expect_through_all(GetParam().text, GetParam().want);
}

const std::string kBom = "\xef\xbb\xbf";
// The limit counts a line's UTF-8 bytes with its line feed. In the cases below kMax - 3 letters,
// the two bytes of é and the line feed make exactly kMax and are converted; one letter more makes
// kMax + 1, and the line passes unchanged. The line after it is converted again.
const std::size_t kMax = reference::Cp437Source::kMaxLine;

// Each line is judged alone, so in "mixed" a sequence broken by a line feed is not joined up, and
// a 437 line may stand between UTF-8 ones. A Ctrl-Z does not stop the conversion here; ending the
// text there is left to the DosReader.
INSTANTIATE_TEST_SUITE_P(
    Lines, Cp437SourceTest,
    ::testing::Values(
        SourceCase{"empty", "", ""},
        SourceCase{"bom_skipped", kBom + "Jos\xc3\xa9\r\n", "Jos\x82\r\n"},
        SourceCase{"bom_alone", kBom, ""},
        SourceCase{"bom_before_437",
                   kBom + "Pe\xa4"
                          "a\r\n",
                   "Pe\xa4"
                   "a\r\n"},
        SourceCase{"bom_cut", "\xef\xbb", "\xef\xbb"},
        // Only at the start: later it is a character 437 lacks.
        SourceCase{"bom_later", "A\r\n" + kBom + "B\r\n", "A\r\n?B\r\n"},
        SourceCase{"mixed",
                   "Anne\r\nJos\xc3\xa9\r\nPe\xa4"
                   "a\r\n"
                   "Mu\xcc\x88ller\r\nJos\xc3\n\xa9\r\nZed",
                   "Anne\r\nJos\x82\r\nPe\xa4"
                   "a\r\n"
                   "M\x81ller\r\nJos\xc3\n\xa9\r\nZed"},
        SourceCase{"ctrl_z_passes", "Zo\xc3\xab\r\n\x1a\xc3\xa9\x1a",
                   "Zo\x89\r\n\x1a\x82\x1a"},
        SourceCase{"last_line_without_lf", "Anne\nJos\xc3\xa9",
                   "Anne\nJos\x82"},
        SourceCase{"longest_line_converted",
                   std::string(kMax - 3, 'a') + "\xc3\xa9\n" + "\xc3\xa9",
                   std::string(kMax - 3, 'a') + "\x82\n" + "\x82"},
        SourceCase{"longer_line_as_is",
                   std::string(kMax - 2, 'a') + "\xc3\xa9\n" + "\xc3\xa9",
                   std::string(kMax - 2, 'a') + "\xc3\xa9\n" + "\x82"},
        SourceCase{"long_line_high_first",
                   "B\n\xc3\xa9" + std::string(100000, 'a') + "\n\xc3\xa9\n",
                   "B\n\xc3\xa9" + std::string(100000, 'a') + "\n\x82\n"},
        SourceCase{"long_last_line",
                   "\xc3\xa9\n" + std::string(kMax, 'a') + "\xc3\xa9",
                   "\x82\n" + std::string(kMax, 'a') + "\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

// A list far larger than the buffer, so that lines and characters lie
// across its refills: each line comes out as line_to_cp437 makes it.
TEST(Cp437Source, LargeListGivesLineByLineConversion) {
  // The numbers 8, 3 and 97 used below share no factor, so kinds, ASCII turns and paddings meet in
  // every combination within 8 * 3 * 97 = 2328 lines, and 300000 bytes hold more lines than that.
  const std::string kinds[] = {
      "Jos\xc3\xa9\r\n", "Pe\xa4\r\n",       "Mu\xcc\x88ller\r\n",
      "\xc5\x81ukasz\n", "\xe7\x8e\x8b\r\n", "Dvor\xcc\x8c\xc3\xa1k\r\n",
      "Bad\xc3\r\n",     "Smith\r\n"};
  std::string text, want;
  for (std::size_t i = 0; text.size() < 300000; ++i) {
    // Lines of varied length, every third one ASCII.
    std::string line = std::string(i % 97, 'x') +
                       (i % 3 ? kinds[i % 8] : std::string("Smith\r\n"));
    text += line;
    want += reference::line_to_cp437(line);
  }
  expect_through_all(text, want);
}

TEST(Cp437Source, CountsWhatItCouldNotShowAsItIs) {
  names::StringSource src("\xc5\x81ukasz\r\n\xe7\x8e\x8b\r\nJos\xc3\xa9\r\n");
  reference::Cp437Source in(src);
  char buf[64];
  int err = 0;
  while (in.read(buf, sizeof buf, err) > 0) {
  }
  EXPECT_EQ(in.reduced(), 1u);
  EXPECT_EQ(in.unshowable(), 1u);
}

TEST(Cp437Source, ThroughTheDosReaderAnErrorComesAfterTheText) {
  // The source fails with EIO after its text, in the middle of a line. What came before must not
  // be lost: the unfinished "Mu\xcc\x88" is still composed to M and 81, the DosReader adds the
  // line feed, and only then does the error show, passed on through the converter.
  FailingSource src("Anne\r\nJos\xc3\xa9\r\nMu\xcc\x88");
  reference::Cp437Source conv(src);
  reference::DosReader in(conv, reference::DosReader::Mode::lines);
  std::vector<std::string> got;
  std::string line;
  while (in.read_line(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"Anne\n", "Jos\x82\n", "M\x81\n"}));
  EXPECT_EQ(in.error(), EIO);
}

}  // namespace
