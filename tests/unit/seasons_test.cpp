// The first names of a season: the reading of the births by year, the
// ranking of some years of birth, the weighted list, and the committed
// data/firstnames.txt against the startup list and the seasons.
#include "editor/seasons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sys/crc32.h"

namespace {

using editor::NameBirths;

// A head, "# fixture", then the line that gives the count of the lines
// and the CRC-32 of body, then body.
std::string headed(const std::string& body) {
  std::size_t lines = 0;
  for (char c : body) lines += c == '\n';
  char proof[64];
  std::snprintf(proof, sizeof proof, "# %zu lines follow, CRC-32 %08x\n", lines,
                static_cast<unsigned>(sys::crc32(0, body.data(), body.size())));
  return "# fixture\n" + std::string(proof) + body;
}

// The ranking of text for the years from..to, which must read.
std::vector<NameBirths> ranked(const std::string& text, int from, int to,
                               std::size_t most = editor::kRankedNames) {
  std::vector<NameBirths> ranking;
  sys::Failure error;
  EXPECT_TRUE(editor::rank_births(text, from, to, ranking, error, most))
      << "line " << error.line << ": " << error.why;
  return ranking;
}

// "Al:50 Bo:40": a ranking, in its order.
std::string shown(const std::vector<NameBirths>& ranking) {
  std::string out;
  for (const auto& n : ranking)
    out += (out.empty() ? "" : " ") + n.name + ":" + std::to_string(n.births);
  return out;
}

// "Al*3 Bo*1": a list's lines, each run of a name as one item, so that
// copies apart or out of order show.
std::string runs(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t k = 0; k < lines.size();) {
    std::size_t end = k;
    while (end < lines.size() && lines[end] == lines[k]) ++end;
    out += (out.empty() ? "" : " ") + lines[k] + "*" + std::to_string(end - k);
    k = end;
  }
  return out;
}

// Al: 80% boys and more; Bo exactly 80% (40 of 50); Cy just under (39 of
// 49); Ed 50% in 2000 alone but 80% over 2000-2001; Flo only girls in its
// first year; Zed with a gap; Abcdefghijk at the length limit.
const char kFixture[] =
    "Abcdefghijk 2000 40\n"
    "Al 2000 20 30/2\n"
    "Bo 2000 40/10\n"
    "Cy 2000 39/10\n"
    "Ed 2000 10/10 30\n"
    "Flo 2001 0/3 40\n"
    "Zed 1999 5 0 0 50\n";

