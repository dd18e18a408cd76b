// The files that keep the name tables' old bytes in the game folder:
// rookies.bak, the tables as they were before the folder's first build,
// and rookies.jnl, the rollback journal a build writes before it changes
// a table byte. Both have one format, told apart by their first line;
// this is only the format, with no file calls.
//
// A file, all integers little-endian (F and L the two byte counts):
//
//   offset   bytes  field
//   0        32     magic: "VARNIKO rookie tables backup\r\n" Ctrl-Z NUL,
//                   or "VARNIKO rookie tables journal\r\n" Ctrl-Z
//   32       4      format version, 1
//   36       8      SHELL.VOL's length
//   44       8      first-name table's offset, 293020
//   52       8      F, the count of its bytes that existed (177696 when
//                   SHELL.VOL held the whole table, fewer, or 0)
//   60       8      last-name table's offset, 470742
//   68       8      L, the count of its bytes (208600 at most)
//   76       4      CRC-32 of bytes 0 to 75
//   80       F      the first-name table's bytes
//   80+F     L      the last-name table's bytes
//   80+F+L   4      CRC-32 of every byte before it
//
// The CRC-32 is the IEEE 802.3 one of zlib and PNG: reflected polynomial
// 0xEDB88320 (0x04C11DB7), initial value and final XOR 0xFFFFFFFF; that
// of "123456789" is 0xCBF43926. The header has a checksum of its own so
// that a cut file is told from a damaged one, and its length is known
// from the first 80 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pool {

// A table's place in SHELL.VOL.
struct TableRange {
  std::uint64_t offset, size;
};
constexpr TableRange kFirstTable{293020, 177696}, kLastTable{470742, 208600};
constexpr std::uint64_t kShellSize = 679342;  // a whole SHELL.VOL

enum class SnapshotKind { backup, journal };  // rookies.bak, rookies.jnl

// The tables as they were: SHELL.VOL's length then, and of each table the
// bytes that existed (fewer than its size, or none, when SHELL.VOL was
// shorter).
struct Snapshot {
  std::uint64_t shell_size = 0;
  std::string first, last;
};

// How many bytes of r a SHELL.VOL of shell_size bytes holds.
std::uint64_t present(const TableRange& r, std::uint64_t shell_size);

constexpr std::size_t kSnapshotHeader = 80;
// The longest valid file: a reader can refuse a longer one unread.
constexpr std::size_t kMaxSnapshotFile =
    kSnapshotHeader + kFirstTable.size + kLastTable.size + 4;

// Where the parts of the file for a SHELL.VOL of shell_size bytes lie;
// the same for both kinds.
struct SnapshotLayout {
  std::size_t first_at, first_size;  // the first-name table's bytes
  std::size_t last_at, last_size;    // the last-name table's bytes
  std::size_t file_size;
};
SnapshotLayout snapshot_layout(std::uint64_t shell_size);

// Fills in the header and both checksums of file, which holds
// snapshot_layout(shell_size).file_size bytes with the tables' bytes
// already at first_at and last_at: the caller reads them from SHELL.VOL
// straight into place. Sealing the same buffer again with the other kind
// turns a backup into a journal of the same tables. Returns false, with
// file untouched, when its size is not the layout's.
bool seal_snapshot(SnapshotKind kind, std::uint64_t shell_size,
                   std::string& file);

// The file's bytes; empty (never a valid file) when s.first or s.last is
// not present() bytes long for s.shell_size.
std::string encode_snapshot(SnapshotKind kind, const Snapshot& s);

// Checks and reads a file's bytes, which may be anything. On success sets
// s and returns true; otherwise leaves s as it was, sets why to what is
// wrong, worded to follow "rookies.bak is" ("empty", "cut short",
// "damaged (checksum)", "not a VARNIKO backup", "a journal, not a
// backup", "of unknown format version 7", "inconsistent (sizes do not fit
// the tables)", "longer than its contents"), and returns false.
bool decode_snapshot(std::string_view file, SnapshotKind kind, Snapshot& s,
                     std::string& why);

// The checks of decode_snapshot that a file's first kSnapshotHeader bytes
// (head; all of it when shorter) and its length allow: all but the
// checksum over the whole, for a quick look at a file that is read in
// full only when it is used.
bool check_snapshot_head(std::string_view head, std::uint64_t file_size,
                         SnapshotKind kind, std::string& why);

// The CRC-32 above of bytes, continuing from the CRC of earlier bytes.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// Old bytes to write back at offset in SHELL.VOL; a view into the
// snapshot's strings.
struct RestoreWrite {
  std::uint64_t offset;
  std::string_view bytes;
};

// What putting a snapshot back takes. Neither the writes nor the cut ever
// make SHELL.VOL longer: old bytes past its present end are left out, and
// counted. The writes all lie below the cut, so either may come first; a
// plan made again for the result changes nothing, so an interrupted
// restore can simply be run again.
struct RestorePlan {
  std::vector<RestoreWrite> writes;     // nonempty, in order of offset
  std::optional<std::uint64_t> cut_to;  // the length to cut SHELL.VOL to
  std::uint64_t left_out = 0;           // old bytes past the present end
};

// For a SHELL.VOL now shell_size_now bytes long. It is cut back to the
// old length when that was below kShellSize (a build extends a short
// SHELL.VOL to kShellSize) and it is longer now; an old length of
// kShellSize or more was never extended by a build and is never cut to.
RestorePlan plan_restore(const Snapshot& s, std::uint64_t shell_size_now);

// The part of w that changes anything, given now, the bytes at its place
// in SHELL.VOL (from w.offset; fewer than w's when the file ends first,
// the missing ones counting as different): from the first byte that
// differs to the last, or no bytes when none does. So a put-back writes
// no byte that is already right: after a build stopped by a file size
// limit, nothing past the limit, where that build changed nothing.
RestoreWrite changed_part(const RestoreWrite& w, std::string_view now);

}  // namespace pool
