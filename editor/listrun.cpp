#include "editor/listrun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console/screen.h"
#include "editor/entry.h"
#include "names/faults.h"
#include "names/places.h"

namespace editor {

using console::Outcome;

Outcome refused(const names::Place& place, const names::ListCheck& c,
                const char* verb) {
  const char* display = names::list_names(place.list).display;
  const std::string head = std::string("\nCan't ") + verb + " names: ";
  std::string msg = head + display;
  switch (c.why) {
    case names::Unmergeable::after_ctrl_z:
      msg = head + "text after a Ctrl-Z in " + display + " would be lost\n";
      break;
    case names::Unmergeable::cr_only:
      msg += " ends its lines with CR alone\n";
      break;
    case names::Unmergeable::open_whole:
      msg += " ends in a line that a line end would give a blank name\n";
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
            : c.file + ":" + std::to_string(c.line) +
                  (c.why == names::Unmergeable::cr_only
                       ? std::string(": ") + names::kCrAloneFault
                   : c.why == names::Unmergeable::open_whole
                       ? std::string(": ") + names::kOpenWholeFault +
                             "; shorten the line"
                       : std::string(": ") + names::kCtrlZFault);
  return console::failure(msg, detail);
}

Outcome open_run(ListRun& a, names::Session& session, bool look) {
  names::Recovery r;
  names::Session::Work work;
  work.adding = true;
  work.list = a.METHOD;
  work.keep = a.from;
  bool opened = session.open(work, names::kLockNoticeMs,
                             console::waiting_for_another_run, r);
  std::vector<std::string> fresh;
  for (const std::string& n : r.notices)
    if (std::find(a.said.begin(), a.said.end(), n) == a.said.end())
      fresh.push_back(n);
  console::notices(fresh);
  a.said.insert(a.said.end(), fresh.begin(), fresh.end());
  const names::Place& place = session.place(a.METHOD);
  if (!opened)
    return console::failure(r.lock_failed
                                ? std::string("\nCan't ") + a.verb +
                                      " names: the folder " + r.locked_out +
                                      " can't be locked\n"
                                : r.refusal,
                            console::reason(r.failure.file, r.failure.err));
  if (int err = session.locate_error(a.METHOD))
    return console::failure(
        "\n" + place.shown +
            (err == ENOENT ? " is a link to a file that does not exist\n"
                           : " is a link that leads to no file\n"),
        console::reason(place.shown, err));
  sys::FileInfo info;
  if (int err = sys::look(place.path(), info))
    return console::failure("\nCan't look at " + place.shown + "\n",
                            console::reason(place.path(), err));
  if (info.kind != sys::Kind::missing && info.kind != sys::Kind::regular)
    return console::failure("\n" + place.shown + " is not a regular file\n",
                            console::reason(place.path(), sys::kNotRegular));
  names::ListCheck c = names::check_list(place, look);
  if (c.why == names::Unmergeable::none) return {};
  return refused(place, c, a.verb);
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

// The refusal of a file to take names from whose line ends are CR alone
// at line: read as a list is, its lines would be joined.
Outcome cr_alone(const std::string& shown, std::uint64_t line,
                 const char* verb) {
  return console::failure(
      std::string("\nCan't ") + verb + " names: " + shown +
          " ends its lines with CR alone\n",
      shown + ":" + std::to_string(line) +
          ": " + names::kCrAloneFault);
}

}  // namespace

Outcome gather_names(const ListRun& run, names::ListReader& reader,
                     const std::string& shown, NameTaker& taker,
                     std::size_t& rejected) {
  const std::size_t width = names::record_width(run.METHOD);
  names::Place place;
  names::locate(run.METHOD, place);
  if (place.unlisted)
    return console::failure(
        names::unlisted_message(names::list_names(run.METHOD).display,
                                place.unlisted),
        names::unlisted_detail(".", place.unlisted));
  names::ListLine part;
  std::string head;
  while (reader.next(part)) {
    // A line longer than a name is only measured, never kept.
    if (part.first) head.clear();
    if (head.size() <= kMaxTypedBytes)
      head.append(part.bytes.substr(0, kMaxTypedBytes + 1 - head.size()));
    if (!part.last) continue;
    if (std::uint64_t at = reader.cr_alone_line())
      return cr_alone(shown, at, run.verb);
    if (part.size == 0) continue;  // an empty line is no name
    const std::string name = taker.form(head);
    names::Encoding as = names::is_utf8_text(name) ? names::Encoding::utf8
                                                   : names::Encoding::cp437;
    Verdict v = part.size > kMaxTypedBytes ? Verdict::too_long
                : name.empty()             ? Verdict::blank
                                           : check_name(name, as, width);
    if (v != Verdict::accept) {
      ++rejected;
      std::fprintf(stderr, "%s:%llu: %s\n", shown.c_str(),
                   static_cast<unsigned long long>(part.number),
                   refusal(v, width).c_str());
      continue;
    }
    if (Outcome out = taker.take(name, as, part.number); !out.ok()) return out;
  }
  if (reader.error())
    return console::failure("\nCan't read " + shown + "\n",
                            console::reason(shown, reader.error()));
  if (std::uint64_t at = reader.cr_alone_line())
    return cr_alone(shown, at, run.verb);
  if (reader.text_after_ctrl_z())
    std::fprintf(stderr, "%s:%llu: %s\n", shown.c_str(),
                 static_cast<unsigned long long>(reader.ctrl_z_line()),
                 names::kCtrlZFault);
  return {};
}

Outcome read_name_file(ListRun& run, const std::string& file, NameTaker& taker,
                       std::size_t& rejected) {
  // A file named here is no leftover, whatever its name.
  if (file != "-")
    if (int err = sys::look_through(file, run.from))
      return console::failure("\nCan't read " + file + "\n",
                              console::reason(file, err));
  {
    names::Session before;
    if (Outcome out = open_run(run, before, false); !out.ok()) return out;
  }  // nothing is held while the file is read
  // Standard input for "-", else anything that reads: a file, a pipe by
  // name, a terminal.
  sys::Handle h = sys::standard_input();
  if (file != "-")
    if (int err = sys::open_stream(file, h))
      return console::failure("\nCan't read " + file + "\n",
                              console::reason(file, err));
  names::FileSource src(h);
  names::ListReader reader(src, names::Runs::no);
  Outcome out = gather_names(
      run, reader, file == "-" ? "(standard input)" : file, taker, rejected);
  if (file != "-") sys::close_file(h);
  return out;
}

}  // namespace editor
