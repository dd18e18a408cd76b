#include "pool/snapshot.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sys/crc32.h"

namespace pool {
namespace {

constexpr std::size_t kMagicSize = 32;
// Where the header's fields lie: those of version 1, then those of
// version 2 from kHeaderCrcAt on.
constexpr std::size_t kVersionAt = 32, kShellAt = 36, kFirstAt = 44,
                      kLastAt = 60, kHeaderCrcAt = 76;
constexpr std::size_t kNewSizeAt = 76, kPrefixCrcAt = 84, kHeader2CrcAt = 88;
constexpr std::size_t kHeader1 = 80, kHeader2 = 92;
static_assert(kHeader2 == kSnapshotHeader, "the longest header");

// Each a text line for whoever opens the file, then a Ctrl-Z, DOS's end
// of text; the backup's is padded to 32 bytes by its string's NUL.
constexpr char kBackupMagic[] = "VARNIKO rookie tables backup\r\n\x1a";
constexpr char kJournalMagic[] = "VARNIKO rookie tables journal\r\n\x1a";
static_assert(sizeof kBackupMagic == kMagicSize &&
                  sizeof kJournalMagic == kMagicSize + 1,
              "32 bytes each");

std::string_view magic(SnapshotKind kind) {
  return kind == SnapshotKind::backup
             ? std::string_view(kBackupMagic, kMagicSize)
             : std::string_view(kJournalMagic, kMagicSize);
}

void put_le(char* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

std::uint64_t get_le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

// Writes the header's fields for a file of layout l (of version 2 with
// change) at p, but for the magic and the header's checksum; returns where
// that goes.
std::size_t put_header(char* p, std::uint64_t shell_size,
                       const SnapshotLayout& l, const Change* change) {
  put_le(p + kVersionAt, change ? 2 : 1, 4);
  put_le(p + kShellAt, shell_size, 8);
  put_le(p + kFirstAt, kFirstTable.offset, 8);
  put_le(p + kFirstAt + 8, l.first_size, 8);
  put_le(p + kLastAt, kLastTable.offset, 8);
  put_le(p + kLastAt + 8, l.last_size, 8);
  if (!change) return kHeaderCrcAt;
  put_le(p + kNewSizeAt, change->new_size, 8);
  put_le(p + kPrefixCrcAt, change->prefix_crc, 4);
  return kHeader2CrcAt;
}

// Every check of a file of size bytes that its first bytes (head, up to
// kSnapshotHeader of them) allow: all but the checksum over the whole.
// Sets s but for its tables and pieces, and the file's layout l.
bool check_head(std::string_view head, std::uint64_t size, SnapshotKind kind,
                Snapshot& s, SnapshotLayout& l, std::string& why) {
  const bool backup = kind == SnapshotKind::backup;
  auto refuse = [&why](std::string reason) {
    why = std::move(reason);
    return false;
  };
  if (size == 0) return refuse("empty");
  // Anything that starts as the file should, but stops, is cut short; a
  // shared start that goes on as the other kind is that kind.
  const std::size_t m = std::min(head.size(), kMagicSize);
  const SnapshotKind other =
      backup ? SnapshotKind::journal : SnapshotKind::backup;
  if (head.substr(0, m) != magic(kind).substr(0, m)) {
    if (head.substr(0, m) == magic(other).substr(0, m))
      return refuse(backup ? "a journal, not a backup"
                           : "a backup, not a journal");
    return refuse(backup ? "not a VARNIKO backup" : "not a VARNIKO journal");
  }
  if (head.size() < kVersionAt + 4) return refuse("cut short");
  // Checked before anything else, as another version may lay out the rest
  // differently.
  const std::uint64_t version = get_le(head.data() + kVersionAt, 4);
  if (version != 1 && (version != 2 || backup))
    return refuse("of unknown format version " + std::to_string(version));
  const std::size_t header = version == 1 ? kHeader1 : kHeader2;
  if (head.size() < header) return refuse("cut short");
  const char* p = head.data();
  const std::size_t crc_at = header - 4;
  if (get_le(p + crc_at, 4) != crc32(head.substr(0, crc_at)))
    return refuse("damaged (checksum)");

  s.shell_size = get_le(p + kShellAt, 8);
  s.change.reset();
  if (version == 2)
    s.change = Change{get_le(p + kNewSizeAt, 8),
                      static_cast<std::uint32_t>(get_le(p + kPrefixCrcAt, 4)),
                      {}};
  const Change* change = s.change ? &*s.change : nullptr;
  l = snapshot_layout(s.shell_size, change);
  // Its table fields are the ones its length gives.
  std::string want(head.substr(0, header));
  put_header(&want[0], s.shell_size, l, change);
  if (want != head.substr(0, header))
    return refuse("inconsistent (sizes do not fit the tables)");
  // The counts are bounded now, so is the length.
  if (size < l.file_size) return refuse("cut short");
  if (size > l.file_size) return refuse("longer than its contents");
  return true;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  return sys::crc32(crc, bytes.data(), bytes.size());
}

std::uint64_t present(const TableRange& r, std::uint64_t shell_size) {
  if (shell_size <= r.offset) return 0;
  return std::min(r.size, shell_size - r.offset);
}

std::vector<TableRange> change_pieces(std::uint64_t old_size,
                                      std::uint64_t new_size) {
  std::vector<TableRange> pieces;
  const std::uint64_t longer = std::max(old_size, new_size);
  for (const TableRange& r : {kFirstTable, kLastTable}) {
    const std::uint64_t end = r.offset + present(r, longer);
    for (std::uint64_t at = r.offset; at < end;) {
      const std::uint64_t next =
          std::min(end, (at / kPieceBlock + 1) * kPieceBlock);
      pieces.push_back({at, next - at});
      at = next;
    }
  }
  return pieces;
}

std::uint64_t kept_prefix(std::uint64_t old_size, std::uint64_t new_size) {
  return std::min({old_size, new_size, kFirstTable.offset});
}

SnapshotLayout snapshot_layout(std::uint64_t shell_size, const Change* change) {
  SnapshotLayout l;
  l.pieces_at = change ? kHeader2 : kHeader1;
  l.pieces = change ? change_pieces(shell_size, change->new_size).size() : 0;
  l.first_at = l.pieces_at + 4 * l.pieces;
  l.first_size = static_cast<std::size_t>(present(kFirstTable, shell_size));
  l.last_at = l.first_at + l.first_size;
  l.last_size = static_cast<std::size_t>(present(kLastTable, shell_size));
  l.file_size = l.last_at + l.last_size + 4;
  return l;
}

bool seal_snapshot(SnapshotKind kind, std::uint64_t shell_size,
                   std::string& file, const Change* change) {
  const SnapshotLayout l = snapshot_layout(shell_size, change);
  if (file.size() != l.file_size) return false;
  if (change &&
      (kind == SnapshotKind::backup || change->pieces.size() != l.pieces))
    return false;
  char* p = &file[0];
  std::memcpy(p, magic(kind).data(), kMagicSize);
  const std::size_t crc_at = put_header(p, shell_size, l, change);
  put_le(p + crc_at, crc32(std::string_view(p, crc_at)), 4);
  for (std::size_t i = 0; i < l.pieces; ++i)
    put_le(p + l.pieces_at + 4 * i, change->pieces[i], 4);
  const std::size_t end = l.file_size - 4;
  put_le(p + end, crc32(std::string_view(p, end)), 4);
  return true;
}

std::string encode_snapshot(SnapshotKind kind, const Snapshot& s) {
  const Change* change = s.change ? &*s.change : nullptr;
  const SnapshotLayout l = snapshot_layout(s.shell_size, change);
  if (s.first.size() != l.first_size || s.last.size() != l.last_size) return "";
  // Appended rather than filled in, so each table byte is stored once.
  std::string file;
  file.reserve(l.file_size);
  file.append(l.first_at, '\0');
  file += s.first;
  file += s.last;
  file.append(4, '\0');
  if (!seal_snapshot(kind, s.shell_size, file, change)) return "";
  return file;
}

bool check_snapshot_head(std::string_view head, std::uint64_t file_size,
                         SnapshotKind kind, std::string& why) {
  Snapshot s;
  SnapshotLayout l;
  return check_head(
      head.substr(0, std::min<std::uint64_t>(file_size, kSnapshotHeader)),
      file_size, kind, s, l, why);
}

bool decode_snapshot(std::string_view file, SnapshotKind kind, Snapshot& s,
                     std::string& why) {
  Snapshot got;
  SnapshotLayout l;
  if (!check_head(file.substr(0, kSnapshotHeader), file.size(), kind, got, l,
                  why))
    return false;
  const std::size_t end = l.file_size - 4;
  if (get_le(file.data() + end, 4) != crc32(file.substr(0, end))) {
    why = "damaged (checksum)";
    return false;
  }
  got.first = file.substr(l.first_at, l.first_size);
  got.last = file.substr(l.last_at, l.last_size);
  for (std::size_t i = 0; i < l.pieces; ++i)
    got.change->pieces.push_back(static_cast<std::uint32_t>(
        get_le(file.data() + l.pieces_at + 4 * i, 4)));
  s = std::move(got);
  return true;
}

std::uint64_t size_after(std::uint64_t size,
                         const std::vector<RestoreWrite>& writes,
                         std::optional<std::uint64_t> cut_to) {
  for (const RestoreWrite& w : writes)
    size = std::max<std::uint64_t>(size, w.offset + w.bytes.size());
  return cut_to ? std::min(size, *cut_to) : size;
}

void mark_pieces(std::uint64_t old_size, std::string_view old_first,
                 std::string_view old_last,
                 const std::vector<RestoreWrite>& writes, Change& c) {
  c.pieces.clear();
  // What a piece is made of: the old bytes, then the writes over them.
  std::vector<RestoreWrite> layers = {{kFirstTable.offset, old_first},
                                      {kLastTable.offset, old_last}};
  layers.insert(layers.end(), writes.begin(), writes.end());
  std::string made;
  for (const TableRange& p : change_pieces(old_size, c.new_size)) {
    const std::uint64_t at = p.offset, n = present(p, c.new_size);
    // The piece's new bytes: a view of the one write that holds them all
    // (a build's table), else put together.
    std::string_view bytes;
    for (const RestoreWrite& w : writes)
      if (w.offset <= at && at + n <= w.offset + w.bytes.size())
        bytes = w.bytes.substr(static_cast<std::size_t>(at - w.offset),
                               static_cast<std::size_t>(n));
    if (bytes.size() != n) {
      made.assign(static_cast<std::size_t>(n), '\0');
      for (const RestoreWrite& w : layers) {
        const std::uint64_t from = std::max(at, w.offset);
        const std::uint64_t to = std::min(at + n, w.offset + w.bytes.size());
        if (from < to)
          w.bytes.copy(&made[from - at], to - from, from - w.offset);
      }
      bytes = made;
    }
    c.pieces.push_back(crc32(bytes));
  }
}

Fit change_fits(const Snapshot& s, std::uint64_t size_now, std::string_view now,
                std::string& why) {
  const Change& c = *s.change;
  const std::uint64_t was = s.shell_size, will = c.new_size;
  const bool growing = was < size_now && size_now < will;
  auto foreign = [&why](std::string reason) {
    why = std::move(reason);
    return Fit::foreign;
  };
  if (size_now != was && size_now != will && !growing)
    return foreign("its length, " + std::to_string(size_now) +
                   " bytes, is not one its change gives (" +
                   std::to_string(was) + " before it, " + std::to_string(will) +
                   " after)");
  const std::uint64_t kept = kept_prefix(was, will);
  if (now.size() < kept || crc32(now.substr(0, kept)) != c.prefix_crc)
    return foreign("the bytes before its tables differ");
  // The bytes it grew by before each table.
  const std::uint64_t gap = kFirstTable.offset + kFirstTable.size;
  for (const TableRange& r : {TableRange{0, kFirstTable.offset},
                              TableRange{gap, kLastTable.offset - gap}}) {
    const std::uint64_t from = std::max(was, r.offset);
    const std::uint64_t to = std::min(size_now, r.offset + r.size);
    if (from < to && now.substr(from, to - from).find_first_not_of('\0') !=
                         std::string_view::npos)
      return foreign("the bytes outside its tables differ");
  }
  // The file is the change's: whatever its tables hold (a write torn
  // anywhere inside a block leaves old and new bytes mixed), they go back,
  // unless every piece holds its new bytes at the new length.
  if (size_now != will) return Fit::undo;
  const std::vector<TableRange> pieces = change_pieces(was, will);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::uint64_t at = pieces[i].offset, has = present(pieces[i], will);
    // None of a piece past the new length.
    const std::string_view bytes =
        at + has <= now.size() ? now.substr(at, has) : std::string_view();
    if (bytes.size() != has || crc32(bytes) != c.pieces[i]) return Fit::undo;
  }
  return Fit::done;
}

RestorePlan plan_restore(const Snapshot& s, std::uint64_t shell_size_now) {
  RestorePlan plan;
  auto put_back = [&](const TableRange& r, std::string_view bytes) {
    const std::size_t fits = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size(), present(r, shell_size_now)));
    if (fits > 0) plan.writes.push_back({r.offset, bytes.substr(0, fits)});
    plan.left_out += bytes.size() - fits;
  };
  put_back(kFirstTable, s.first);
  put_back(kLastTable, s.last);
  // Past kShellSize, the bytes were written by another program since the
  // build that made the file longer: they are kept, and so its length.
  if (s.shell_size < kShellSize && shell_size_now > s.shell_size) {
    if (shell_size_now <= kShellSize)
      plan.cut_to = s.shell_size;
    else
      plan.not_cut = true;
  }
  return plan;
}

RestoreWrite changed_part(const RestoreWrite& w, std::string_view now) {
  const std::string_view old = w.bytes;
  const std::size_t common = std::min(old.size(), now.size());
  std::size_t from = 0;
  while (from < common && old[from] == now[from]) ++from;
  std::size_t to = old.size();
  if (to <= common)
    while (to > from && old[to - 1] == now[to - 1]) --to;
  return {w.offset + from, old.substr(from, to - from)};
}

}  // namespace pool
