// What an addition and a removal share: a run's hold on the list it
// changes (the locks, leftovers put right, the checks before), why a list
// is refused, and the names of a file read one a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/recovery.h"
#include "names/replacement.h"
#include "sys/file.h"

namespace editor {

// What a run that changes a list holds and has said: the file it takes
// its names from, if one, and the notices already given (a leftover kept
// is said once, not at each look). verb says what the run does with the
// names in its refusals ("Can't add names: ...").
struct ListRun {
  names::List METHOD;
  sys::FileInfo from;
  std::vector<std::string> said;
  const char* verb = "add";
};

// Why names cannot be added to (or removed from) the list: f as
// names::list_fault says it.
console::Outcome refused(const sys::Failure& f, const char* verb = "add");

// Takes the folders' locks and puts right what interrupted runs left,
// then checks that the list can be changed; with look, that it reads
// without losing text too. Run before the names are taken, and again,
// held through the change, before it. A failure says why it refuses.
console::Outcome open_run(ListRun& run, names::Session& session, bool look);

// Takes the names that gather_names reads.
class NameTaker {
 public:
  virtual ~NameTaker() = default;
  // The name that a line's text (at most kMaxTypedBytes + 1 bytes of it)
  // gives, before it is checked: by default the text as it is.
  virtual std::string form(std::string_view text) const {
    return std::string(text);
  }
  // A name accepted from line, read as `as`; a failure stops the reading.
  virtual console::Outcome take(std::string_view name, names::Encoding as,
                                std::uint64_t line) = 0;
};

// Reads the names of a file, one a line (shown as shown in reports), by
// the rules of typed names but as long as the list's record, into taker;
// reports each line refused on standard error and counts them in
// rejected. A file that reading as a list would change (a line end of CR
// alone) is refused whole. A failure says what failed.
console::Outcome gather_names(const ListRun& run, names::ListReader& reader,
                              const std::string& shown, NameTaker& taker,
                              std::size_t& rejected);

// The same for the file named file ("-": standard input), after the
// run's first look at the list (which the file is no leftover of).
console::Outcome read_name_file(ListRun& run, const std::string& file,
                                NameTaker& taker, std::size_t& rejected);

}  // namespace editor
