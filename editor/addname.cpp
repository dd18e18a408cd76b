#include "editor/addname.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/input.h"
#include "console/terminal.h"
#include "editor/entry.h"
#include "editor/listrun.h"
#include "editor/sorter.h"
#include "names/cp437.h"
#include "names/crlf_writer.h"
#include "names/merge.h"
#include "names/reach.h"
#include "names/recovery.h"
#include "sys/file.h"

namespace editor {
namespace {

using console::Outcome;

// A name as it was typed, and how its bytes are read.
struct Typed {
  std::string text;
  names::Encoding as;
};

names::Encoding read_as(std::string_view line) {
  const console::TypedText t = console::typed_text();
  const bool utf8 = t == console::TypedText::by_line
                        ? names::is_utf8_text(line)
                        : t == console::TypedText::utf8;
  return utf8 ? names::Encoding::utf8 : names::Encoding::cp437;
}

// The name a typed line gives, as typed_name makes it, and its verdict.
// A line longer than a name is only measured (head holds its start).
Verdict judge_typed(const console::TypedLine& typed, Typed& name) {
  const std::size_t length = typed.length - typed.blanks_at_end;
  if (length > kMaxTypedBytes) return Verdict::too_long;
  name.text = typed_name(std::string_view(typed.head).substr(0, length));
  name.as = read_as(name.text);
  // A line of blanks only is a blank name, not the end of the entry.
  if (name.text.empty()) return Verdict::blank;
  return check_name(name.text, name.as);
}

// The names typed, until a blank line or the end of input; cancelled
// when Ctrl-C ends the entry (where input is a terminal).
std::vector<Typed> enter_names(names::List METHOD, std::size_t& left_out,
                               bool& cancelled) {
  std::vector<Typed> newnames;
  std::optional<console::CancelOnInterrupt> cancel;
  if (console::input_is_terminal()) cancel.emplace();
  console::clear_screen();
  std::printf(METHOD == names::List::last ? "\nAdding Last Names"
                                          : "\nAdding First Names");
  std::printf("\nEnter Name (leave blank to complete) : ");
  // A line longer than a name is only counted, never kept.
  console::TypedLine typed;
  while (console::read_line(typed, kMaxTypedBytes + 1) && typed.length > 0) {
    Typed name;
    const Verdict v = judge_typed(typed, name);
    if (v == Verdict::accept) {
      if (typed.blanks_at_end > 0)
        std::fprintf(stderr,
                     "varniko: %s is taken without the %zu %s typed after it\n",
                     name.text.c_str(), typed.blanks_at_end,
                     typed.blanks_at_end == 1 ? "blank" : "blanks");
      newnames.push_back(std::move(name));
      if (newnames.size() == kMaxEntries) {
        // The rest of a paste must not turn into menu keys.
        left_out = console::discard_typed_ahead();
        return newnames;
      }
    } else if (v == Verdict::too_long) {
      std::printf("Invalid Name, limited to 12 characters!");
    } else {
      std::printf("Invalid Name, %s!", refusal(v));
    }
    std::printf("Enter Name (leave blank to complete) : ");
  }
  cancelled = typed.cancelled || (cancel && cancel->pressed());
  return newnames;
}

// "Not added: the 2 names typed (Ctrl-C)"
std::string not_added(std::size_t typed) {
  if (typed == 0) return "Nothing added: no name was typed (Ctrl-C)";
  return "Not added: the " + std::to_string(typed) +
         (typed == 1 ? " name" : " names") + " typed (Ctrl-C)";
}

// The entries for a list, in its own encoding. Only a name beyond ASCII
// depends on it, so only then is the list's start read to tell it.
struct ListEncoding {
  names::Place place;
  bool known = false;
  names::Encoding list = names::Encoding::cp437;

