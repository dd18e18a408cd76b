#include "editor/makelists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"
#include "editor/seasons.h"
#include "names/crlf_writer.h"
#include "names/lists.h"
#include "names/places.h"
#include "names/recovery.h"
#include "names/replacement.h"
#include "sys/file.h"
#include "sys/program.h"

namespace editor {

const char kBirthsFile[] = "firstnames.txt";

namespace {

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

// A file's whole text, read straight into it.
int read_whole(const std::string& path, std::string& text) {
  sys::Handle h;
  sys::FileInfo info;
  if (int err = sys::open_read(path, h, info)) return err;
  // Room for the whole file, and 64 KiB more to see its end (or what it
  // has grown by).
  text.resize(static_cast<std::size_t>(info.size) + 65536);
  std::size_t got = 0;
  int err = 0;
  for (;;) {
    if (got == text.size()) text.resize(got * 2);
    long n = sys::read_some(h, &text[got], text.size() - got, err);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  sys::close_file(h);
  return err;
}

std::string years(int from, int to) {
  return std::to_string(from) + " to " + std::to_string(to);
}

// The lines of a list as DOS text.
std::string dos_text(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& l : lines) text.append(l).append("\r\n");
  return text;
}

// Where the years have fewer names than a list holds: how many the list
// holds, and, where weighting by births left out the rarest, why.
void few_names_note(int from, int to, std::size_t given, std::size_t held) {
  std::string note = "varniko: boys born " + years(from, to) + " were given " +
                     std::to_string(given) +
                     " names that count as men's, fewer than " +
                     std::to_string(kRankedNames) + ": NAMESF.NEW holds ";
  if (held == given)
    note += "those";
  else
    note += std::to_string(held) + " of them (the " +
            std::to_string(given - held) + " rarest would take lines past " +
            std::to_string(kMostLines) + ")";
  std::fprintf(stderr, "%s\n", note.c_str());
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
// at births_path; false with the failure in out. Only the ranking is kept:
// the file's text goes once it is ranked.
bool rank_first_names(const std::string& births_path, int from, int to,
                      std::vector<NameBirths>& ranking, Outcome& out) {
  std::string text;
  if (int err = read_whole(births_path, text)) {
    out = console::failure(
        {"Can't make the lists: the first names by year of birth can't "
         "be read",
         births_path, err});
    return false;
  }
  BirthData births;
  sys::Failure e;
  if (!parse_births(std::move(text), births, e)) {
    e.what =
        "Can't make the lists: the first names by year of birth are damaged";
    e.file = births_path;
    out = console::failure(e);
    return false;
  }
  ranking = rank_births(births, from, to);
  return true;
}

bool make_texts(const MakeLists& how, int from, int to, Made& made,
                Outcome& out) {
  const std::string data = sys::startup_folder();
  if (data.empty()) {
    out = console::failure(
        "\nCan't make the lists: the data they are made from is not "
        "installed\n",
        std::string(kBirthsFile) +
            ": not found: the startup lists are neither beside the program "
            "nor in the folder it was installed with");
    return false;
  }
  {
    std::vector<NameBirths> ranking;
    if (!rank_first_names(sys::join(data, kBirthsFile), from, to, ranking,
                          out))
      return false;
    if (ranking.empty()) {
      out = console::failure(
          "\nCan't make the lists: no first names of boys "
          "born " +
          years(from, to) + "\n");
      return false;
    }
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
  if (int err = read_whole(made.last_source, made.last)) {
    out = console::failure(
        {"Can't make the lists: the startup NAMESL.NEW can't be read",
         made.last_source, err});
    return false;
  }
  return true;
}

// What this run does with one list, and where its list before goes.
struct Kept {
  names::Place place;    // where the new list goes
  std::string shown;     // the list's name in the game folder
  std::string startup;   // with own: the startup list it linked to
  bool replace = false;  // this run writes it anew
  bool had = false;      // the list was there
  bool own = false;      // a link to a startup list: replaced by a list
                         // of its own in the link's place
  bool stays = false;    // the list is the startup list itself
  std::string old_name;  // the name in place.folder that keeps it
  std::string path;      // and its path
  bool stale = false;    // path is a second name of the list itself
  sys::FileInfo list;    // the list, as found
};

const char* old_name(names::List list) {
  return list == names::List::first ? "NAMESF.OLD" : "NAMESL.OLD";
}
const char* old_lower(names::List list) {
  return list == names::List::first ? "namesf.old" : "namesl.old";
}

Outcome cant_look(const std::string& path, int err) {
  return console::failure(
      {"Can't make the lists: " + path + " can't be looked at", path, err});
}

// Finds the list's .OLD name; false with the refusal in out.
bool find_old(names::List l, Kept& k, Outcome& out) {
  const std::string& folder = k.place.folder;
  std::string name;
  if (int err = sys::resolve_name(folder, old_lower(l), name)) {
    out = console::failure(names::unlisted(old_name(l), err, folder));
    return false;
  }
  sys::FileInfo old;
  if (int err = sys::look(sys::join(folder, name), old)) {
    out = cant_look(sys::join(folder, name), err);
    return false;
  }
  k.old_name = old.kind == sys::Kind::missing ? old_name(l) : name;
  k.path = sys::join(folder, k.old_name);
  if (old.kind == sys::Kind::missing) return true;
  // A second name of the list itself: what a run of before stopped
  // before it replaced the list left.
  if (old.kind == sys::Kind::regular && sys::same_file(old, k.list)) {
    k.stale = true;
    return true;
  }
  out = console::failure(
      "\nCan't make the lists: " + k.path +
          " is there already\nMove it away (it may be the list an earlier "
          "--make-lists kept), then make them again; nothing is changed.\n",
      k.path + ": " + sys::error_text(EEXIST));
  return false;
}

// Checks a list and its folder, decides what this run does with it and
// finds its .OLD name; false with the refusal in out. Nothing is changed.
bool judge(const names::Session& session, names::List l, bool remake,
           const std::string& data, Kept& k, Outcome& out) {
  const names::Place& place = session.place(l);
  k.place = place;
  k.shown = place.shown;
  sys::Failure f;
  if (!session.look(l, k.list, f)) {
    out = f.what.empty() ? cant_look(f.file, f.err) : console::failure(f);
    return false;
  }
  k.had = k.list.kind == sys::Kind::regular;
  k.replace = remake || !k.had;
  // A list in the startup folder: where that is the game folder (the
  // program unpacked into it), the startup last-name list stays as it is;
  // elsewhere the game folder gets a list of its own in the link's place,
  // and the startup list stays where it is.
  if (k.had && !data.empty() && names::same_folder(place.folder, data)) {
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
  if (!k.replace) return true;
  if (!names::check_list(k.place, false, f)) {
    f.what = "Can't make the lists: " + f.what;
    out = console::failure(f);
    return false;
  }
  return k.own || find_old(l, k, out);
}

// Removes a .OLD that is a second name of its own list; false with the
// refusal in out.
bool drop_stale(Kept& k, Outcome& out) {
  if (!k.stale) return true;
  if (int err = sys::remove_file(k.path)) {
    out = console::failure(
        {"Can't make the lists: " + k.path + " can't be removed", k.path, err});
    return false;
  }
  if (int err = names::sync_entries(k.place.folder)) {
    out = console::failure(
        {"Can't make the lists: the removal of " + k.path + " can't be synced",
         k.place.folder, err});
    return false;
  }
  std::fprintf(stderr,
               "varniko: removed %s, a second name of %s that a stopped "
               "--make-lists left\n",
               k.path.c_str(), k.place.path().c_str());
  k.stale = false;
  k.old_name = old_name(k.place.list);
  k.path = k.place.beside(old_name(k.place.list));
  return true;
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
  std::vector<std::string> olds;
  std::size_t part = 0;
  for (const Kept& k : kept) {
    if (!k.replace) continue;
    const std::string path = change.kept(part++);
    if (!path.empty()) olds.push_back(path);
  }
  if (olds.size() == 2)
    s += "; the lists before are " + olds[0] + " and " + olds[1];
  else if (olds.size() == 1)
    s += "; the list before is " + olds[0];
  for (const Kept& k : kept)
    if (k.own)
      s += "; " + k.shown + " was a link to the startup list " + k.startup +
           ", which stays as it is: it is now a "
           "list of its own";
  return s + ".";
}

}  // namespace

namespace {

// The fault of a startup last-name list's text: false, with why.
const char* last_names_why(std::string_view text, std::size_t& lines) {
  if (text.empty()) return "no names";
  std::string_view prev;
  for (std::size_t at = 0; at < text.size();) {
    ++lines;
    const std::size_t lf = text.find('\n', at);
    if (lf == text.npos) return "no line end (CR LF)";
    if (lf == at || text[lf - 1] != '\r') return "not ended by CR LF";
    const std::string_view name = text.substr(at, lf - 1 - at);
    at = lf + 1;
    if (name.empty()) return "a blank line";
    if (name.size() > kLastNameWidth)
      return "longer than a last name's record of 14 characters";
    for (char c : name)
      if (c < '!' || c > '~') return "not printable ASCII";
    if (lines > 1 && !(prev < name))
      return "not after the line before in byte order, or a repeat";
    if (lines > kMostLines)
      return "past line 30000: a list made holds at most 30000 lines, "
             "leaving room for the player's names";
    prev = name;
  }
  return nullptr;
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
               "VARNIKO (B, F, L, --build, --add-first, --add-last or "
               "--make-lists) puts the new lists in place",
           f.file, f.err});
    default:
      return console::failure(
          "\nThe new lists are in place, but " +
              (f.file == names::kChangeRecord
                   ? f.file + " can't be removed: the next run of VARNIKO "
                              "(B, F, L, --build, --add-first, --add-last "
                              "or --make-lists) removes it\n"
                   : std::string("a folder can't be synced: a crash now "
                                 "could lose them\n")),
          console::reason(f.file, f.err));
  }
}

// Takes the locks of every folder and puts right what stopped runs left;
// false with the refusal in out.
bool open_session(names::Session& session, Outcome& out) {
  names::Session::Work work;
  work.remaking = true;
  std::vector<std::string> notices;
  sys::Failure f;
  const bool opened = session.open(work, names::kLockNoticeMs,
                                   console::waiting_for_another_run, notices, f);
  console::notices(notices);
  if (!opened) out = console::failure(f);
  return opened;
}

// The new lists written through change and put in place; the failure, or
// an empty outcome.
Outcome replace(names::Change& change, const Kept (&kept)[2],
                const std::string* (&texts)[2]) {
  // The lists changed, in the order given to change.
  std::vector<const Kept*> parts;
  for (const Kept& k : kept)
    if (k.replace) parts.push_back(&k);
  if (const sys::Failure f = change.begin(); f.err) {
    change.undo();
    const Kept& k = *parts[std::min(change.failed_part(), parts.size() - 1)];
    const names::Change::Step step = change.failed_step();
    return console::failure((step == names::Change::Step::aside
                                 ? "\nCan't keep " + k.shown + " as " + k.path
                             : step == names::Change::Step::record
                                 ? std::string("\nCan't make the lists")
                                 : "\nCan't write " + k.shown) +
                                both_left(),
                            console::reason(f.file, f.err));
  }
  std::size_t part = 0;
  for (int i = 0; i < 2; ++i) {
    if (!kept[i].replace) continue;
    names::CrlfWriter out(change.out(part));
    out.write_raw(*texts[i]);
    if (int err = out.finish()) {
      change.undo();
      return console::failure("\nCan't write " + kept[i].shown + both_left(),
                              console::reason(change.temp(part), err));
    }
    ++part;
  }
  const sys::Failure f = change.commit();
  if (f.err == 0) return {};
  // A step of the whole change (its record) concerns both lists.
  const std::string shown = change.failed_part() < parts.size()
                                ? parts[change.failed_part()]->shown
                                : std::string("the lists");
  return commit_failed(change, shown, f);
}

}  // namespace

Outcome make_lists(const MakeLists& how) {
  const int from = how.season ? how.year - kRookieOldest : kStartupBornFrom;
  const int to = how.season ? how.year - kRookieYoungest : kStartupBornTo;
  Outcome out;
  Made made;
  if (!make_texts(how, from, to, made, out)) return out;

  // The folders locked, what stopped runs left put right, then the lists
  // looked at as they are now.
  names::Session session;
  if (!open_session(session, out)) return out;
  // A season changes the first names only: the last-name list is made
  // only where there is none.
  const bool remake_last = !how.season && !how.weighted;
  const std::string data = sys::startup_folder();
  Kept kept[2];
  Kept &first = kept[0], &last = kept[1];
  if (!judge(session, names::List::first, true, data, first, out) ||
      !judge(session, names::List::last, remake_last, data, last, out))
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
    if (!drop_stale(k, out)) return out;

  console::HeldInterrupts hold;
  names::Change change;
  const std::string* texts[2] = {&made.first, &made.last};
  for (int i = 0; i < 2; ++i)
    if (kept[i].replace)
      change.add(
          kept[i].place, kept[i].own ? names::Keep::link : names::Keep::old,
          i == 0 ? names::kWorkingTmp : names::kWorkingTmp2, kept[i].old_name);
  out = replace(change, kept, texts);
  if (out.status != 0) return out;
  out.result = result(how, from, to, made, kept, change);
  return out;
}

}  // namespace editor
