// The parts of the file layer that are the same on every system, built on
// the primitives each platform's file gives (the end of sys/file.h).
#include "sys/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace sys {
namespace {

// Whether two names are the same ignoring ASCII case (and only ASCII's,
// whatever the locale).
bool ascii_same(const std::string& a, const char* b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::equal(a.begin(), a.end(), b, b + std::strlen(b),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

// Writes n bytes at the file's position, or at *offset when given.
int put_all(Handle h, const char* data, std::size_t n,
            const std::uint64_t* offset) {
  for (std::size_t done = 0; done < n;) {
    int err = 0;
    const std::uint64_t at = offset ? *offset + done : 0;
    const long w =
        write_part(h, data + done, n - done, offset ? &at : nullptr, err);
    if (w <= 0) return w < 0 ? err : EIO;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

int resolve_name(const std::string& folder, const char* lower,
                 std::string& name, std::string* twin) {
  name = lower;
  const std::vector<std::string>* names = nullptr;
  if (int err = names_in(folder, names)) {
    // A folder that may be searched but not read: a name that is there
    // opens as it is, and no other spelling can be seen.
    FileInfo info;
    const bool there =
        look(join(folder, lower), info) == 0 && info.kind != Kind::missing;
    return there ? 0 : err;
  }
  // The spellings there in byte order, so that the choice does not depend
  // on the folder's order. The one spelling found is the name, on a file
  // system that ignores case too, so that a list rewritten keeps it.
  std::vector<std::string> found;
  std::copy_if(names->begin(), names->end(), std::back_inserter(found),
               [lower](const std::string& n) { return ascii_same(n, lower); });
  std::sort(found.begin(), found.end());
  if (found.size() > 1) {
    name = found[0];
    if (twin) *twin = found[1];
    return kCaseTwins;
  }
  if (!found.empty()) name = found[0];
  return 0;
}

long read_some(Handle h, char* buf, std::size_t n, int& err) {
  return read_part(h, buf, n, nullptr, err);
}

int write_all(Handle h, const char* data, std::size_t n) {
  return put_all(h, data, n, nullptr);
}

int write_at(Handle h, const char* data, std::size_t n, std::uint64_t offset) {
  return put_all(h, data, n, &offset);
}

int read_at(Handle h, char* buf, std::size_t n, std::uint64_t offset,
            std::size_t& got) {
  for (got = 0; got < n;) {
    int err = 0;
    const std::uint64_t at = offset + got;
    const long r = read_part(h, buf + got, n - got, &at, err);
    if (r < 0) return err;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

}  // namespace sys
