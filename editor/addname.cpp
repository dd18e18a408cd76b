#include "editor/addname.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "console/fatal.h"
#include "console/input.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "editor/entry.h"
#include "editor/merge.h"
#include "editor/sorter.h"
#include "names/cp437.h"
#include "names/crlf_writer.h"
#include "names/dostext.h"
#include "names/replace.h"
#include "sys/file.h"

namespace editor {
namespace {

// A name as it was typed, and how its bytes are read.
struct Typed {
  std::string text;
  names::Encoding as;
};

names::Encoding read_as(std::string_view line) {
  switch (console::typed_text()) {
    case console::TypedText::utf8:
      return names::Encoding::utf8;
    case console::TypedText::bytes:
      return names::Encoding::cp437;
    case console::TypedText::by_line:
      break;
  }
  return names::is_utf8_text(line) ? names::Encoding::utf8
                                   : names::Encoding::cp437;
}

std::vector<Typed> enter_names(names::List METHOD) {
  std::vector<Typed> newnames;
  console::clear_screen();
  std::printf(METHOD == names::List::last ? "\nAdding Last Names"
                                          : "\nAdding First Names");
  std::printf("\nEnter Name (leave blank to complete) : ");
  // A line longer than a name is only counted, never kept.
  console::TypedLine typed;
  while (console::read_line(typed, kMaxTypedBytes + 1) && typed.length > 0) {
    names::Encoding as = read_as(typed.head);
    Verdict v = typed.length > kMaxTypedBytes ? Verdict::too_long
                                              : check_name(typed.head, as);
    switch (v) {
      case Verdict::accept:
        newnames.push_back({typed.head, as});
        if (newnames.size() == kMaxEntries) {
          // The rest of a paste must not turn into menu keys.
          console::discard_typed_ahead();
          return newnames;
        }
        break;
      case Verdict::too_long:
        std::printf("Invalid Name, limited to 12 characters!");
        break;
      case Verdict::control:
        std::printf("Invalid Name, control characters are not allowed!");
        break;
      case Verdict::blank:
        std::printf("Invalid Name, blank names are not allowed!");
        break;
      case Verdict::unshowable:
        std::printf("Invalid Name, the game can't show it!");
        break;
    }
    std::printf("Enter Name (leave blank to complete) : ");
  }
  return newnames;
}

// The message that says why names cannot be added to the list.
[[noreturn]] void refuse(const names::Place& place, const names::ListCheck& c) {
  const char* display = names::list_names(place.list).display;
  std::string msg = std::string("\nCan't add names: ") + display;
  switch (c.why) {
    case names::Unmergeable::after_ctrl_z:
      msg = std::string("\nCan't add names: text after a Ctrl-Z in ") +
            display + " would be lost\n";
      break;
    case names::Unmergeable::cr_only:
      msg += " ends its lines with CR alone\n";
      break;
    case names::Unmergeable::unwritable:
      msg += " can't be written\n";
      break;
    default:
      msg += " can't be read\n";
      break;
  }
  std::string detail =
      c.err ? console::reason(c.file, c.err)
            : c.file + (c.why == names::Unmergeable::cr_only
                            ? ": CR line ends without LF"
                            : ": text after the Ctrl-Z that ends it");
  console::fatal(msg.c_str(), detail.c_str());
}

// Takes the folders' locks and puts right what interrupted runs left,
// then checks that the list can take names without losing any; ends the
// program otherwise. Run before the names are typed and again, held
// through the merge, before it.
void open(names::Session& session, names::List METHOD) {
  names::Recovery r;
  bool opened =
      session.open({true, METHOD}, names::kLockNoticeMs,
                   console::waiting_for_another_run, put_back_names, r);
  console::notices(r.notices);
  const names::Place& place = session.place(METHOD);
  if (!opened && r.lock_failed)  // a folder that cannot be written
    refuse(place,
           {names::Unmergeable::unwritable, r.failure.err, r.failure.file});
  if (!opened)
    console::fatal(r.refusal.c_str(),
                   console::reason(r.failure.file, r.failure.err).c_str());
  if (int err = session.locate_error(METHOD)) {
    std::string msg =
        "\n" + place.shown +
        (err == ENOENT ? " is a link to a file that does not exist\n"
                       : " is a link that leads to no file\n");
    console::fatal(msg.c_str(), console::reason(place.shown, err).c_str());
  }
  sys::FileInfo info;
  sys::look(place.path(), info);
  if (info.kind != sys::Kind::missing && info.kind != sys::Kind::regular) {
    std::string msg = "\n" + place.shown + " is not a regular file\n";
    console::fatal(msg.c_str(),
                   console::reason(place.path(), sys::kNotRegular).c_str());
  }
  names::ListCheck c = names::check_list(place);
  if (c.why != names::Unmergeable::none) refuse(place, c);
}

// Undoes a merge that failed and ends the program: the new list goes, the
// old list was never out of its place. head says what failed; with kept,
// it also says that the list is left as it was.
[[noreturn]] void undo_and_fail(names::Replacement& rep,
                                const std::string& head,
                                const names::Failure& f, bool kept = false) {
  rep.undo();
  std::string msg = kept ? head + "; it is left as it was\n" : head;

  console::fatal(msg.c_str(), console::reason(f.file, f.err).c_str());
}

// What a merge did.
struct Merged {
  std::size_t added = 0, already = 0;  // entries written, entries there
  std::size_t holds = 0;               // the list's lines now
};

// Merges the entries (a source as merge_entries takes them) into the
// list at place; ends the program when it cannot. quiet: no notices on
// standard output (an addition from a file).
template <class Entries>
Merged merge_into(const names::Place& place, names::List METHOD,
                  Entries& entries, bool quiet) {
  console::HeldInterrupts hold;
  names::Replacement rep(place);
  names::Failure f;
  names::Replacement::Step step = names::Replacement::Step::aside;
  if (rep.begin(f, step) != 0) {
    if (step == names::Replacement::Step::aside) {
      std::string msg =
          "\nCan't move " + place.shown + " aside as working.new\n";
      console::fatal(msg.c_str(), console::reason(f.file, f.err).c_str());
    }
    if (step == names::Replacement::Step::read)
      undo_and_fail(rep, "\nCan't read working.new\n", f);
    undo_and_fail(rep, "\nSystem Error generating results file", f);
  }
  if (!rep.had_old() && !quiet)
    std::printf(METHOD == names::List::last
                    ? "\nGenerating new namesl.new file!!!"
                    : "\nGenerating new namesf.new file!!!");

  names::CrlfWriter out(rep.out());
  Merged m;
  CrlfSink sink{out};
  // Every entry written is one more line; count them as they go.
  struct Counted {
    Entries& in;
    std::size_t n = 0;
    bool next(std::string_view& e) { return in.next(e) && (++n, true); }
  } counted{entries};
  merge_entries(rep.old(), counted, sink, [&] {
    ++m.already;
    if (!quiet)
      std::printf("\nDuplicate Addition Found, Not Adding Extra Entry");
  });
  m.added = counted.n - m.already;
  m.holds = (rep.old() ? rep.old()->lines_read() : 0) + m.added;
  const std::string not_written = "\nCan't write " + place.shown;
  if (rep.old() && rep.old()->error())
    undo_and_fail(rep, "\nCan't read working.new\n",
                  {rep.old()->error(), place.beside(names::kWorkingNew)});
  if (int werr = out.finish())
    undo_and_fail(rep, not_written, {werr, place.beside(names::kWorkingTmp)},
                  true);
  if (rep.commit(f) != 0) {
    if (rep.spare_left()) {
      // The names are in the list: only the spare copy is left, and the
      // next run removes it.
      std::fprintf(stderr, "varniko: %s; the next run of VARNIKO removes it\n",
                   console::reason(f.file, f.err).c_str());
      return m;
    }
    undo_and_fail(rep, not_written, f, true);
  }
  return m;
}

// "Added 2 names to NAMESF.NEW (1 already there); it holds 3841."
std::string summary(names::List METHOD, const Merged& m,
                    const std::string& more = "") {
  std::string already;
  if (m.already > 0) already = std::to_string(m.already) + " already there";
  if (!more.empty()) already += (already.empty() ? "" : ", ") + more;
  return "Added " + std::to_string(m.added) +
         (m.added == 1 ? " name" : " names") + " to " +
         names::list_names(METHOD).display +
         (already.empty() ? "" : " (" + already + ")") + "; it holds " +
         std::to_string(m.holds) + ".";
}

// The entries in the list's own encoding. Only a name beyond ASCII
// depends on it, so only then is the list's start read to tell it.
std::vector<std::string> entries_for(const names::Place& place,
                                     const std::vector<Typed>& typed) {
  names::Encoding list = names::Encoding::cp437;
  for (const Typed& t : typed) {
    if (!beyond_ascii(t.text)) continue;
    if (int err = names::list_encoding(place, list))
      refuse(place, {names::Unmergeable::unreadable, err, place.path()});
    break;
  }
  std::vector<std::string> entries;
  entries.reserve(typed.size());
  for (const Typed& t : typed) entries.push_back(normalise(t.text, t.as, list));
  return entries;
}

}  // namespace

std::string addname(names::List METHOD) {
  {
    names::Session before;
    open(before, METHOD);
  }  // nothing is held while the names are typed
  std::vector<Typed> typed = enter_names(METHOD);
  names::Session session;
  open(session, METHOD);
  // Repeats and order are judged on the bytes the list will hold.
  std::vector<std::string> newnames = entries_for(session.place(METHOD), typed);
  std::size_t repeats = 0;
  order_entries(newnames, [] {
    std::printf("\nDuplicate Addition Found, Removing Extra Entry");
  });
  for (const std::string& e : newnames) repeats += e == kMarker;
  TableEntries entries(newnames);
  Merged m = merge_into(session.place(METHOD), METHOD, entries, false);
  m.already += repeats;
  std::fflush(stdout);
  return summary(METHOD, m);
}

namespace {

// Why a line of a file is no name, as its report says it.
std::string refusal(Verdict v, std::size_t width) {
  switch (v) {
    case Verdict::too_long:
      return "longer than its record of " + std::to_string(width) +
             " characters";
    case Verdict::control:
      return "control characters are not allowed";
    case Verdict::blank:
      return "blank names are not allowed";
    default:
      return "the game can't show it";
  }
}

// Reads the names of a file (shown as shown in reports) into sorter, in
// the list's own encoding; reports each line refused on standard error
// and returns how many were. Ends the program when reading fails.
std::size_t gather_names(names::List METHOD, sys::Handle in,
                         const std::string& shown, EntrySorter& sorter) {
  const std::size_t width = names::record_width(METHOD);
  // The list's encoding is read from its start at the first name beyond
  // ASCII, as for typed names.
  names::Place place;
  names::locate(METHOD, place);
  if (place.unlisted)
    console::fatal(
        names::unlisted_message(names::list_names(METHOD).display).c_str(),
        names::unlisted_detail(".", place.unlisted).c_str());
  bool known = false;
  names::Encoding list = names::Encoding::cp437;
  std::size_t refused = 0, line_no = 0, length = 0;
  names::FileSource src(in);
  names::DosReader reader(src, names::DosReader::Mode::lines);
  std::string head;
  while (reader.read_line_head(head, kMaxTypedBytes + 1, length)) {
    ++line_no;
    if (length == 0) continue;  // an empty line is no name
    names::Encoding as = names::is_utf8_text(head) ? names::Encoding::utf8
                                                   : names::Encoding::cp437;
    Verdict v = length > kMaxTypedBytes ? Verdict::too_long
                                        : check_name(head, as, width);
    if (v != Verdict::accept) {
      ++refused;
      std::fprintf(stderr, "%s:%zu: %s\n", shown.c_str(), line_no,
                   refusal(v, width).c_str());
      continue;
    }
    if (!known && beyond_ascii(head)) {
      known = true;
      if (int err = names::list_encoding(place, list))
        refuse(place, {names::Unmergeable::unreadable, err, place.path()});
    }
    if (int err = sorter.add(normalise(head, as, list)))
      console::fatal("\nCan't sort the names: no room for them\n",
                     console::reason("scratch file", err).c_str());
  }
  if (reader.error()) {
    std::string msg = "\nCan't read " + shown + "\n";
    console::fatal(msg.c_str(), console::reason(shown, reader.error()).c_str());
  }
  return refused;
}

}  // namespace

int add_file(names::List METHOD, const std::string& file) {
  {
    names::Session before;
    open(before, METHOD);
  }  // nothing is held while the file is read
  sys::Handle in = sys::standard_input();
  if (file != "-") {
    sys::FileInfo info;
    if (int err = sys::open_read(file, in, info)) {
      std::string msg = "\nCan't read " + file + "\n";
      console::fatal(msg.c_str(), console::reason(file, err).c_str());
    }
  }
  EntrySorter sorter;
  std::size_t refused =
      gather_names(METHOD, in, file == "-" ? "(standard input)" : file, sorter);
  if (file != "-") sys::close_file(in);
  if (int err = sorter.finish())
    console::fatal("\nCan't sort the names: no room for them\n",
                   console::reason("scratch file", err).c_str());

  names::Session session;
  open(session, METHOD);
  Merged m = merge_into(session.place(METHOD), METHOD, sorter, true);
  if (sorter.error())
    console::fatal("\nCan't sort the names: a scratch file can't be read\n",
                   console::reason("scratch file", sorter.error()).c_str());
  m.already += sorter.repeats();
  std::printf(
      "%s\n",
      summary(METHOD, m, refused ? std::to_string(refused) + " refused" : "")
          .c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace editor
