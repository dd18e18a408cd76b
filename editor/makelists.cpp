#include "editor/makelists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "editor/listrun.h"
#include "editor/seasons.h"
#include "names/crlf_writer.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/places.h"
#include "names/recovery.h"
#include "names/replacement.h"
#include "sys/file.h"
#include "sys/program.h"

namespace editor {

namespace {

// A season's rookies are 18 to 27 years old: born from YEAR-27 to YEAR-18.
constexpr int kRookieOldest = 27, kRookieYoungest = 18;
// The years of birth of the startup list's first names.
constexpr int kStartupBornFrom = 1960, kStartupBornTo = 2005;
// The data file, beside the startup lists.
constexpr char kBirthsFile[] = "firstnames.txt";

using console::Outcome;

constexpr std::size_t kLastNameWidth = names::record_width(names::List::last);

// The lists are changed through one names::Change: each new list is
// written whole under a name of its own (working.tmp for the first names,
// working.tm2 for the last) and synced while each list before gets its
// .OLD name (a hard link, or a synced copy), then both are renamed into
// place. Its record lets the next run finish or undo a change that a
// kill or the power stopped, so that the lists are both old or both new.
// The interrupts that can be held (Ctrl-C, SIGTERM, ...) are held
// throughout.

// A file's whole text.
int read_whole(const std::string& path, std::string& text) {
  sys::Handle h;
  sys::FileInfo info;
  if (int err = sys::open_read(path, h, info)) return err;
  text.reserve(static_cast<std::size_t>(info.size));
  char block[65536];
  int err = 0;
  for (long n; (n = sys::read_some(h, block, sizeof block, err)) > 0;)
    text.append(block, static_cast<std::size_t>(n));
  sys::close_file(h);
  return err;
}

std::string years(int from, int to) {
  return std::to_string(from) + " to " + std::to_string(to);
}

// The lines of a list as DOS text.
std::string dos_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text.append(l).append("\r\n");
  return text;
}

// Where the years have fewer names than a list holds: how many the list
// holds, and, where weighting by births left out the rarest, why.
void few_names_note(int from, int to, std::size_t given, std::size_t held) {
  const std::string holds = held == given
                                ? "those"
                                : std::to_string(held) + " of them (the " +
                                      std::to_string(given - held) +
                                      " rarest would take lines past " +
                                      std::to_string(kMostLines) + ")";
  std::fprintf(stderr,
               "varniko: boys born %s were given %zu names that count as "
               "men's, fewer than %zu: NAMESF.NEW holds %s\n",
               years(from, to).c_str(), given, kRankedNames, holds.c_str());
}

// What the lists are made of, before any file of the game folder is
// looked at.
struct Made {
  std::string first, last;      // the lists' text
  std::size_t first_names = 0;  // different names in the first list
  std::size_t first_lines = 0;  // its lines
  std::size_t last_lines = 0;
  std::string last_source;  // the startup NAMESL.NEW's path
};

// The first names of the boys born from to to, ranked, from the data file
// at births_path. Only the ranking is kept: the file's text goes once it
// is ranked.
Outcome rank_first_names(const std::string& births_path, int from, int to,
                         std::vector<NameBirths>& ranking) {
  std::string text;
  if (int err = read_whole(births_path, text))
    return console::failure(
        {"Can't make the lists: the first names by year of birth can't "
         "be read",
         births_path, err});
  sys::Failure e;
  if (rank_births(text, from, to, ranking, e)) return {};
  e.what = "Can't make the lists: the first names by year of birth are damaged";
  e.file = births_path;
  return console::failure(e);
}

Outcome make_texts(const MakeLists& how, int from, int to, Made& made) {
  const std::string data = sys::startup_folder();
  if (data.empty())
    return console::failure(
        "\nCan't make the lists: the data they are made from is not "
        "installed\n",
        std::string(kBirthsFile) +
            ": not found: the startup lists are neither beside the program "
            "nor in the folder it was installed with");
  {
    std::vector<NameBirths> ranking;
    Outcome out =
        rank_first_names(sys::join(data, kBirthsFile), from, to, ranking);
    if (!out.ok()) return out;
    if (ranking.empty())
      return console::failure(
          "\nCan't make the lists: no first names of boys "
          "born " +
          years(from, to) + "\n");
    const std::vector<std::string> lines =
        how.weighted ? weighted_lines(ranking) : list_lines(ranking);
    for (std::size_t k = 0; k < lines.size(); ++k)
      made.first_names += k == 0 || lines[k] != lines[k - 1];
    made.first_lines = lines.size();
    if (ranking.size() < kRankedNames)
      few_names_note(from, to, ranking.size(), made.first_names);
    made.first = dos_text(lines);
  }

  made.last_source =
      sys::join(data, names::list_names(names::List::last).display);
  if (int err = read_whole(made.last_source, made.last))
    return console::failure(
        {"Can't make the lists: the startup NAMESL.NEW can't be read",
         made.last_source, err});
  return {};
}

// What this run does with one list, and where its list before goes.
struct Kept {
  names::Place place;    // where the new list goes
  std::string startup;   // with own: the startup list it linked to
  bool replace = false;  // this run writes it anew
  bool own = false;      // a link to a startup list: replaced by a list
                         // of its own in the link's place
  bool stays = false;    // the list is the startup list itself
  std::string old_name;  // the name in place.folder that keeps it
  std::string path;      // and its path
  bool stale = false;    // path is a second name of the list itself
  sys::FileInfo list;    // the list, as found
};

// The name that keeps a list before, and the same in lower case.
const char* old_name(names::List list, bool lower = false) {
  const bool first = list == names::List::first;
  return lower ? (first ? "namesf.old" : "namesl.old")
               : (first ? "NAMESF.OLD" : "NAMESL.OLD");
}

Outcome cant_look(const std::string& path, int err) {
  return console::failure(
      {"Can't make the lists: " + path + " can't be looked at", path, err});
}

// Finds the list's .OLD name; a failure is the refusal.
Outcome find_old(names::List l, Kept& k) {
  const std::string& folder = k.place.folder;
  std::string name;
  if (int err = sys::resolve_name(folder, old_name(l, true), name))
    return console::failure(names::unlisted(old_name(l), err, folder));
  sys::FileInfo old;
  if (int err = sys::look(sys::join(folder, name), old))
    return cant_look(sys::join(folder, name), err);
  k.old_name = old.kind == sys::Kind::missing ? old_name(l) : name;
  k.path = sys::join(folder, k.old_name);
  // A second name of the list itself: what a run of before stopped
  // before it replaced the list left.
  k.stale = old.kind == sys::Kind::regular && sys::same_file(old, k.list);
  if (old.kind == sys::Kind::missing || k.stale) return {};
  return console::failure(
      {"Can't make the lists: " + k.path + " is there already", k.path, EEXIST,
       0,
       "Move it away (it may be the list an earlier --make-lists kept), "
       "then make them again; nothing is changed."});
}

// Checks a list and its folder, decides what this run does with it and
// finds its .OLD name; a failure is the refusal. Nothing is changed.
Outcome judge(const names::Session& session, names::List l, bool remake,
              const std::string& data, Kept& k) {
  const names::Place& place = session.place(l);
  k.place = place;
  sys::Failure f = session.look(l, k.list);
  if (f.err)
    return f.what.empty() ? cant_look(f.file, f.err) : console::failure(f);
  const bool had = k.list.kind == sys::Kind::regular;
  k.replace = remake || !had;
  // A list in the startup folder: where that is the game folder (the
  // program unpacked into it), the startup last-name list stays as it is;
  // elsewhere the game folder gets a list of its own in the link's place,
  // and the startup list stays where it is.
  if (had && !data.empty() && names::same_folder(place.folder, data)) {
    if (names::same_folder(".", data)) {
      k.stays = l == names::List::last;
      k.replace &= !k.stays;
    } else {
      k.own = true;
      k.startup = sys::full_path(place.path());
      k.place.folder = ".";
      k.place.name = place.shown;
    }
  }
  if (!k.replace) return {};
  if (!names::check_list(k.place, false, f)) {
    f.what = "Can't make the lists: " + f.what;
    return console::failure(f);
  }
  return k.own ? Outcome() : find_old(l, k);
}

// Removes a .OLD that is a second name of its own list; a failure is the
// refusal.
Outcome drop_stale(Kept& k) {
  if (!k.stale) return {};
  if (int err = sys::remove_file(k.path))
    return console::failure(
        {"Can't make the lists: " + k.path + " can't be removed", k.path, err});
  if (sys::Failure s = names::sync_entries(k.place.folder); s.err)
    return console::failure(
        {"Can't make the lists: the removal of " + k.path + " can't be synced",
         s.file, s.err});
  std::fprintf(stderr,
               "varniko: removed %s, a second name of %s that a stopped "
               "--make-lists left\n",
               k.path.c_str(), k.place.path().c_str());
  k.stale = false;
  k.old_name = old_name(k.place.list);
  k.path = k.place.beside(old_name(k.place.list));
  return {};
}

std::string both_left() { return "; both lists are left as they were\n"; }

std::string result(const MakeLists& how, int from, int to, const Made& m,
                   const Kept (&kept)[2], const names::Change& change) {
  std::string first = std::to_string(m.first_names) + " first names";
  if (how.weighted)
    first +=
        " in " + std::to_string(m.first_lines) + " lines, weighted by births";
  const Kept& last = kept[1];
  std::string s =
      "Made NAMESF.NEW (" + first + ", born " + years(from, to) + ")";
  if (last.stays)
    s += "; NAMESL.NEW, the startup list itself, stays as it is";
  else if (!last.replace)
    s += "; NAMESL.NEW is left as it is";
  else
    s += " and NAMESL.NEW (" + std::to_string(m.last_lines) + " last names" +
         (how.season || how.weighted ? ", the startup list: there was none"
                                     : "") +
         ")";
  // The first list is always made: the parts are it and, if made, the last.
  std::vector<std::string> olds;
  for (std::size_t part = 0; part < 1u + last.replace; ++part)
    if (!change.kept(part).empty()) olds.push_back(change.kept(part));
  if (olds.size() == 2)
    s += "; the lists before are " + olds[0] + " and " + olds[1];
  else if (olds.size() == 1)
    s += "; the list before is " + olds[0];
  for (const Kept& k : kept)
    if (k.own)
      s += "; " + k.place.shown + " was a link to the startup list " +
           k.startup +
           ", which stays as it is: it is now a "
           "list of its own";
  return s + ".";
}

}  // namespace