  // The entry for name, read as `as` (normalise); a failure where the
  // list's start can't be read.
  Outcome entry(std::string_view name, names::Encoding as, std::string& e) {
    if (!known && names::beyond_ascii(name)) {
      known = true;
      if (int err = names::list_encoding(place, list))
        return refused(names::list_fault(place, err));
    }
    e = normalise(name, as, list);
    return {};
  }
};

// A list with other names (hard links, as a list shared by two game
// folders) is a new file once replaced: its other names keep the list
// before. Said in one line.
void said_unshared(const names::Place& place, const sys::FileInfo& before) {
  if (before.kind != sys::Kind::regular || before.links < 2) return;
  const std::uint64_t others = before.links - 1;
  std::fprintf(stderr,
               "varniko: %s had %llu other name%s (a hard link); the names "
               "went into a file of its own, and %s keeps the list before\n",
               place.path().c_str(), static_cast<unsigned long long>(others),
               others == 1 ? "" : "s", others == 1 ? "that name" : "those");
}

// What a merge did.
struct Merged {
  std::size_t added = 0, already = 0;  // entries written, entries there
  std::size_t holds = 0;               // the list's lines now
};

// Begins the change of the list at place (rep): its spare name, its new
// file. A file to add from that has a working file's name stays as it is.
// A failure says what failed; nothing is then changed.
Outcome begin_change(const ListRun& a, const names::Place& place,
                     names::Change& rep) {
  sys::FileInfo spare, temp;
  const char* const names_[] = {names::kWorkingNew, names::kWorkingTmp};
  sys::FileInfo* const infos[] = {&spare, &temp};
  for (int k = 0; k < 2; ++k)
    if (int err = sys::look(place.beside(names_[k]), *infos[k]))
      return console::failure({"Can't look for " + place.beside(names_[k]),
                               place.beside(names_[k]), err});
  rep.add(
      place,
      sys::same_file(spare, a.from) ? names::Keep::none : names::Keep::spare,
      sys::same_file(temp, a.from) ? names::kWorkingTmp2 : names::kWorkingTmp);
  const sys::Failure f = rep.begin();
  if (f.err == 0) return {};
  return undone(rep,
                rep.failed_step() == names::Change::Step::aside
                    ? "\nCan't move " + place.shown + " aside as working.new\n"
                : rep.failed_step() == names::Change::Step::read
                    ? "\nCan't read " + f.file + "\n"
                    : "\nSystem Error generating results file",
                f, false);
}

// Puts the new list, written whole, in place. A failure says what failed
// (not_written, where the list is as it was).
Outcome commit(names::Change& rep, const names::Place& place,
               const std::string& not_written) {
  const sys::Failure f = rep.commit();
  if (f.err == 0) {
    said_unshared(place, rep.before(0));
    return {};
  }
  if (rep.only_leftovers()) {
    // The names are in the list: only the spare copy is left, and the
    // next run removes it.
    std::fprintf(stderr,
                 "varniko: %s; the next run that reads or changes the list "
                 "%s removes it\n",
                 console::reason(f.file, f.err).c_str(), kNextRuns);
    return {};
  }
  if (rep.state() == names::Change::State::placed)
    return console::failure({"The names are in " + place.shown +
                                 ", but its folder can't be synced: a crash "
                                 "now could lose them",
                             f.file, f.err});
  return undone(rep, not_written, f);
}

// Merges the entries (a source as merge_entries takes them, with an
// error() of its own) into the list at place. quiet: no notices on
// standard output (an addition from a file). A failure says what failed;
// the list is then as it was, unless it says otherwise.
template <class Entries>
Outcome merge_into(const ListRun& a, const names::Place& place,
                   Entries& entries, bool quiet, Merged& m) {
  console::HeldInterrupts hold;
  names::Change rep;
  Outcome begun = begin_change(a, place, rep);
  if (!begun.ok()) return begun;
  if (!rep.had_old(0) && !quiet)
    std::printf(a.METHOD == names::List::last
                    ? "\nGenerating new namesl.new file!!!"
                    : "\nGenerating new namesf.new file!!!");

  names::CrlfWriter writer(rep.out(0));
  // Every entry written is one more line; count them as they go.
  struct Counted {
    Entries& in;
    std::size_t n = 0;
    bool next(std::string_view& e) { return in.next(e) && (++n, true); }
  } counted{entries};
  const names::MergeResult r =
      names::merge_entries(rep.old(0), counted, writer, [&] {
        ++m.already;
        if (!quiet)
          std::printf("\nDuplicate Addition Found, Not Adding Extra Entry");
      });
  m.added = counted.n - m.already;
  m.holds = r.old_lines + m.added;
  const std::string not_written = "\nCan't write " + place.shown;
  // Whatever stops the merge stops it before the commit: the list stays
  // as it was.
  if (r.fault) {
    rep.undo();
    return refused(names::list_fault(place, r.fault, r.line));
  }
  if (r.read_error)
    return undone(rep, "\nCan't read working.new\n",
                  {"", place.beside(names::kWorkingNew), r.read_error}, false);
  if (!r.whole)
    return undone(rep, not_written,
                  {"", rep.temp(0), writer.error() ? writer.error() : EIO});
  if (int err = entries.error()) {
    rep.undo();
    return console::failure(
        {"Can't sort the names: a scratch file can't be read", "scratch file",
         err});
  }
  if (int err = writer.finish())
    return undone(rep, not_written, {"", rep.temp(0), err});
  return commit(rep, place, not_written);
}

// "Added 2 names to NAMESF.NEW (1 already there); it holds 3841."
std::string summary(names::List METHOD, const Merged& m,
                    const std::string& more = "") {
  std::string already;
  if (m.already > 0) already = std::to_string(m.already) + " already there";
  if (!more.empty()) already += (already.empty() ? "" : ", ") + more;
  std::string reach;
  // Past the lines a draw reaches, the game never draws some of them.
  if (m.added > 0 && m.holds > names::kAllDrawn) {
    const names::Reach r(
        static_cast<std::uint16_t>(std::min<std::size_t>(m.holds, 65535)));
    reach = ": the game draws from " + std::to_string(r.count()) +
            " of them; varniko --check names the lines never drawn";
  }
  return "Added " + std::to_string(m.added) +
         (m.added == 1 ? " name" : " names") + " to " +
         names::list_names(METHOD).display +
         (already.empty() ? "" : " (" + already + ")") + "; it holds " +
         std::to_string(m.holds) + reach + ".";
}

// The entries in the list's own encoding. A name typed in UTF-8 with
// letters that a list in code page 437 lacks is stored with the nearest
// it has: said in a note.
Outcome entries_for(const names::Place& place, const std::vector<Typed>& typed,
                    std::vector<std::string>& entries) {
  ListEncoding encoding{place};
  entries.resize(typed.size());
  Outcome out;
  std::size_t replaced = 0;
  std::string example;
  for (std::size_t k = 0; k < typed.size(); ++k) {
    const Typed& t = typed[k];
    if (Outcome bad = encoding.entry(t.text, t.as, entries[k]); !bad.ok())
      return bad;
    if (encoding.list != names::Encoding::cp437 ||
        t.as != names::Encoding::utf8 ||
        names::utf8_to_cp437(t.text).reduced == 0)
      continue;
    if (replaced++ == 0) {
      const std::string& e = entries[k];
      example =
          t.text + " is stored as " +
          names::cp437_to_utf8(std::string_view(e).substr(0, e.size() - 1));
    }
  }
  if (replaced == 1)
    out.notes.emplace_back(example + ": " +
                               names::list_names(place.list).display +
                               " is in code page 437",
                           console::NoteKind::letters_replaced);
  else if (replaced > 1)
    out.notes.emplace_back(std::to_string(replaced) +
                               " names are stored with letters replaced, " +
                               example,
                           console::NoteKind::letters_replaced);
  return out;
}

}  // namespace

Outcome addname(names::List METHOD) {
  ListRun a{METHOD, {}, {}};
  Outcome out;
  {
    // A player should not type names into a list that will be refused.
    names::Session before;
    if (out = open_run(a, before, true); !out.ok()) return out;
  }  // nothing is held while the names are typed
  std::size_t left_out = 0;
  bool cancelled = false;
  std::vector<Typed> typed = enter_names(METHOD, left_out, cancelled);
  if (cancelled) {
    out.result = not_added(typed.size());
    return out;
  }
  names::Session session;
  if (out = open_run(a, session, false); !out.ok()) return out;
  // Repeats and order are judged on the bytes the list will hold.
  std::vector<std::string> newnames;
  const Outcome encoded = entries_for(session.place(METHOD), typed, newnames);
  if (!encoded.ok()) return encoded;
  order_entries(newnames, [] {
    std::printf("\nDuplicate Addition Found, Removing Extra Entry");
  });
  const auto marked = std::remove(newnames.begin(), newnames.end(), kMarker);
  const std::size_t repeats = static_cast<std::size_t>(newnames.end() - marked);
  newnames.erase(marked, newnames.end());
  names::TableEntries entries(newnames);
  Merged m;
  if (out = merge_into(a, session.place(METHOD), entries, false, m); !out.ok())
    return out;
  m.already += repeats;
  std::fflush(stdout);
  out.result = summary(METHOD, m);
  out.notes = encoded.notes;
  if (left_out)
    out.notes.push_back(std::to_string(kMaxEntries) +
                        " names taken, the most for one entry: " +
                        std::to_string(left_out) + " more typed are left out");
  return out;
}

Outcome add_file(names::List METHOD, const std::string& file) {
  ListRun a{METHOD, {}, {}};
  Outcome out;
  EntrySorter sorter;
  std::size_t rejected = 0;
  names::Place place;
  names::locate(METHOD, place);
  ListEncoding encoding{place};
  auto take = [&](std::string_view name, names::Encoding as, std::uint64_t) {
    std::string e;
    if (Outcome bad = encoding.entry(name, as, e); !bad.ok()) return bad;
    if (int err = sorter.add(e))
      return console::failure(
          {"Can't sort the names: no room for them", "scratch file", err});
    return Outcome();
  };
  if (out = read_name_file(a, file, false, take, rejected); !out.ok())
    return out;
  if (int err = sorter.finish())
    return console::failure(
        {"Can't sort the names: no room for them", "scratch file", err});

  names::Session session;
  if (out = open_run(a, session, false); !out.ok()) return out;
  Merged m;
  if (out = merge_into(a, session.place(METHOD), sorter, true, m); !out.ok())
    return out;
  m.already += sorter.repeats();
  out.result =
      summary(METHOD, m, rejected ? std::to_string(rejected) + " refused" : "");
  return out;
}

}  // namespace editor
