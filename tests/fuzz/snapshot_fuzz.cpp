// Arbitrary bytes as rookies.bak and rookies.jnl: decoding never crashes
// and gives a reason for each refusal, the quick look at the header agrees
// with it; what decodes encodes back to the same bytes, is refused as the
// other kind, and plans restores that stay within the tables and never
// extend SHELL.VOL. A journal of version 2 fits SHELL.VOL as it was
// before its change, and no length its change never gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pool/snapshot.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_plan(const pool::Snapshot& s, std::uint64_t now) {
  const pool::RestorePlan plan = pool::plan_restore(s, now);
  std::uint64_t written = 0, last_end = 0;
  for (const auto& w : plan.writes) {
    const bool first = w.offset == pool::kFirstTable.offset;
    const std::string& from = first ? s.first : s.last;
    check(first || w.offset == pool::kLastTable.offset);
    check(!w.bytes.empty() && w.bytes.data() == from.data());
    check(w.bytes.size() <= from.size());
    check(w.offset >= last_end && w.offset + w.bytes.size() <= now);
    last_end = w.offset + w.bytes.size();
    written += w.bytes.size();
  }
  check(written + plan.left_out == s.first.size() + s.last.size());
  if (plan.cut_to)
    check(*plan.cut_to == s.shell_size && *plan.cut_to < now &&
          *plan.cut_to < pool::kShellSize && now <= pool::kShellSize &&
          !plan.not_cut);
  else
    check(s.shell_size >= pool::kShellSize || now <= s.shell_size ||
          (plan.not_cut && now > pool::kShellSize));
}

// A journal's change judged against SHELL.VOL as it was before it, and
// at lengths around the two.
void check_fits(const pool::Snapshot& s) {
  const pool::Change& c = *s.change;
  check(c.pieces.size() ==
        pool::change_pieces(s.shell_size, c.new_size).size());
  // SHELL.VOL as it was before the change: its tables, zero bytes
  // elsewhere, and the journal's CRC of its kept bytes made to be theirs.
  std::string before(
      static_cast<std::size_t>(std::min(s.shell_size, pool::kShellSize)), '\0');
  if (!s.first.empty())
    before.replace(pool::kFirstTable.offset, s.first.size(), s.first);
  if (!s.last.empty())
    before.replace(pool::kLastTable.offset, s.last.size(), s.last);
  pool::Snapshot t = s;
  t.change->prefix_crc = pool::crc32(std::string_view(before).substr(
      0, pool::kept_prefix(s.shell_size, c.new_size)));
  std::string why;
  check(pool::change_fits(t, s.shell_size, before, why) != pool::Fit::foreign);
  const std::uint64_t lo = std::min(s.shell_size, c.new_size),
                      hi = std::max(s.shell_size, c.new_size);
  for (std::uint64_t now : {lo - 1, hi + 1, std::uint64_t{0}, UINT64_MAX}) {
    if (now >= lo && now <= hi) continue;
    why.clear();
    check(pool::change_fits(s, now, "", why) == pool::Fit::foreign &&
          !why.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (pool::SnapshotKind kind :
       {pool::SnapshotKind::backup, pool::SnapshotKind::journal}) {
    pool::Snapshot s;
    std::string why, head_why;
    const bool head_ok = pool::check_snapshot_head(
        file.substr(0, pool::kSnapshotHeader), size, kind, head_why);
    if (!pool::decode_snapshot(file, kind, s, why)) {
      check(!why.empty());
      // Only the checksum over the whole is beyond the header's reach.
      check(head_ok ? why == "damaged (checksum)" : head_why == why);
      continue;
    }
    check(head_ok);
    check(size <= pool::kMaxSnapshotFile);
    check(pool::encode_snapshot(kind, s) == file);
    const pool::SnapshotKind other = kind == pool::SnapshotKind::backup
                                         ? pool::SnapshotKind::journal
                                         : pool::SnapshotKind::backup;
    pool::Snapshot t;
    check(!pool::decode_snapshot(file, other, t, why));
    check(!s.change || kind == pool::SnapshotKind::journal);
    if (s.change) check_fits(s);
    for (std::uint64_t now :
         {std::uint64_t{0}, s.shell_size - 1, s.shell_size, s.shell_size + 1,
          pool::kFirstTable.offset + 1, pool::kLastTable.offset + 1,
          pool::kShellSize, UINT64_MAX})
      check_plan(s, now);
  }
  return 0;
}
