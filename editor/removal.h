// Names taken out of a list: which of its lines go, and the list's bytes
// without them. Pure: the bytes come from a ByteSource (a file, or a
// string in the tests) and go to a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "names/list_reader.h"

namespace editor {

// The names to take out, in the game's characters, each with the lines
// of the file it was read from.
class RemovalNames {
 public:
  void add(std::string name, std::uint64_t line) {
    names_[std::move(name)].lines.push_back(line);
  }
  bool empty() const { return names_.empty(); }

  // Whether a line whose text is this goes; its name is then found.
  bool goes(std::string_view text);

  // The lines of the file whose name no line of the list had, in order.
  std::vector<std::uint64_t> not_found() const;

 private:
  struct Entry {
    std::vector<std::uint64_t> lines;
    bool found = false;
  };
  std::unordered_map<std::string, Entry> names_;
};

// Why the lines could not be taken out.
enum class RemovalStop {
  none,
  read,   // the list could not be read (error says why)
  write,  // the callback refused its bytes
  // The first line that stays begins with the bytes of a UTF-8 byte-order
  // mark, in a list that has none: once first, it would read otherwise.
  bom_first,
};

struct RemovalResult {
  RemovalStop stop = RemovalStop::none;
  int error = 0;
  std::uint64_t line = 0;     // the line that stopped it (bom_first)
  std::uint64_t removed = 0;  // lines that went
  std::uint64_t kept = 0;     // lines that stay
};

// Copies the list read from `list` to `write`, less every line whose
// text (as the reader hands it out: its line end, its CRs and a leading
// byte-order mark left out, in the game's characters; never a line read
// in parts) is one of the names. Everything else passes byte for byte:
// the byte-order mark, the line ends as stored, a last line without one,
// a Ctrl-Z and what follows it. A line that goes takes its bytes up to
// and with its LF, or up to the Ctrl-Z that ends the text in it.
RemovalResult remove_lines(names::ByteSource& list, RemovalNames& names,
                           const std::function<bool(std::string_view)>& write);

}  // namespace editor
