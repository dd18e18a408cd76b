// Puts any number of entries in byte order, each once, in bounded memory:
// the names of a file added in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// Entries are gathered in a run of up to run_bytes; when more come, the
// run is sorted and written to a nameless scratch file (it vanishes
// however the program ends), and at the end the runs are merged as they
// are read back. Entries are lines that end in their only line feed.
// The run of a sorter made without one: 16 MiB. Tests may set a run of
// a few bytes in VARNIKO_SORT_RUN_BYTES (read once), so that a file of a
// few names is sorted through scratch files.
std::size_t default_run_bytes();

class EntrySorter {
 public:
  explicit EntrySorter(std::size_t run_bytes = default_run_bytes());
  ~EntrySorter();

  // Adds an entry. Returns 0, or the error of writing a run.
  int add(std::string_view entry);
  // Ends the adding. Returns 0, or the error of writing a run.
  int finish();
  // The next entry in byte order, each once; valid until the next call.
  // False after the last, and when reading a run back failed (error()).
  bool next(std::string_view& entry);

  std::size_t repeats() const { return repeats_; }  // entries given twice
  int error() const { return error_; }

 private:
  struct Run;
  int spill();
  void sort_run();

  const std::size_t run_bytes_;
  std::string text_;  // the entries of the run being gathered
  std::vector<std::pair<std::uint32_t, std::uint32_t>> at_;  // offset, size
  std::size_t served_ = 0;  // next of at_ to hand out, when nothing spilled
  std::vector<std::unique_ptr<Run>> runs_;  // those not yet used up
  std::string last_, cand_;  // the entry handed out last, the next one
  std::size_t repeats_ = 0;
  int error_ = 0;
};

}  // namespace editor
