#include "pool/check_lists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/outcome.h"
#include "console/terminal.h"
#include "names/lists.h"
#include "names/places.h"
#include "pool/check.h"
#include "pool/records.h"
#include "sys/file.h"
#include "sys/program.h"

namespace pool {
namespace {

// Ordered by severity, so that std::max in check_lists lets a failure outrank a finding, and a
// finding outrank 0.
constexpr int kFound = 1, kFailed = 255;

// FILE:LINE: message, made in buf (kept from line to line: a long list
// may have tens of thousands of notes).
void line_out(const std::string& file, std::uint64_t line,
              const std::string& message, std::string& buf) {
  buf.assign(file);
  buf += ':';
  buf += std::to_string(line);
  buf += ": ";
  buf += message;
  buf += '\n';
  std::fwrite(buf.data(), 1, buf.size(), stdout);
}

// A failure, as one line of its own on standard error.
void failed(const std::string& detail) {
  std::fflush(stdout);  // the reports so far come first
  std::fprintf(stderr, "varniko: %s\n", detail.c_str());
}

// A working.new beside a list (or in the game folder): what an addition
// that was cut off left, which the next run puts right; in the startup
// lists' folder, which no run changes, its owner.
int leftovers() {
  int status = 0;
  const std::string startup = sys::startup_folder();
  std::vector<std::string> folders = {"."};
  for (names::List l : {names::List::first, names::List::last}) {
    names::Place place;
    // A link that leads nowhere still names the folder it would be in;
    // any other failure is the list's own, which its check reports.
    if (int err = names::locate(l, place); err && err != ENOENT) continue;
    if (std::none_of(folders.begin(), folders.end(), [&](const auto& f) {
          return names::same_folder(f, place.folder);
        }))
      folders.push_back(place.folder);
  }
  for (const std::string& folder : folders) {
    const std::string working = sys::join(folder, names::kWorkingNew);
    sys::FileInfo w;
    if (int err = sys::look(working, w)) {
      // Not known to be absent: said, and the check fails.
      failed(console::reason(working, err));
      status = kFailed;
      continue;
    }
    if (w.kind == sys::Kind::missing) continue;
    std::string buf;
    const bool in_startup =
        !startup.empty() && names::same_folder(folder, startup);
    line_out(working, 1,
             w.kind != sys::Kind::regular
                 ? "not a regular file: VARNIKO does nothing here until it "
                   "is removed"
             : in_startup
                 ? "left by an interrupted addition in the startup lists' "
                   "folder, which VARNIKO only reads: it is for the "
                   "folder's owner to remove"
             : names::cannot_make_lock(sys::can_write(folder))
                 ? "left by an interrupted addition in a folder this user "
                   "can't change: a run of VARNIKO by the folder's owner "
                   "puts it right"
                 : "left by an interrupted addition; the next run of "
                   "VARNIKO puts it right",
             buf);
    status = std::max(status, kFound);
  }
  return status;
}

std::string summary(const std::string& file, const CheckSummary& s) {
  std::string out = file + ": ";
  if (s.names == 0)
    out += "no name the build can draw (B stops at this list)";
  else
    out += std::to_string(s.names) + (s.names == 1 ? " name, " : " names, ") +
           std::to_string(s.repeated) + " repeated";
  if (s.never) out += ", " + std::to_string(s.never) + " never drawn";
  if (s.flagged)
    out += "; " + std::to_string(s.flagged) +
           (s.flagged == 1 ? " line to look at" : " lines to look at");
  else if (s.never_lines)
    out += "; no fault, but " + std::to_string(s.never_lines) +
           (s.never_lines == 1 ? " line holds" : " lines hold") +
           " names never drawn";
  else if (s.names)
    out += "; nothing to look at";
  return out + "\n";
}

int check_list(names::List list) {
  std::string file;
  if (int err = names::list_file(".", list, file)) {
    // "varniko: can't ...".
    const sys::Failure f =
        names::unlisted(names::list_names(list).display, err);
    failed("c" + f.what.substr(1) + ": " + console::reason(f));
    return kFailed;
  }
  sys::Handle h;
  sys::FileInfo info;
  if (int err = sys::open_read(file, h, info)) {
    failed(console::list_reason(file, err, names::list_names(list).display));
    return kFailed;
  }
  // The names as the build counts them tell which lines it can draw.
  names::FileSource src(h);
  names::ListReader count(src);
  const CheckCount counted = count_for_check(count);
  int err = count.error();
  if (!err) err = sys::seek_start(h);
  CheckSummary s;
  if (!err) {
    names::ListReader in(src);
    std::string buf;
    s = check_names(in, list, counted,
                    [&](std::uint64_t line, const std::string& m) {
                      line_out(file, line, m, buf);
                    });
    err = in.error();
  }
  sys::close_file(h);
  if (err) {
    failed(console::reason(file, err));
    return kFailed;
  }
  std::fputs(summary(file, s).c_str(), stdout);
  return s.flagged || s.names == 0 ? kFound : 0;
}

}  // namespace

console::Outcome check_lists() {
  console::Outcome out;
  out.status = leftovers();
  for (names::List l : {names::List::first, names::List::last})
    out.status = std::max(out.status, check_list(l));
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // A reader that stopped reading has what it wanted: quietly, 0.
    const int err = console::output_error();
    if (err == EPIPE) return {};
    return console::failure("", "standard output: " + sys::error_text(err));
  }
  return out;
}

}  // namespace pool
