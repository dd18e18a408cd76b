/*
 * Opens sessions on the names lists, reads names from a file, and turns what fails into a
 * console::Outcome. read_name_file has the list checked in a short session of its own, then hands
 * the accepted names to the caller's take; a caller that changes the list opens another session
 * afterwards. The ListRun links these steps: from goes to the session as the file to keep, and
 * said holds the notices already shown.
 */
#include "editor/listrun.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/screen.h"
#include "editor/entry.h"

namespace editor {

using console::Outcome;

// With the verb "remove" the first text starts "Can't remove names: "; the advice to shorten the
// line goes with kOpenWhole alone.
Outcome refused(const sys::Failure& f, const char* verb) {
  return console::failure(
      std::string("\nCan't ") + verb + " names: " + f.what + "\n",
      console::reason(f) +
          (f.err == sys::kOpenWhole ? "; shorten the line" : ""));
}

Outcome open_session(names::Session& session, const names::Session::Work& work,
                     std::vector<std::string>& said) {
  std::vector<std::string> notices, fresh;
  const sys::Failure f = session.open(
      work, names::kLockNoticeMs, console::waiting_for_another_run, notices);
  for (const std::string& n : notices)
    if (std::find(said.begin(), said.end(), n) == said.end())
      fresh.push_back(n);
  // Shown before the failure is returned, so notices appear even when the open failed; said then
  // stops a later open of the same run from repeating them.
  console::notices(fresh);
  said.insert(said.end(), fresh.begin(), fresh.end());
  return f.err ? console::failure(f) : Outcome();
}

Outcome open_run(ListRun& a, names::Session& session, bool look) {
  names::Session::Work work;
  work.adding = true;
  work.removing = std::string(a.verb) == "remove";
  work.list = a.METHOD;
  work.keep = a.from;
  if (Outcome out = open_session(session, work, a.said); !out.ok()) return out;
  const names::Place& place = session.place(a.METHOD);
  sys::FileInfo info;
  sys::Failure f = session.look(a.METHOD, info);
  if (f.err) {
    // A failure that comes without words still has to name the list.
    if (f.what.empty()) f.what = "Can't look at " + place.shown;
    return console::failure(f);
  }
  if (names::check_list(place, look, f)) return {};
  return refused(f, a.verb);
}

namespace {

// read_name_file's reading of the file, through reader.
Outcome gather_names(const ListRun& run, names::ListReader& reader,
                     const std::string& shown, bool typed, const TakeName& take,
                     std::size_t& rejected) {
  const std::size_t width = names::record_width(run.METHOD);
  names::ListLine part;
  std::string head;
  while (reader.next(part)) {
    // A line longer than a name is only measured, never kept.
    if (part.first) head.clear();
    // head stops at 129 bytes, one past the limit: with 120 held, a part of 50 adds 9.
    if (head.size() <= kMaxTypedBytes)
      head.append(part.bytes.substr(0, kMaxTypedBytes + 1 - head.size()));
    if (!part.last) continue;
    // A line end of CR alone refuses the file whole, below.
    if (reader.cr_alone_line()) break;
    if (part.size == 0) continue;  // an empty line is no name
    const std::string name = typed ? typed_name(head) : head;
    // Decided line by line, so one file may mix UTF-8 and code page 437.
    names::Encoding as = names::is_utf8_text(name) ? names::Encoding::utf8
                                                   : names::Encoding::cp437;
    // The length is tested on part.size, since head may be cut short. A file's name may fill the
    // record's width, not just the 11 characters of a typed one.
    Verdict v = part.size > kMaxTypedBytes ? Verdict::too_long
                : name.empty()             ? Verdict::blank
                                           : check_name(name, as, width);
    if (v != Verdict::accept) {
      // A refused line is no failure: it is counted and the reading goes on.
      ++rejected;
      const std::string why = v == Verdict::too_long
                                  ? "longer than its record of " +
                                        std::to_string(width) + " characters"
                                  : refusal(v);
      std::fprintf(stderr, "%s:%llu: %s\n", shown.c_str(),
                   static_cast<unsigned long long>(part.number), why.c_str());
      continue;
    }
    // Names before this one have already gone to take when a later line or a check below fails, so
    // the caller must not store them until the Outcome is ok.
    if (Outcome out = take(name, as, part.number); !out.ok()) return out;
  }
  // The loop also ends on a read error, so this comes before the file is taken as read to its end.
  if (reader.error())
    return console::failure({"Can't read " + shown, shown, reader.error()});
  // Read as a list is, the lines of a file with line ends of CR alone
  // would be joined.
  std::uint64_t at = 0;
  if (reader.text_fault(at) == sys::kCrAlone)
    return refused(
        {shown + " ends its lines with CR alone", shown, sys::kCrAlone, at},
        run.verb);
  // Text after Ctrl-Z is only reported; the names taken still count.
  if (reader.text_after_ctrl_z())
    std::fprintf(stderr, "%s:%llu: %s\n", shown.c_str(),
                 static_cast<unsigned long long>(reader.ctrl_z_line()),
                 sys::error_text(sys::kAfterCtrlZ).c_str());
  return {};
}

}  // namespace

// Fills run.from before open_run, which copies it into the session's work; for "-" it stays as the
// caller left it. rejected is added to, not reset.
Outcome read_name_file(ListRun& run, const std::string& file, bool typed,
                       const TakeName& take, std::size_t& rejected) {
  // A file named here is no leftover, whatever its name.
  if (file != "-")
    if (int err = sys::look_through(file, run.from))
      return console::failure({"Can't read " + file, file, err});
  {
    // Checking the list first means that one which is refused stops the run before any name is
    // read.
    names::Session before;
    if (Outcome out = open_run(run, before, false); !out.ok()) return out;
  }  // nothing is held while the file is read
  // Standard input for "-", else anything that reads: a file, a pipe by
  // name, a terminal.
  sys::Handle h = sys::standard_input();
  if (file != "-")
    if (int err = sys::open_stream(file, h))
      return console::failure({"Can't read " + file, file, err});
  names::FileSource src(h);
  names::ListReader reader(src, names::Runs::no);
  Outcome out =
      gather_names(run, reader, file == "-" ? "(standard input)" : file, typed,
                   take, rejected);
  // The Outcome waits in out so that the file is closed after a failure too; standard input was
  // not opened here and is left open.
  if (file != "-") sys::close_file(h);
  return out;
}

// Undoes the change first, then builds the failure from f. With kept, the head gets an ending that
// says the list is unchanged; a head that is to stand as written needs false.
Outcome undone(names::Change& change, const std::string& head,
               const sys::Failure& f, bool kept) {
  change.undo();
  return console::failure(kept ? head + "; it is left as it was\n" : head,
                          console::reason(f.file, f.err));
}

}  // namespace editor
