// What an addition and a removal share: a run's hold on the list it
// changes (the locks, leftovers put right, the checks before), why a list
// is refused, and the names of a file read one a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "names/change.h"
#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/recovery.h"
#include "names/replacement.h"
#include "sys/file.h"

namespace editor {

// The runs that put right what a stopped change left.
constexpr char kNextRuns[] =
    "(B, F, L, --build, --add-first, --add-last or --make-lists)";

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

// Takes the locks of work's folders and puts right what interrupted runs
// left, saying the notices not in said (and adding them to it). A failure
// says why.
console::Outcome open_session(names::Session& session,
                              const names::Session::Work& work,
                              std::vector<std::string>& said);

// The same for the run's list (a leftover kept is said once, not at each
// look), then checks that the list can be changed; with look, that it reads
// without losing text too. Run before the names are taken, and again,
// held through the change, before it. A failure says why it refuses.
console::Outcome open_run(ListRun& run, names::Session& session, bool look);

// Takes a name accepted from a line of a file, read as `as`; a failure
// stops the reading.
using TakeName = std::function<console::Outcome(
    std::string_view name, names::Encoding as, std::uint64_t line)>;

// Reads the names of a file ("-": standard input), one a line, by the
// rules of typed names but as long as the list's record, after the run's
// first look at the list (which the file is no leftover of); with typed,
// a line's text is first made as a typed name is (typed_name). Reports
// each line refused on standard error as FILE:LINE: why and counts them
// in rejected. A file that reading as a list would change (a line end of
// CR alone) is refused whole. A failure says what failed.
console::Outcome read_name_file(ListRun& run, const std::string& file,
                                bool typed, const TakeName& take,
                                std::size_t& rejected);

// The outcome of a change that failed and was undone: the new list goes,
// the old list was never out of its place. head says what failed; with
// kept, it also says that the list is left as it was.
console::Outcome undone(names::Change& change, const std::string& head,
                        const sys::Failure& f, bool kept = true);

}  // namespace editor