namespace {

constexpr const char* kUnprintable = "not printable ASCII";
constexpr const char* kLonger =
    "longer than a last name's record of 14 characters";

// The fault of a startup last-name list's text, read as the build reads
// it, or nullptr: its lines counted in lines.
const char* last_names_why(std::string_view text, std::size_t& lines) {
  if (text.empty()) return "no names";
  names::StringSource src(text);
  names::ListReader in(src);
  std::string prev;
  const char* why = nullptr;
  // A plain line (printable ASCII, spaces among them).
  const auto judge = [&](std::string_view name, bool crlf) {
    ++lines;
    why = !crlf                          ? "not ended by CR LF"
          : name.empty()                 ? "a blank line"
          : name.size() > kLastNameWidth ? kLonger
          : name.find(' ') != name.npos  ? kUnprintable
          : lines > 1 && !(prev < name)  ? "not after the line before in "
                                           "byte order, or a repeat"
          : lines > kMostLines ? "past line 30000: a list made holds at most "
                                 "30000 lines, leaving room for the player's "
                                 "names"
                               : nullptr;
    prev.assign(name.data(), name.size());
    return why == nullptr;
  };
  names::ListLine part;
  bool more = in.next(part);
  if (in.bom()) {
    lines = 1;
    return kUnprintable;
  }
  for (; more && !why; more = in.next(part)) {
    if (part.lines) {
      names::each_plain_line(part.bytes, judge);
      continue;
    }
    // Any other line holds a byte that is no printable ASCII, or has no
    // line end.
    if (part.first) ++lines;
    if (!part.last) continue;
    why = part.ctrl_z                  ? kUnprintable
          : !part.lf                   ? "no line end (CR LF)"
          : !part.cr                   ? "not ended by CR LF"
          : part.size > kLastNameWidth ? kLonger
                                       : kUnprintable;
  }
  if (!why && in.ctrl_z_line()) {
    lines = static_cast<std::size_t>(in.ctrl_z_line());
    why = kUnprintable;
  }
  return why;
}

}  // namespace

