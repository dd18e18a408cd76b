// The files that keep the name tables' old bytes in the game folder:
// rookies.bak, the tables as they were before the folder's first build,
// and rookies.jnl, the rollback journal a run writes before it changes a
// table byte (a build, or --restore). Both have one format, told apart
// by their first line; this is only the format, with no file calls.
//
// A file, all integers little-endian (F and L the two byte counts):
//
//   offset   bytes  field
//   0        32     magic: "VARNIKO rookie tables backup\r\n" Ctrl-Z NUL,
//                   or "VARNIKO rookie tables journal\r\n" Ctrl-Z
//   32       4      format version: 1, or 2 (a journal only, below)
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
// A journal of version 2 also says what its run is changing, so that it
// is put back only into the file that run was changing, in a state that
// run could have left (P pieces, below):
//
//   0        76     as in version 1 (version 2)
//   76       8      SHELL.VOL's length once the change is made
//   84       4      CRC-32 of SHELL.VOL's first K bytes, K the least of
//                   the two lengths and 293020 (the bytes before the first
//                   table that the change keeps)
//   88       4      CRC-32 of bytes 0 to 87
//   92       4P     CRC-32 of each piece's bytes once the change is made
//   92+4P    F, L   the tables' bytes, as in version 1
//   ...      4      CRC-32 of every byte before it
//
// The pieces are each table's bytes below the longer of the two lengths,
// cut at every multiple of 4096 of SHELL.VOL's offsets (the blocks a file
// system writes whole), in order of offset: 96 at most. A piece's bytes
// once the change is made stop at the length then (none past it).
//
// The CRC-32 is the IEEE 802.3 one of zlib and PNG: reflected polynomial
// 0xEDB88320 (0x04C11DB7), initial value and final XOR 0xFFFFFFFF; that
// of "123456789" is 0xCBF43926. The header has a checksum of its own so
// that a cut file is told from a damaged one, and its length is known
// from the header.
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

// What a journal of version 2 says of the change its run is making: the
// length SHELL.VOL has once it is made, the CRC-32 of the bytes before
// the first table that it keeps (kept_prefix() of them), and that of each
// piece's bytes once it is made (change_pieces()).
struct Change {
  std::uint64_t new_size = 0;
  std::uint32_t prefix_crc = 0;
  std::vector<std::uint32_t> pieces;
};

// The tables as they were: SHELL.VOL's length then, and of each table the
// bytes that existed (fewer than its size, or none, when SHELL.VOL was
// shorter); and, in a journal of version 2, the change.
struct Snapshot {
  std::uint64_t shell_size = 0;
  std::string first, last;
  std::optional<Change> change;
};

// How many bytes of r a SHELL.VOL of shell_size bytes holds.
std::uint64_t present(const TableRange& r, std::uint64_t shell_size);

// The pieces of a change from old_size to new_size bytes, and how many
// bytes before the first table it keeps.
constexpr std::uint64_t kPieceBlock = 4096;
constexpr std::size_t kMaxPieces = 96;
std::vector<TableRange> change_pieces(std::uint64_t old_size,
                                      std::uint64_t new_size);
std::uint64_t kept_prefix(std::uint64_t old_size, std::uint64_t new_size);

// The most bytes a header takes (version 2's; version 1's takes 80).
constexpr std::size_t kSnapshotHeader = 92;
// The longest valid file: a reader can refuse a longer one unread.
constexpr std::size_t kMaxSnapshotFile =
    kSnapshotHeader + 4 * kMaxPieces + kFirstTable.size + kLastTable.size + 4;

// Where the parts of the file for a SHELL.VOL of shell_size bytes lie:
// of version 1, or of version 2 with change.
struct SnapshotLayout {
  std::size_t pieces_at, pieces;     // the pieces' CRCs (none in version 1)
  std::size_t first_at, first_size;  // the first-name table's bytes
  std::size_t last_at, last_size;    // the last-name table's bytes
  std::size_t file_size;
};
SnapshotLayout snapshot_layout(std::uint64_t shell_size,
                               const Change* change = nullptr);

// Fills in the header, the change's fields and the checksums of file,
// which holds snapshot_layout(shell_size, change).file_size bytes with
// the tables' bytes already at first_at and last_at: the caller reads
// them from SHELL.VOL straight into place. Without a change the file is
// of version 1; sealing the same buffer again with the other kind turns
// a backup into a journal of the same tables. Returns false, with file
// untouched, when its size is not the layout's, or for a backup with a
// change, or a change whose pieces are not change_pieces()'s count.
bool seal_snapshot(SnapshotKind kind, std::uint64_t shell_size,
                   std::string& file, const Change* change = nullptr);

