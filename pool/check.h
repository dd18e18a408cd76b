// The check of a names list: each line that the build would not turn into
// the name it reads as, found by reading the list as the build does (a
// UTF-8 byte-order mark skipped, each UTF-8 line in the game's characters,
// CRs dropped, a Ctrl-Z ending the text, pieces of 24 characters, records
// of the table's width, the 65500 cap), with the lines that would upset an
// addition (out of byte order, a second encoding, text after a Ctrl-Z).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "names/lists.h"

namespace pool {

struct CheckSummary {
  std::uint64_t lines = 0;     // lines of the text the build reads
  std::uint32_t names = 0;     // names it draws from, as count_names counts
  std::uint64_t repeated = 0;  // lines that repeat an earlier line
  std::uint64_t flagged = 0;   // lines with a report
};

// Reads a list fed in blocks of any size, and reports as it goes. The
// lines past the cap are only counted. Memory stays within a line buffer
// of Cp437Source::kMaxLine bytes and 8 bytes for each line the build
// reads.
class ListChecker {
 public:
  // Called with each report in the order of the lines: the line's number
  // in the file, from 1 (lines split at LF), and what is wrong with it.
  using Report =
      std::function<void(std::uint64_t line, const std::string& message)>;

  ListChecker(names::List list, Report report);
  ListChecker(const ListChecker&) = delete;
  ListChecker& operator=(const ListChecker&) = delete;

  // Takes the list's next bytes; a line may span calls.
  void feed(std::string_view bytes);
  // The list ends here: the reports that wait for its end, and the
  // summary. Call once, after the last feed.
  CheckSummary finish();

 private:
  // The current line as the build reads it, gathered as it comes.
  struct Line {
    std::uint64_t chars = 0;  // the game's characters, CRs dropped
    bool blank = true;        // spaces only (or nothing)
    bool high = false;        // a byte above 127 in the file's bytes
    bool utf8 = false;        // read as UTF-8 and converted
    std::size_t reduced = 0, unshowable = 0;
    std::string letters;  // the line as typed, when letters were lost
    std::uint64_t controls = 0, control_at = 0;
    unsigned char control = 0;
    bool cr = false;        // a CR came, and no character after it yet
    bool stray_cr = false;  // a CR with a character after it
    // The names of its first pieces, and of the last two begun.
    std::string names[4], last, before_last;
    std::uint64_t hash = 0;
    std::string shown;  // its game characters, as far as reports quote them
    // The merge's view: the file's bytes without CRs, the first kHead.
    std::string head;
    std::uint64_t merge_bytes = 0;
  };

  void lines(std::string_view bytes);
  void take(std::string_view part);       // bytes of the line, no LF
  void take_long(std::string_view part);  // the same, line too long to hold
  void game(std::string_view text);       // the build's text, CRs in it
  void merge_view(std::string_view bytes);
  void ctrl_z(std::string_view rest);  // a Ctrl-Z; rest: the line after it
  void after_z(std::string_view bytes);
  void end_line(bool lf);    // at a line feed, or at the end of the list
  void close_line(bool lf);  // the line as read is whole: count and judge
  void judge(bool lf, std::uint64_t pieces);
  void say(std::uint64_t line, const std::string& message);
  std::string split_names(std::uint64_t pieces, bool lf) const;

  const names::List list_;
  const std::size_t width_;
  const Report report_;
  std::uint64_t line_ = 1;   // the number of the line being read
  std::string buf_;          // the line being read, while it is short
  bool long_ = false;        // the line is too long to convert: streamed
  bool bom_pending_ = true;  // the first three bytes are still to come
  std::string start_;        // those that came
  Line cur_;

  // What the lines before told.
  std::uint64_t read_lines_ = 0;
  std::uint32_t names_ = 0;
  std::vector<std::uint64_t> hashes_;  // of the lines drawn, for repeats
  std::string prev_head_;  // the last line's head (not a blank line's)
  bool have_prev_ = false;
  std::uint64_t prev_line_ = 0;
  enum class Enc { unknown, utf8, cp437 } enc_ = Enc::unknown;
  std::uint64_t enc_line_ = 0;  // the line that set it (0: the BOM)
  bool mixed_said_ = false;
  bool cr_seen_ = false, lf_seen_ = false;
  std::uint64_t cap_line_ = 0, past_cap_ = 0;  // lines from cap_line_ on
  bool cap_within_ = false;  // cap_line_ has pieces within the cap

  // After the Ctrl-Z that ends the text.
  bool ended_ = false;
  std::uint64_t z_line_ = 0;
  bool text_after_z_ = false;
  bool line_has_bytes_ = false;  // the current line, after the Ctrl-Z

  std::uint64_t flagged_ = 0, last_said_ = 0;
};

}  // namespace pool