bool last_names_fit(std::string_view text, std::size_t& lines,
                    sys::Failure& fault) {
  lines = 0;
  const char* why = last_names_why(text, lines);
  if (!why) return true;
  fault.line = text.empty() ? 0 : lines;
  fault.why = why;
  return false;
}

namespace {

// The outcome of a commit that failed on the step of f, for the list
// shown: what holds now, and which run puts right what is left.
Outcome commit_failed(names::Change& change, const std::string& shown,
                      const sys::Failure& f) {
  switch (change.state()) {
    case names::Change::State::open:
      change.undo();
      [[fallthrough]];
    case names::Change::State::undone:
      return console::failure("\nCan't write " + shown + both_left(),
                              console::reason(f.file, f.err));
    case names::Change::State::committing:
      return console::failure(
          {"Can't write " + shown +
               ", and the lists before can't be put back: the next run of "
               "VARNIKO " +
               kNextRuns + " puts the new lists in place",
           f.file, f.err});
    default:
      return console::failure(
          "\nThe new lists are in place, but " +
              (f.file == names::kChangeRecord
                   ? f.file + " can't be removed: the next run of VARNIKO " +
                         kNextRuns + " removes it\n"
                   : std::string("a folder can't be synced: a crash now "
                                 "could lose them\n")),
          console::reason(f.file, f.err));
  }
}

// The new lists written through change and put in place; the failure, or
// an empty outcome. The first list is always made: part i of the change
// is kept[i].
Outcome replace(names::Change& change, const Kept (&kept)[2],
                const Made& made) {
  const std::size_t parts = 1u + kept[1].replace;
  for (std::size_t i = 0; i < parts; ++i)
    change.add(
        kept[i].place, kept[i].own ? names::Keep::link : names::Keep::old,
        i == 0 ? names::kWorkingTmp : names::kWorkingTmp2, kept[i].old_name);
  if (const sys::Failure f = change.begin(); f.err) {
    change.undo();
    const Kept& k = kept[std::min(change.failed_part(), parts - 1)];
    const names::Change::Step step = change.failed_step();
    return console::failure(
        (step == names::Change::Step::aside
             ? "\nCan't keep " + k.place.shown + " as " + k.path
         : step == names::Change::Step::record
             ? std::string("\nCan't make the lists")
             : "\nCan't write " + k.place.shown) +
            both_left(),
        console::reason(f.file, f.err));
  }
  for (std::size_t i = 0; i < parts; ++i) {
    names::CrlfWriter out(change.out(i));
    out.write_raw(i == 0 ? made.first : made.last);
    if (int err = out.finish()) {
      change.undo();
      return console::failure(
          "\nCan't write " + kept[i].place.shown + both_left(),
          console::reason(change.temp(i), err));
    }
  }
  const sys::Failure f = change.commit();
  if (f.err == 0) return {};
  // A step of the whole change (its record) concerns both lists.
  return commit_failed(change,
                       change.failed_part() < parts
                           ? kept[change.failed_part()].place.shown
                           : std::string("the lists"),
                       f);
}

}  // namespace

