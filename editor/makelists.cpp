#include "editor/makelists.h"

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

// The steps, in their order, so that both lists are whole at every
// moment, whatever stops the run (a failure, a kill, the power):
//   1. The folders are locked and what stopped runs left is put right.
//   2. Each list that is there gets a second name, NAMESF.OLD or
//      NAMESL.OLD beside it: a hard link, or, where the file system has
//      none, a copy written as working.tmp, forced to the disk and renamed
//      to that name. Its folder is synced. The lists are not touched.
//   3. Each new list is written whole under a name of its own (working.tmp
//      for the first names, working.tm2 for the last) and forced to the
//      disk.
//   4. The new first-name list is renamed over NAMESF.NEW, the folder
//      synced; 5. the new last-name list likewise over NAMESL.NEW.
// A failure in 2 or 3 removes what the run made: the lists never changed.
// A failure in 4 or 5 puts the first list back by renaming its .OLD over
// it (one step: its .OLD name goes with it), or removes it where there was
// none, takes back the second likewise, and removes the .OLD names left,
// second names of lists that never changed.
// A run stopped in 2 or 3 leaves working files, which the next run
// removes as it takes the locks, and .OLD names that are second names of
// the lists in place: the next --make-lists removes those, as they hold
// nothing the lists do not. (A copy it cannot tell from a list kept
// before: it refuses and names it.) A run stopped between 4 and 5 leaves
// the first list new and the last one old, each whole, the old first list
// in NAMESF.OLD; the interrupts that can be held (Ctrl-C, SIGTERM, ...)
// are held from 2 to the end, so that only a kill or the power leaves it.

// A file's whole text.
int read_whole(const std::string& path, std::string& text) {
  sys::Handle h;
  sys::FileInfo info;
  if (int err = sys::open_read(path, h, info)) return err;
  text.clear();
  // Room for the whole file at once, and one byte more to see its end.
  text.reserve(static_cast<std::size_t>(info.size) + 1);
  char buf[65536];
  int err = 0;
  for (;;) {
    long n = sys::read_some(h, buf, sizeof buf, err);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  sys::close_file(h);
  return err;
}

std::string years(int from, int to) {
  return std::to_string(from) + " to " + std::to_string(to);
}

// The lines of a list as DOS text.
std::string dos_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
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
  const std::string births_path = sys::join(data, kBirthsFile);
  {
    std::string text;
    if (int err = read_whole(births_path, text)) {
      out = console::failure(
          "\nCan't make the lists: the first names by year of birth can't "
          "be read\n",
          console::reason(births_path, err));
      return false;
    }
    BirthData births;
    ParseError e;
    if (!parse_births(std::move(text), births, e)) {
      out = console::failure(
          "\nCan't make the lists: the first names by year of birth are "
          "damaged\n",
          births_path + (e.line ? ":" + std::to_string(e.line) : "") + ": " +
              e.reason);
      return false;
    }
    const std::vector<NameBirths> ranking = rank_births(births, from, to);
    births = BirthData();  // only the ranking is needed from here on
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
        "\nCan't make the lists: the startup NAMESL.NEW can't be read\n",
        console::reason(made.last_source, err));
    return false;
  }
  return true;
}

// The .OLD name of a list, beside the file it really is.
struct Kept {
  const names::Place* place = nullptr;
  std::string path;    // where the list before is kept
  bool had = false;    // the list was there
  bool stale = false;  // path is a second name of the list itself
  bool made = false;   // this run gave it that name
  bool stays = false;  // the list is the startup list itself: untouched
  sys::FileInfo list;  // the list, as found
};

const char* old_name(names::List list) {
  return list == names::List::first ? "NAMESF.OLD" : "NAMESL.OLD";
}
const char* old_lower(names::List list) {
  return list == names::List::first ? "namesf.old" : "namesl.old";
}

