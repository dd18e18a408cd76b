#include "editor/addname.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "console/fatal.h"
#include "console/input.h"
#include "console/terminal.h"
#include "editor/entry.h"
#include "editor/merge.h"
#include "names/cp437.h"
#include "names/crlf_writer.h"
#include "names/dostext.h"
#include "names/replace.h"
#include "sys/file.h"

namespace editor {
namespace {

// How long an addition waits silently for another run in the folder.
constexpr int kLockWaitMs = 3000;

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

// Says on standard error what the locks and the recovery did.
void tell(const names::Recovery& r) {
  for (const std::string& n : r.notices)
    std::fprintf(stderr, "varniko: %s\n", n.c_str());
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
  bool opened = session.open(
      {true, METHOD}, kLockWaitMs,
      [] {
        std::printf(
            "\nAnother VARNIKO run is working in this folder.\n"
            "Waiting for it...\n");
        std::fflush(stdout);
      },
      [](names::DosReader* old, const std::vector<std::string>& entries,
         names::CrlfWriter& out) {
        return merge_into_writer(old, entries, out);
      },
      r);
  tell(r);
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

void merge_into(const names::Place& place, names::List METHOD,
                const std::vector<std::string>& newnames) {
  console::HeldInterrupts hold;
  names::Replacement rep(place);
  names::Failure f;
  const char* step = "";
  if (rep.begin(f, step) != 0) {
    if (std::string(step) == "aside") {
      std::string msg =
          "\nCan't move " + place.shown + " aside as working.new\n";
      console::fatal(msg.c_str(), console::reason(f.file, f.err).c_str());
    }
    if (std::string(step) == "read")
      undo_and_fail(rep, "\nCan't read working.new\n", f);
    undo_and_fail(rep, "\nSystem Error generating results file", f);
  }
  if (!rep.had_old())
    std::printf(METHOD == names::List::last
                    ? "\nGenerating new namesl.new file!!!"
                    : "\nGenerating new namesf.new file!!!");

  names::CrlfWriter out(rep.out());
  merge_into_writer(rep.old(), newnames, out, [] {
    std::printf("\nDuplicate Addition Found, Not Adding Extra Entry");
  });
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
      return;
    }
    undo_and_fail(rep, not_written, f, true);
  }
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

void addname(names::List METHOD) {
  {
    names::Session before;
    open(before, METHOD);
  }  // nothing is held while the names are typed
  std::vector<Typed> typed = enter_names(METHOD);
  names::Session session;
  open(session, METHOD);
  // Repeats and order are judged on the bytes the list will hold.
  std::vector<std::string> newnames = entries_for(session.place(METHOD), typed);
  order_entries(newnames, [] {
    std::printf("\nDuplicate Addition Found, Removing Extra Entry");
  });
  merge_into(session.place(METHOD), METHOD, newnames);
  std::fflush(stdout);
}

}  // namespace editor
