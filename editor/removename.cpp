#include "editor/removename.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "console/terminal.h"
#include "editor/entry.h"
#include "editor/listrun.h"
#include "editor/removal.h"
#include "names/change.h"
#include "names/crlf_writer.h"
#include "names/recovery.h"
#include "sys/file.h"

namespace editor {
namespace {

using console::Outcome;

// Copies the list that rep replaces, as stored (the reader of its lines
// drops CRs), into writer less the lines whose text is one of the names;
// r says what went. A failure says what failed; rep is then undone.
Outcome copy_without(names::Change& rep, const names::Place& place,
                     RemovalNames& names, names::CrlfWriter& writer,
                     RemovalResult& r) {
  r = remove_lines(*rep.old_bytes(0), names,
                   [&](std::string_view b) { return writer.write_raw(b); });
  switch (r.stop) {
    case RemovalStop::none:
      return {};
    case RemovalStop::read:
      return undone(rep, "\nCan't read " + place.shown,
                    {"", place.path(), r.error});
    case RemovalStop::write:
      return undone(rep, "\nCan't write " + place.shown,
                    {"", rep.temp(0), writer.error() ? writer.error() : EIO});
    case RemovalStop::bom_first:
      break;
  }
  rep.undo();
  return console::failure(
      "\nCan't remove names: " + place.shown +
          " would begin with a line that reads as a byte-order mark; it "
          "is left as it was\n",
      place.path() + ":" + std::to_string(r.line) +
          ": starts with the bytes of a UTF-8 byte-order mark");
}

// Writes the list at place anew without the lines whose text is one of
// the names, all or nothing; r says what went. Nothing is changed where
// no line goes (or there is no list). A failure says what failed; the
// list is then as it was, unless it says otherwise.
Outcome rewrite_without(const ListRun& run, const names::Place& place,
                        RemovalNames& names, RemovalResult& r) {
  console::HeldInterrupts hold;
  // The list before gets no spare name: a spare copy left by a stopped
  // removal holds the names taken out, and putting leftovers right would
  // merge them back (or, with the other list missing, make it of them).
  // The rename alone keeps the list whole. A file to take names from that
  // has the temporary name stays.
  sys::FileInfo temp;
  if (int err = sys::look(place.beside(names::kWorkingTmp), temp))
    return console::failure(
        {"Can't look for " + place.beside(names::kWorkingTmp),
         place.beside(names::kWorkingTmp), err});
  names::Change rep;
  rep.add(place, names::Keep::none,
          sys::same_file(temp, run.from) ? names::kWorkingTmp2
                                         : names::kWorkingTmp);
  const std::string not_written = "\nCan't write " + place.shown;
  if (sys::Failure f = rep.begin(); f.err)
    return undone(rep,
                  rep.failed_step() == names::Change::Step::read
                      ? "\nCan't read " + place.shown
                      : not_written,
                  f);
  names::CrlfWriter writer(rep.out(0));
  if (rep.had_old(0)) {
    Outcome out = copy_without(rep, place, names, writer, r);
    if (!out.ok()) return out;
  }
  if (r.removed == 0) {
    rep.undo();
    return {};
  }
  if (int err = writer.finish())
    return undone(rep, not_written, {"", rep.temp(0), err});
  const sys::Failure f = rep.commit();
  if (f.err == 0) return {};
  if (rep.state() == names::Change::State::placed)
    return console::failure({"The names are out of " + place.shown +
                                 ", but its folder can't be synced: a crash "
                                 "now could bring them back",
                             f.file, f.err});
  return undone(rep, not_written, f);
}

// "Removed 2 lines from NAMESF.NEW (1 name not in it); it holds 3839."
std::string summary(const char* list, const RemovalResult& r,
                    std::size_t missing, std::size_t rejected) {
  std::string more;
  if (missing)
    more = std::to_string(missing) + (missing == 1 ? " name" : " names") +
           " not in it";
  if (rejected)
    more += (more.empty() ? "" : ", ") + std::to_string(rejected) + " refused";
  return "Removed " + std::to_string(r.removed) +
         (r.removed == 1 ? " line" : " lines") + " from " + list +
         (more.empty() ? "" : " (" + more + ")") + "; it holds " +
         std::to_string(r.kept) + ".";
}

}  // namespace

Outcome remove_file(names::List METHOD, const std::string& file) {
  ListRun run{METHOD, {}, {}, "remove"};
  const char* list = names::list_names(METHOD).display;
  const std::string shown = file == "-" ? "(standard input)" : file;
  RemovalNames names;
  std::size_t rejected = 0;
  Outcome out;
  // The names as the game shows them: in its characters, whatever the
  // list's encoding, as the reader hands out the list's text.
  auto take = [&](std::string_view name, names::Encoding as,
                  std::uint64_t line) {
    std::string e = normalise(name, as, names::Encoding::cp437);
    e.pop_back();  // its line feed
    names.add(std::move(e), line);
    return Outcome();
  };
  if (out = read_name_file(run, file, true, take, rejected); !out.ok())
    return out;
  if (names.empty()) {
    out.status = 1;
    out.message = "Removed no lines: " + shown + " holds no names; " + list +
                  " is left as it was.";
    return out;
  }
  names::Session session;
  if (out = open_run(run, session, false); !out.ok()) return out;
  RemovalResult r;
  if (out = rewrite_without(run, session.place(METHOD), names, r); !out.ok())
    return out;
  const std::vector<std::uint64_t> missing = names.not_found();
  for (std::uint64_t line : missing)
    std::fprintf(stderr, "%s:%llu: not in %s\n", shown.c_str(),
                 static_cast<unsigned long long>(line), list);
  if (r.removed == 0) {
    out.status = 1;
    out.message = std::string("Removed no lines: none of the names is in ") +
                  list + "; it is left as it was.";
    return out;
  }
  out.result = summary(list, r, missing.size(), rejected);
  return out;
}

}  // namespace editor