// Checks a list and its folder and finds its .OLD name; false with the
// refusal in out. Nothing is changed.
bool judge(const names::Session& session, names::List l, Kept& k,
           Outcome& out) {
  const names::Place& place = session.place(l);
  const char* display = names::list_names(l).display;
  k.place = &place;
  if (int err = session.locate_error(l)) {
    out = console::failure(
        "\n" + place.shown +
            (err == ENOENT ? " is a link to a file that does not exist\n"
                           : " is a link that leads to no file\n"),
        console::reason(place.shown, err));
    return false;
  }
  sys::look(place.path(), k.list);
  if (k.list.kind != sys::Kind::missing && k.list.kind != sys::Kind::regular) {
    out = console::failure("\n" + place.shown + " is not a regular file\n",
                           console::reason(place.path(), sys::kNotRegular));
    return false;
  }
  k.had = k.list.kind == sys::Kind::regular;
  const names::ListCheck c = names::check_list(place, false);
  if (c.why != names::Unmergeable::none) {
    out = console::failure(
        std::string("\nCan't make the lists: ") + display +
            (c.why == names::Unmergeable::unwritable ? " can't be written\n"
                                                     : " can't be read\n"),
        console::reason(c.file, c.err));
    return false;
  }
  std::string name;
  if (int err = sys::resolve_name(place.folder, old_lower(l), name)) {
    out = console::failure(names::unlisted_message(old_name(l), err, place.folder),
                           names::unlisted_detail(place.folder, err));
    return false;
  }
  sys::FileInfo old;
  sys::look(sys::join(place.folder, name), old);
  if (old.kind == sys::Kind::missing) {
    k.path = place.beside(old_name(l));
    return true;
  }
  k.path = sys::join(place.folder, name);
  // A second name of the list itself: what a run stopped before it
  // replaced the list left.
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

// Copies a list to a new file under another name in its folder, with its
// mode: written as working.tmp, forced to the disk, then given the name.
names::Failure copy_list(const Kept& k) {
  const std::string from = k.place->path();
  const std::string temp = k.place->beside(names::kWorkingTmp);
  sys::Handle in, out;
  sys::FileInfo info;
  if (int err = sys::open_read(from, in, info)) return {err, from};
  if (int err = sys::create_new(temp, info.mode, out)) {
    sys::close_file(in);
    return {err, temp};
  }
  sys::set_mode(out, info.mode);
  names::Failure f;
  char buf[65536];
  for (;;) {
    int err = 0;
    long n = sys::read_some(in, buf, sizeof buf, err);
    if (n < 0) f = {err, from};
    if (n <= 0) break;
    if ((err = sys::write_all(out, buf, static_cast<std::size_t>(n))) != 0) {
      f = {err, temp};
      break;
    }
  }
  sys::close_file(in);
  if (f.err == 0)
    if (int err = sys::sync(out)) f = {err, temp};
  if (int err = sys::close_file(out); err && f.err == 0) f = {err, temp};
  if (f.err == 0)
    if (int err = sys::rename_new(temp, k.path)) f = {err, k.path};
  if (f.err) sys::remove_file(temp);
  return f;
}

// The folder's entries to the disk. A folder that this user may write but
// not read (mode 0333) cannot be opened for it: what was done stands as
// the system keeps it, as for a replace.
int sync_folder(const std::string& folder) {
  int err = sys::sync_folder(folder);
  return err == EACCES || err == EPERM ? 0 : err;
}

// Step 2 for one list: its .OLD name made.
names::Failure keep_old(Kept& k) {
  if (!k.had) return {};
  int err = sys::link_new(k.place->path(), k.path);
  if (err == EEXIST) return {err, k.path};
  if (err != 0) {
    // No hard links here: a copy.
    names::Failure f = copy_list(k);
    if (f.err) return f;
  }
  k.made = true;
  if ((err = sync_folder(k.place->folder)) != 0) return {err, k.place->folder};
  return {};
}

// Takes back a .OLD name that this run made for a list that never changed.
void drop_old(Kept& k) {
  if (!k.made) return;
  sys::remove_file(k.path);
  sys::sync_folder(k.place->folder);
  k.made = false;
}

// Puts back the list before in place of a new one: its .OLD renamed over
// it, or the new list removed where there was none. 0, or the error.
int put_back(Kept& k) {
  int err = k.made ? sys::rename_over(k.path, k.place->path())
                   : sys::remove_file(k.place->path());
  if (err) return err;
  k.made = false;
  sys::sync_folder(k.place->folder);
  return 0;
}

// Step 3 for one list: its text written under its own name and synced.
names::Failure write_new(names::Replacement& rep, const std::string& text) {
  names::Failure f;
  names::Replacement::Step step;
  if (rep.begin(f, step) != 0) return f;
  names::CrlfWriter out(rep.out());
  out.write_raw(text);
  if (int err = out.finish()) return {err, rep.temp()};
  return {};
}

std::string both_left() { return "; both lists are left as they were\n"; }

std::string result(const MakeLists& how, int from, int to, const Made& m,
                   const Kept (&kept)[2]) {
  std::string first = std::to_string(m.first_names) + " first names";
  if (how.weighted)
    first +=
        " in " + std::to_string(m.first_lines) + " lines, weighted by births";
  std::string s =
      "Made NAMESF.NEW (" + first + ", born " + years(from, to) + ")" +
      (kept[1].stays ? "; NAMESL.NEW, the startup list itself, stays as it is"
                     : " and NAMESL.NEW (" + std::to_string(m.last_lines) +
                           " last names)");
  std::vector<std::string> olds;
  for (const Kept& k : kept)
    if (k.made) olds.push_back(k.path);
  if (olds.size() == 2)
    s += "; the lists before are " + olds[0] + " and " + olds[1];
  else if (olds.size() == 1)
    s += "; the list before is " + olds[0];
  return s + ".";
}

}  // namespace