Outcome make_lists(const MakeLists& how) {
  const int from = how.season ? how.year - kRookieOldest : kStartupBornFrom;
  const int to = how.season ? how.year - kRookieYoungest : kStartupBornTo;
  Made made;
  Outcome out = make_texts(how, from, to, made);
  if (!out.ok()) return out;

  // The folders locked, what stopped runs left put right, then the lists
  // looked at as they are now.
  names::Session session;
  names::Session::Work work;
  work.remaking = true;
  std::vector<std::string> said;
  if (out = open_session(session, work, said); !out.ok()) return out;
  // A season changes the first names only: the last-name list is made
  // only where there is none.
  const bool remake_last = !how.season && !how.weighted;
  const std::string data = sys::startup_folder();
  Kept kept[2];
  Kept &first = kept[0], &last = kept[1];
  if (out = judge(session, names::List::first, true, data, first); !out.ok())
    return out;
  if (out = judge(session, names::List::last, remake_last, data, last);
      !out.ok())
    return out;
  if (sys::same_file(first.list, last.list))
    return console::failure(
        {"Can't make the lists: NAMESF.NEW and NAMESL.NEW are one file",
         session.place(names::List::last).path(), sys::kSameAsList});
  if (last.replace) {
    sys::Failure fault;
    if (!last_names_fit(made.last, made.last_lines, fault)) {
      fault.what =
          "Can't make the lists: the startup NAMESL.NEW is no longer the "
          "list it was";
      fault.file = made.last_source;
      return console::failure(fault);
    }
  }
  for (Kept& k : kept)
    if (out = drop_stale(k); !out.ok()) return out;

  console::HeldInterrupts hold;
  names::Change change;
  out = replace(change, kept, made);
  if (out.status != 0) return out;
  out.result = result(how, from, to, made, kept, change);
  return out;
}

}  // namespace editor
