// What an interrupted replace left behind, put right, and a run's hold on
// its folders: their locks taken, and each folder it holds alone put
// right before the run reads or changes a list there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "names/lists.h"
#include "names/places.h"
#include "names/replacement.h"
#include "sys/file.h"

namespace names {

// How a leftover working.new is judged, from the hashes of its lines
// (sorted, once each) and what each list in place holds.
struct ListLines {
  bool missing = false;
  bool same_file = false;            // working.new is a second name of it
  std::vector<std::uint64_t> lines;  // hashes of its lines, sorted, once each
};
enum class LeftoverRule { spare, put_back, merge, keep };
struct LeftoverVerdict {
  LeftoverRule rule = LeftoverRule::keep;
  std::size_t list = 0;  // the list it concerns
};
// Pure: the rule that recover() applies (keep: no list to merge into).
LeftoverVerdict judge_leftover(const std::vector<std::uint64_t>& mine,
                               const std::vector<ListLines>& lists);

// A run's hold on the game folder "." and on the folders its lists really
// lie in: the locks, and what interrupted runs left there put right.
class Session {
 public:
  // How a run works: an addition to one list changes it (exclusive locks
  // of the game folder and of that list's folder); a build changes
  // SHELL.VOL and reads both lists (the game folder exclusive, the lists'
  // folders shared, or exclusive where a working file waits to be put
  // right; a list's folder whose lock file can't be made is read without
  // a lock, and what waits there is left); making both lists anew
  // (--make-lists) changes both (every folder exclusive). The startup
  // lists' folder is never locked, put right or changed: an addition to a
  // list there is refused, and a run in it is refused.
  struct Work {
    bool adding = false;
    bool removing = false;    // with adding: names are taken out
    bool remaking = false;    // both lists are written anew
    List list = List::first;  // the list an addition is for
    sys::FileInfo keep;       // the file it takes its names from, if one
  };

  // For a build, before open(): the folder that really holds SHELL.VOL,
  // where its journal is kept. open() holds it exclusively too, and puts
  // it right only where it is one of the lists' folders (what else lies
  // there belongs to another game folder).
  void hold_shell_folder(const std::string& folder) { shell_folder_ = folder; }

  // Locates the lists, takes the locks (waiting as Locks::take does) and
  // recovers every folder it holds exclusively, each thing it did said in
  // notices. Returns the failure (err 0: none) where it cannot; a lock file
  // that can't be made is said as what it stops (building the tables,
  // adding names, making the lists).
  // A list that can't be looked for (the game folder can't be read) is
  // refused where the work needs it (an addition its own list, a build
  // both) and where a leftover in its folder is to be judged, before
  // anything is changed: it may be there in capitals, and a list made in
  // lower case would be a second one.
  sys::Failure open(const Work& work, int wait_ms,
                    const std::function<void()>& on_wait,
                    std::vector<std::string>& notices);
  const Place& place(List list) const {
    return places_[list == List::first ? 0 : 1];
  }
  // Looks at the file of a list that is to be written (info): the
  // refusal where its link leads to no file or it is neither missing nor
  // a regular file; a look that fails has no what, for the operation to
  // say. err 0: none.
  sys::Failure look(List list, sys::FileInfo& info) const;

 private:
  void locate_all();
  // The game folder and the folders its lists really lie in, in that
  // order.
  std::vector<std::string> folders() const;
  // The folders the work locks, or why one can't be (the failure, err 0
  // for none).
  sys::Failure need_locks(const Work& work, std::vector<std::string>& notices);
  // Takes them: the failure where one can't be (err 0 for none).
  sys::Failure take_locks(const Work& work, int wait_ms,
                          const std::function<void()>& on_wait);
  Place places_[2];
  int errors_[2] = {0, 0};  // of following their links, as after recovery
  std::string shell_folder_;
  Locks locks_;
};

}  // namespace names