std::string last_names_fault(std::string_view text, std::size_t& lines,
                             std::size_t& line) {
  lines = line = 0;
  if (text.empty()) return "no names";
  std::string_view prev;
  for (std::size_t at = 0; at < text.size();) {
    line = ++lines;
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
  line = 0;
  return "";
}

Outcome make_lists(const MakeLists& how) {
  const int from = how.season ? how.year - kRookieOldest : kStartupBornFrom;
  const int to = how.season ? how.year - kRookieYoungest : kStartupBornTo;
  Outcome out;
  Made made;
  if (!make_texts(how, from, to, made, out)) return out;

  // Step 1.
  names::Session session;
  names::Recovery r;
  names::Session::Work work;
  work.remaking = true;
  const bool opened = session.open(work, names::kLockNoticeMs,
                                   console::waiting_for_another_run, r);
  console::notices(r.notices);
  if (!opened)
    return console::failure(r.lock_failed
                                ? "\nCan't make the lists: the folder " +
                                      r.locked_out + " can't be locked\n"
                                : r.refusal,
                            console::reason(r.failure.file, r.failure.err));
  Kept kept[2];
  Kept &first = kept[0], &last = kept[1];
  // Where the startup folder is the game folder (the Windows zip unpacked
  // there), the startup NAMESL.NEW is the game's own list: it stays as it
  // is, whatever the player made of it.
  {
    sys::FileInfo source, list;
    sys::look_through(made.last_source, source);
    sys::look_through(session.place(names::List::last).path(), list);
    last.stays = sys::same_file(source, list);
  }
  for (Kept& k : kept)
    if (!k.stays &&
        !judge(session, &k == &first ? names::List::first : names::List::last,
               k, out))
      return out;
  if (sys::same_file(first.list, last.list))
    return console::failure(
        "\nCan't make the lists: NAMESF.NEW and NAMESL.NEW are one file\n",
        console::reason(last.place->path(), sys::kSameAsList));
  if (!last.stays) {
    std::size_t line = 0;
    const std::string fault =
        last_names_fault(made.last, made.last_lines, line);
    if (!fault.empty())
      return console::failure(
          "\nCan't make the lists: the startup NAMESL.NEW is no longer the "
          "list it was\n",
          made.last_source + (line ? ":" + std::to_string(line) : "") + ": " +
              fault);
  }
  for (Kept& k : kept) {
    if (!k.stale) continue;
    if (int err = sys::remove_file(k.path))
      return console::failure(
          "\nCan't make the lists: " + k.path + " can't be removed\n",
          console::reason(k.path, err));
    sys::sync_folder(k.place->folder);
    std::fprintf(stderr,
                 "varniko: removed %s, a second name of %s that a stopped "
                 "--make-lists left\n",
                 k.path.c_str(), k.place->path().c_str());
    k.stale = false;
    k.path = k.place->beside(old_name(k.place->list));
  }

  console::HeldInterrupts hold;
  // Step 2.
  for (Kept& k : kept) {
    const names::Failure f = keep_old(k);
    if (f.err == 0) continue;
    for (Kept& d : kept) drop_old(d);
    return console::failure(
        "\nCan't keep " + k.place->shown + " as " + k.path + both_left(),
        console::reason(f.file, f.err));
  }
  // Step 3.
  names::Replacement new_first(*first.place, false, names::kWorkingTmp);
  names::Replacement new_last(session.place(names::List::last), false,
                              names::kWorkingTmp2);
  names::Replacement* reps[2] = {&new_first, &new_last};
  for (int i = 0; i < 2; ++i) {
    if (kept[i].stays) continue;
    const names::Failure f =
        write_new(*reps[i], i == 0 ? made.first : made.last);
    if (f.err == 0) continue;
    new_first.undo();
    new_last.undo();
    for (Kept& d : kept) drop_old(d);
    return console::failure(
        "\nCan't write " + kept[i].place->shown + both_left(),
        console::reason(f.file, f.err));
  }
  // Steps 4 and 5.
  for (int i = 0; i < 2; ++i) {
    names::Failure f;
    if (kept[i].stays || reps[i]->commit(f) == 0) continue;
    // Taken back, the last first: each list before put back in place.
    std::string stuck;
    for (int j = i; j >= 0; --j) {
      if (kept[j].stays) continue;
      if (reps[j]->state() == names::Replacement::State::open) {
        reps[j]->undo();
      } else if (int err = put_back(kept[j])) {
        stuck = kept[j].place->shown + " is the new list, and " +
                (kept[j].made ? kept[j].path + " the one before"
                              : std::string("there was none before")) +
                " (" + console::reason(kept[j].place->path(), err) + ")";
      }
    }
    new_last.undo();
    // The .OLD names of lists that never changed go; one that holds a
    // list that could not be put back stays.
    for (int j = 0; j < 2; ++j)
      if (reps[j]->state() == names::Replacement::State::undone ||
          reps[j]->state() == names::Replacement::State::fresh)
        drop_old(kept[j]);
    if (!stuck.empty())
      return console::failure(
          "\nCan't write " + kept[i].place->shown +
              ", and the list before can't be put back: " + stuck + "\n",
          console::reason(f.file, f.err));
    return console::failure(
        "\nCan't write " + kept[i].place->shown + both_left(),
        console::reason(f.file, f.err));
  }
  out.result = result(how, from, to, made, kept);
  return out;
}

}  // namespace editor