// The file's bytes (of version 2 when s has a change); empty (never a
// valid file) when seal_snapshot would refuse, or s.first or s.last is
// not present() bytes long for s.shell_size.
std::string encode_snapshot(SnapshotKind kind, const Snapshot& s);

// Checks and reads a file's bytes, which may be anything. On success sets
// s and returns true; otherwise leaves s as it was, sets why to what is
// wrong, worded to follow "rookies.bak is" ("empty", "cut short",
// "damaged (checksum)", "not a VARNIKO backup", "a journal, not a
// backup", "of unknown format version 7", "inconsistent (sizes do not fit
// the tables)", "longer than its contents"), and returns false. A backup
// is of version 1 only.
bool decode_snapshot(std::string_view file, SnapshotKind kind, Snapshot& s,
                     std::string& why);

// The checks of decode_snapshot that a file's first kSnapshotHeader bytes
// (head; all of it when shorter) and its length allow: all but the
// checksum over the whole, for a quick look at a file that is read in
// full only when it is used.
bool check_snapshot_head(std::string_view head, std::uint64_t file_size,
                         SnapshotKind kind, std::string& why);

// The CRC-32 above of bytes, continuing from the CRC of earlier bytes
// (zlib's, through sys::crc32).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// Bytes to write at offset in SHELL.VOL; a view into the caller's bytes.
struct RestoreWrite {
  std::uint64_t offset;
  std::string_view bytes;
};

// SHELL.VOL's length once writes (in order of offset, each within a
// table) and then a cut to cut_to are made to one of size bytes.
std::uint64_t size_after(std::uint64_t size,
                         const std::vector<RestoreWrite>& writes,
                         std::optional<std::uint64_t> cut_to);

// Sets c.pieces for a change from old_size bytes to c.new_size made by
// writes over the old tables (old_first, old_last: as present): the
// CRC-32 of each piece's bytes once it is made. A change that shortens
// SHELL.VOL (a restore that cuts it back) must make its cut last, once
// its writes are on the disk: the bytes cut off are not kept, so a
// SHELL.VOL of the shorter length is that change done.
void mark_pieces(std::uint64_t old_size, std::string_view old_first,
                 std::string_view old_last,
                 const std::vector<RestoreWrite>& writes, Change& c);

// What a journal of version 2 found when a run starts may do to SHELL.VOL
// as it is now: put it back (undo), only go because its change is done
// (done), or nothing, the journal being for another file or state
// (foreign).
enum class Fit { undo, done, foreign };

// For a journal s of version 2 and SHELL.VOL now, size_now bytes long,
// of which now holds the first ones as far as its tables go (all of them
// up to kShellSize). The file is the change's when its length is the old
// one, the new one, or between them while a write that makes it longer
// goes on, its bytes before the first table that the change keeps
// (kept_prefix()) are the same, and the bytes outside the tables that it
// grew by are zero bytes (a build that makes a short SHELL.VOL longer
// leaves them so); else it is foreign, and why says what does not fit:
// "its length, 400000 bytes, is not one its change gives (679342 before
// it, 679342 after)", "the bytes before its tables differ", "the bytes
// outside its tables differ". A file of the change's is done when it has
// the new length and every piece holds its new bytes; in any other state,
// old bytes, new ones or a mix of both in any piece, it is to be put back
// (undo).
Fit change_fits(const Snapshot& s, std::uint64_t size_now, std::string_view now,
                std::string& why);

// What putting a snapshot back takes. Neither the writes nor the cut ever
// make SHELL.VOL longer: old bytes past its present end are left out, and
// counted. The writes all lie below the cut, so either may come first; a
// plan made again for the result changes nothing, so an interrupted
// restore can simply be run again.
struct RestorePlan {
  std::vector<RestoreWrite> writes;     // nonempty, in order of offset
  std::optional<std::uint64_t> cut_to;  // the length to cut SHELL.VOL to
  std::uint64_t left_out = 0;           // old bytes past the present end
  // Shorter once, but now longer than a build makes it: not cut back.
  bool not_cut = false;
};

// For a SHELL.VOL now shell_size_now bytes long. It is cut back to the
// old length when that was below kShellSize (a build extends a short
// SHELL.VOL to kShellSize) and it is longer now, but no longer than
// kShellSize: bytes past that were written since by another program, and
// the file keeps them and its length (not_cut). An old length of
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