TEST(Seasons, RanksByBoysWithTiesInByteOrderAndTheEightyPercentRule) {
  const std::string text = headed(kFixture);
  struct Case {
    int from, to;
    std::size_t most;
    const char* want;
  } cases[] = {
      {2000, 2001, 99, "Al:50 Abcdefghijk:40 Bo:40 Ed:40"},
      {2000, 2000, 99, "Abcdefghijk:40 Bo:40 Al:20"},
      {2001, 2002, 99, "Zed:50 Flo:40 Al:30 Ed:30"},
      {2000, 2001, 2, "Al:50 Abcdefghijk:40"},
      {2000, 2001, 0, ""},
      {1500, 1999, 99, "Zed:5"},
      {2003, 3000, 99, ""},
      {2001, 2000, 99, ""},
      {INT_MIN, INT_MAX, 99, "Zed:55 Al:50 Abcdefghijk:40 Bo:40 Ed:40 Flo:40"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(ranked(text, c.from, c.to, c.most)), c.want)
        << c.from << ".." << c.to << ", " << c.most;

  EXPECT_EQ(runs(editor::list_lines(ranked(text, 2001, 2002))),
            "Al*1 Ed*1 Flo*1 Zed*1");
}

TEST(Seasons, ReadsTheWholeRangeOfYearsAndTheLargestCounts) {
  std::string full = "Al 1880";
  for (int y = 1880; y <= 2024; ++y) full += " 1";
  const std::string text =
      headed(full + "\nBo 2024 9999999/2499999\nCy 2024 0/9999999\n");
  EXPECT_EQ(shown(ranked(text, 1880, 2024)), "Bo:9999999 Al:145");
  EXPECT_EQ(shown(ranked(text, 1880, 1880)), "Al:1");
  EXPECT_EQ(shown(ranked(text, 2024, 2024)), "Bo:9999999 Al:1");
}

// The head proves the file whole: a file cut short (at a line end, inside
// a line or inside the head), a byte changed, a stray CR, a line end of CR
// LF, or a head without its last line is refused, each with its line.
TEST(Seasons, RefusesAFileThatIsNotWholeWithItsLine) {
  const std::string body = "Al 2000 20\nBo 2000 40/10\nCy 2000 39\n";
  const std::string whole = headed(body);  // the head is lines 1 and 2
  std::string changed = whole;
  changed[changed.size() - 2] = '8';  // "Cy 2000 38": still well formed
  struct Case {
    std::string text;
    std::size_t line;
    const char* reason;
  } cases[] = {
      {whole.substr(0, whole.size() - 11), 2, "the head gives 3 lines"},
      {whole.substr(0, whole.size() - 3), 5, "no line end (LF)"},
      {whole.substr(0, whole.size() - 1), 5, "no line end (LF)"},
      {changed, 2, "the head gives the CRC-32"},
      {headed("Al 2000 20\r\nBo 2000 40/10\n"), 3, "a CR in the line"},
      {headed("Al 2000 20\nBo 2000 40\r\n"), 4, "a CR in the line"},
      {headed("Al 2000 20\nBo\r2000 40\n"), 4, "a CR in the line"},
      {"# fixture\r\n" + whole.substr(10), 1, "a CR in the line"},
      {whole.substr(0, 5), 1, "no line end (LF)"},
      {"# fixture\n# more\n", 0, "the head ends before its last line"},
      {"Al 2000 20\n" + whole, 1, "a name before the head's last line"},
      {"# fixture\nAl 2000 20\n", 2, "a name before the head's last line"},
      {"# 1 lines follow, CRC-32 0000000\n", 0, "the head ends before"},
      {"# 01 lines follow, CRC-32 00000000\n", 0, "the head ends before"},
      {"# 0 lines follow, CRC-32 DEADBEEF\n", 0, "the head ends before"},
      {whole + "# a comment\n", 6, "not a capital letter"},
  };
  for (const auto& c : cases) {
    std::vector<NameBirths> ranking(1);  // left empty by a failure
    sys::Failure error;
    EXPECT_FALSE(editor::rank_births(c.text, 1880, 2024, ranking, error))
        << c.text;
    EXPECT_EQ(error.line, c.line) << c.text << ": " << error.why;
    EXPECT_NE(error.why.find(c.reason), std::string::npos)
        << c.text << ": " << error.why;
    EXPECT_TRUE(ranking.empty()) << c.text;
  }
  EXPECT_EQ(ranked(whole, 1880, 2024).size(), 3u);
}

TEST(Seasons, MalformedTextGivesItsLineAndWhy) {
  using namespace std::literals;
  struct Case {
    std::string_view text;
    std::size_t line;
    const char* reason;
  } cases[] = {
      {"", 0, "no names"},
      {"Al 2000 1\n\nBo 2000 1\n", 2, "a blank line"},
      {"Al 2000 1\n\r\n", 2, "a CR in the line"},
      {"Al 2000 1\rx\n", 1, "a CR in the line"},
      {"Al  2000 1\n", 1, "an empty field"},
      {"Al 2000 1 \n", 1, "an empty field"},
      {" Al 2000 1\n", 1, "an empty field"},
      {"al 2000 1\n", 1, "not a capital letter then lower-case letters"},
      {"AL 2000 1\n", 1, "not a capital letter then lower-case letters"},
      {"Al3 2000 1\n", 1, "not a capital letter then lower-case letters"},
      {"\xC3\x89mile 2000 1\n", 1,
       "not a capital letter then lower-case letters"},
      {"Abcdefghijkl 2000 1\n", 1, "more than 11 letters"},
      {"Al\n", 1, "no first year"},
      {"Al 1879 1\n", 1, "no first year"},
      {"Al 2025 1\n", 1, "no first year"},
      {"Al 02000 1\n", 1, "no first year"},
      {"Al 2000\n", 1, "no count after the first year"},
      {"Al 2024 1 2\n", 1, "counts past 2024"},
      {"Al 2000 01\n", 1, "the count for 2000 is not"},
      {"Al 2000 1/\n", 1, "the count for 2000 is not"},
      {"Al 2000 /1\n", 1, "the count for 2000 is not"},
      {"Al 2000 1/2/3\n", 1, "the count for 2000 is not"},
      {"Al 2000 10000000\n", 1, "the count for 2000 is not"},
      {"Al 2000 1 -1\n", 1, "the count for 2001 is not"},
      {"Al 2000 1 x\n", 1, "the count for 2001 is not"},
      {"Bo 2000 1\nAl 2000 1\n", 2, "not after Bo"},
      {"Al 2000 1\nBo 2000 1\nAl 2000 1\n", 3, "not after Bo"},
      {"Al 2000 1\nAl\0 2000 1\n"sv, 2, "not a capital letter"},
  };
  for (const auto& c : cases) {
    const std::string text = headed(std::string(c.text));
    const std::size_t line = c.line ? c.line + 2 : 0;  // after the head
    std::vector<NameBirths> ranking(1);  // left empty by a failure
    sys::Failure error;
    EXPECT_FALSE(editor::rank_births(text, 1880, 2024, ranking, error))
        << c.text;
    EXPECT_EQ(error.line, line) << c.text;
    EXPECT_NE(error.why.find(c.reason), std::string::npos)
        << c.text << ": " << error.why;
    EXPECT_TRUE(ranking.empty()) << c.text;
  }
}

TEST(Seasons, WeightsByBirthsFlooredAtLeastOneLineLeavingOutTheRarest) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  struct Case {
    std::vector<NameBirths> ranking;
    std::size_t cap;
    const char* want;
  } cases[] = {
      // floor(20 / 3) and floor(10 / 3): 9 lines of 10, not rounded up.
      {{{"Al", 2}, {"Bo", 1}}, 10, "Al*6 Bo*3"},
      // The order given does not matter: lines in byte order.
      {{{"Bo", 1}, {"Al", 3}}, 8, "Al*6 Bo*2"},
      // floor(51 / 102) is 0, made 1; 52 lines: Cy, the last of the
      // rarest in byte order, left out.
      {{{"Al", 100}, {"Bo", 1}, {"Cy", 1}}, 51, "Al*50 Bo*1"},
      // B stays 103 when Di is left out: Al keeps floor(5000 / 103).
      {{{"Al", 100}, {"Bo", 1}, {"Cy", 1}, {"Di", 1}}, 50, "Al*48 Bo*1 Cy*1"},
      // More names than lines.
      {{{"Al", 1}, {"Bo", 1}, {"Cy", 1}}, 2, "Al*1 Bo*1"},
      {{{"Al", 5}}, 0, ""},
      {{}, 10, ""},
      {{{"Al", 0}, {"Bo", 0}}, 5, "Al*1 Bo*1"},
      // Exact past 64 bits: 2^63 * 32766 / (2^64 - 1) is just over 16383,
      // (2^63 - 1) * 32766 / (2^64 - 1) just under.
      {{{"Al", std::uint64_t{1} << 63}, {"Bo", (std::uint64_t{1} << 63) - 1}},
       32766,
       "Al*16383 Bo*16382"},
      // Births that overflow B: B held at its most.
      {{{"Al", kMax}, {"Bo", kMax}}, 4, "Al*4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runs(editor::weighted_lines(c.ranking, c.cap)), c.want) << c.want;
}

// --- the committed data
// -------------------------------------------------------

std::string read_source(const std::string& path) {
  std::ifstream in(std::string(VARNIKO_SOURCE_DIR) + "/" + path,
                   std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& committed() {
  static const std::string text = read_source("data/firstnames.txt");
  return text;
}

// The ranking of a season's rookies: born YEAR-27 to YEAR-18.
std::vector<NameBirths> season(int year) {
  return ranked(committed(), year - 27, year - 18);
}

std::set<std::string> names_of(const std::vector<NameBirths>& ranking) {
  std::set<std::string> out;
  for (const auto& n : ranking) out.insert(n.name);
  return out;
}

TEST(SeasonsData, StartupYearsMakeTheStartupList) {
  std::vector<std::string> startup;
  std::istringstream in(read_source("data/NAMESF.NEW"));
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty() || line.back() != '\r') << line;
    line.pop_back();
    startup.push_back(line);
  }
  ASSERT_EQ(startup.size(), editor::kRankedNames);
  EXPECT_EQ(editor::list_lines(ranked(committed(), 1960, 2005)), startup);
}

TEST(SeasonsData, SeasonsHoldTheNamesOfTheirTime) {
  const auto s1960 = names_of(season(1960));
  for (const char* n : {"Robert", "James", "John", "William", "Richard"})
    EXPECT_TRUE(s1960.count(n)) << "1960 lacks " << n;
  for (const char* n : {"Jayden", "Brayden", "Aiden", "Nevaeh", "Kayden"})
    EXPECT_FALSE(s1960.count(n)) << "1960 holds " << n;
  const auto s2012 = names_of(season(2012));
  for (const char* n : {"Michael", "Christopher", "Matthew", "Joshua", "Tyler"})
    EXPECT_TRUE(s2012.count(n)) << "2012 lacks " << n;

  // Every season: a full list once the counts have names enough, within
  // the draw's reach weighted.
  for (int year = 1907; year <= 2042; ++year) {
    const auto ranking = season(year);
    EXPECT_EQ(ranking.size() == editor::kRankedNames, year >= 1932) << year;
    EXPECT_LE(editor::weighted_lines(ranking).size(), editor::kMostLines)
        << year;
  }
}

TEST(SeasonsData, WeightedSeasonGivesCommonNamesTheirShare) {
  const auto lines = editor::weighted_lines(season(2012));
  EXPECT_LE(lines.size(), editor::kMostLines);
  std::map<std::string, std::size_t> copies;
  for (const auto& l : lines) ++copies[l];
  std::vector<std::size_t> counts;
  for (const auto& [name, n] : copies) counts.push_back(n);
  std::sort(counts.begin(), counts.end());
  const std::size_t median = counts[counts.size() / 2];
  EXPECT_GE(copies["Michael"], 50u);
  EXPECT_GE(copies["Michael"], 10 * median) << "median " << median;
}

}  // namespace
