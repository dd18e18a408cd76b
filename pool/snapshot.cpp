#include "pool/snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace pool {
namespace {

constexpr std::size_t kMagicSize = 32;
constexpr std::uint32_t kVersion = 1;
// Where the header's fields lie.
constexpr std::size_t kVersionAt = 32, kShellAt = 36, kFirstAt = 44,
                      kLastAt = 60, kHeaderCrcAt = 76;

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

// Eight tables, so that the loop takes eight bytes a step (slicing by 8,
// 5.7 times as fast as a byte a step): t[k][b] is the CRC register after
// byte b and then k zero bytes, from a register of zero.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_tables() {
  CrcTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int i = 0; i < 8; ++i) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][b] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t b = 0; b < 256; ++b)
      t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr CrcTables kCrc = make_tables();

void put_le(char* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

std::uint64_t get_le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint32_t c = ~crc;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint32_t lo = c ^ (p[0] | (p[1] << 8) | (p[2] << 16) |
                            (static_cast<std::uint32_t>(p[3]) << 24));
    c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^
        kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^ kCrc[3][p[4]] ^
        kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint64_t present(const TableRange& r, std::uint64_t shell_size) {
  if (shell_size <= r.offset) return 0;
  return std::min(r.size, shell_size - r.offset);
}

SnapshotLayout snapshot_layout(std::uint64_t shell_size) {
  SnapshotLayout l;
  l.first_at = kSnapshotHeader;
  l.first_size = static_cast<std::size_t>(present(kFirstTable, shell_size));
  l.last_at = l.first_at + l.first_size;
  l.last_size = static_cast<std::size_t>(present(kLastTable, shell_size));
  l.file_size = l.last_at + l.last_size + 4;
  return l;
}

bool seal_snapshot(SnapshotKind kind, std::uint64_t shell_size,
                   std::string& file) {
  const SnapshotLayout l = snapshot_layout(shell_size);
  if (file.size() != l.file_size) return false;
  char* p = &file[0];
  std::memcpy(p, magic(kind).data(), kMagicSize);
  put_le(p + kVersionAt, kVersion, 4);
  put_le(p + kShellAt, shell_size, 8);
  put_le(p + kFirstAt, kFirstTable.offset, 8);
  put_le(p + kFirstAt + 8, l.first_size, 8);
  put_le(p + kLastAt, kLastTable.offset, 8);
  put_le(p + kLastAt + 8, l.last_size, 8);
  std::uint32_t head = crc32(std::string_view(p, kHeaderCrcAt));
  put_le(p + kHeaderCrcAt, head, 4);
  const std::size_t end = l.file_size - 4;
  put_le(p + end, crc32(std::string_view(p, end)), 4);
  return true;
}

std::string encode_snapshot(SnapshotKind kind, const Snapshot& s) {
  const SnapshotLayout l = snapshot_layout(s.shell_size);
  if (s.first.size() != l.first_size || s.last.size() != l.last_size) return "";
  // Appended rather than filled in, so each table byte is stored once.
  std::string file;
  file.reserve(l.file_size);
  file.append(kSnapshotHeader, '\0');
  file += s.first;
  file += s.last;
  file.append(4, '\0');
  seal_snapshot(kind, s.shell_size, file);
  return file;
}

namespace {

// Every check of a file of size bytes that its first bytes (head, up to
// kSnapshotHeader of them) allow: all but the checksum over the whole.
bool check_head(std::string_view head, std::uint64_t size, SnapshotKind kind,
                std::uint64_t& shell_size, std::string& why) {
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
  if (version != kVersion)
    return refuse("of unknown format version " + std::to_string(version));
  if (head.size() < kSnapshotHeader) return refuse("cut short");
  const char* p = head.data();
  if (get_le(p + kHeaderCrcAt, 4) != crc32(head.substr(0, kHeaderCrcAt)))
    return refuse("damaged (checksum)");

  shell_size = get_le(p + kShellAt, 8);
  const SnapshotLayout l = snapshot_layout(shell_size);
  if (get_le(p + kFirstAt, 8) != kFirstTable.offset ||
      get_le(p + kFirstAt + 8, 8) != l.first_size ||
      get_le(p + kLastAt, 8) != kLastTable.offset ||
      get_le(p + kLastAt + 8, 8) != l.last_size)
    return refuse("inconsistent (sizes do not fit the tables)");
  // The counts are bounded now, so is the length.
  if (size < l.file_size) return refuse("cut short");
  if (size > l.file_size) return refuse("longer than its contents");
  return true;
}

}  // namespace

bool check_snapshot_head(std::string_view head, std::uint64_t file_size,
                         SnapshotKind kind, std::string& why) {
  std::uint64_t shell_size;
  return check_head(
      head.substr(0, std::min<std::uint64_t>(file_size, kSnapshotHeader)),
      file_size, kind, shell_size, why);
}

bool decode_snapshot(std::string_view file, SnapshotKind kind, Snapshot& s,
                     std::string& why) {
  std::uint64_t shell_size;
  if (!check_head(file.substr(0, kSnapshotHeader), file.size(), kind,
                  shell_size, why))
    return false;
  const SnapshotLayout l = snapshot_layout(shell_size);
  const std::size_t end = l.file_size - 4;
  if (get_le(file.data() + end, 4) != crc32(file.substr(0, end))) {
    why = "damaged (checksum)";
    return false;
  }
  s.shell_size = shell_size;
  s.first.assign(file.data() + l.first_at, l.first_size);
  s.last.assign(file.data() + l.last_at, l.last_size);
  return true;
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
  if (s.shell_size < kShellSize && shell_size_now > s.shell_size)
    plan.cut_to = s.shell_size;
  return plan;
}

RestoreWrite changed_part(const RestoreWrite& w, std::string_view now) {
  const std::string_view old = w.bytes;
  const std::size_t common = std::min(old.size(), now.size());
  std::size_t from = 0;
  while (from < common && old[from] == now[from]) ++from;
  if (from == old.size()) return {w.offset + from, old.substr(from, 0)};
  std::size_t to = old.size();
  if (to <= common)
    while (to > from && old[to - 1] == now[to - 1]) --to;
  return {w.offset + from, old.substr(from, to - from)};
}

}  // namespace pool
