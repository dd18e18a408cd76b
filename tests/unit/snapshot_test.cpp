#include "pool/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using pool::kFirstTable;
using pool::kLastTable;
using pool::kShellSize;
using pool::Snapshot;
using pool::SnapshotKind;

constexpr SnapshotKind kBoth[] = {SnapshotKind::backup, SnapshotKind::journal};

// A SHELL.VOL of n bytes that differ from their neighbours and from the
// same offset in another table.
std::string shell_vol(std::uint64_t n) {
  // Neighbours differ by 131 or 132 modulo 256, so a shift by one byte shows. Without i / 251 the
  // pattern would repeat every 256 bytes, since 256 * 131 is a multiple of 256. For example, byte
  // 250 is 238 and byte 251 is 114.
  std::string f(n, '\0');
  for (std::uint64_t i = 0; i < n; ++i)
    f[i] = static_cast<char>((i * 131 + i / 251) % 256);
  return f;
}

// The change that writes make over the tables of old, as the journal
// records it: its length and the CRC of each piece (prefix_crc left 0).
pool::Change plan_change(const Snapshot& old,
                         const std::vector<pool::RestoreWrite>& writes,
                         std::optional<std::uint64_t> cut_to) {
  pool::Change c;
  c.new_size = pool::size_after(old.shell_size, writes, cut_to);
  pool::mark_pieces(old.shell_size, old.first, old.last, writes, c);
  return c;
}

// The tables' bytes of a SHELL.VOL, as the build takes them.
Snapshot take(const std::string& shell) {
  Snapshot s;
  // The whole length is kept even when no table byte exists, because the counts of both tables
  // follow from it.
  s.shell_size = shell.size();
  // substr throws when its start is past the end, so the start is held at the length. With 100
  // bytes it becomes substr(100, 0), an empty string.
  s.first =
      shell.substr(std::min<std::size_t>(kFirstTable.offset, shell.size()),
                   pool::present(kFirstTable, shell.size()));
  // The same clamp for the second table: 500000 bytes give 29258 from offset 470742, and 300000
  // bytes give none.
  s.last = shell.substr(std::min<std::size_t>(kLastTable.offset, shell.size()),
                        pool::present(kLastTable, shell.size()));
  return s;
}

// The CRC-32 bit by bit, as its definition reads.
std::uint32_t slow_crc(const std::string& b) {
  // Starts from all ones and is complemented at the end, so an empty string gives 0.
  std::uint32_t c = 0xFFFFFFFF;
  for (unsigned char byte : b) {
    c ^= byte;
    // The lowest bit goes first, which is why the polynomial is in its reflected form and the
    // shift is to the right.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (c & 1 ? 0xEDB88320 : 0);
  }
  return ~c;
}

// Writes the low byte first: 293100 is 0x478EC and becomes EC 78 04 and then zeros. The field must
// already lie inside f, as nothing here extends the string, and bytes must be at most 8 to keep
// the shift below 64.
void put_le(std::string& f, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
}

// Sets both checksums again after a change to the header's fields.
void reseal(std::string& f) {
  // The header's checksum goes first because the one at the end covers it too. Offset 76 holds for
  // version 1 alone; in version 2 the new length is there and the header's checksum is at 88.
  put_le(f, 76, slow_crc(f.substr(0, 76)), 4);
  put_le(f, f.size() - 4, slow_crc(f.substr(0, f.size() - 4)), 4);
}

TEST(Crc32, KnownValuesAndAnyLengthAgainstTheBitwiseDefinition) {
  // Zero is also the value to carry into a first piece, which is what the cut at 0 below relies
  // on.
  EXPECT_EQ(pool::crc32(""), 0u);
  // The standard check value of this CRC-32, which ties both implementations to the published one
  // and not merely to each other.
  EXPECT_EQ(pool::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(pool::crc32("The quick brown fox jumps over the lazy dog"),
            0x414FA339u);
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 gen(3);
  std::string data(1000, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  // Every length around the eight-byte steps, and split anywhere.
  for (std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 1000u}) {
    std::string b = data.substr(0, n);
    ASSERT_EQ(pool::crc32(b), slow_crc(b)) << n;
    // For n = 9 the cuts are 0, 3 and 8; for n = 1 all three are 0.
    for (std::size_t cut : {std::size_t{0}, n / 3, n - 1}) {
      std::string_view v(b);
      // The second argument is the CRC of what came before. With n = 9 cut at 3, the CRC of the
      // first three bytes is carried into the other six, and the result must be that of all nine.
      ASSERT_EQ(pool::crc32(v.substr(cut), pool::crc32(v.substr(0, cut))),
                slow_crc(b))
          << n << " cut at " << cut;
    }
  }
}

// Long runs, continued from a CRC taken at any split: the values the
// journals and backups of earlier versions hold.
TEST(Crc32, LongRunsAgainstTheBitwiseDefinition) {
  std::mt19937 gen(5);
  std::string data(20000, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  const std::string_view v(data);
  for (std::size_t n : {4095u, 4096u, 4097u, 4103u, 4127u, 12345u, 20000u}) {
    ASSERT_EQ(pool::crc32(v.substr(0, n)), slow_crc(data.substr(0, n))) << n;
    for (std::size_t cut : {std::size_t{1}, n / 3, n / 2, n - 1}) {
      ASSERT_EQ(
          pool::crc32(v.substr(cut, n - cut), pool::crc32(v.substr(0, cut))),
          slow_crc(data.substr(0, n)))
          << n << " cut at " << cut;
    }
  }
}

TEST(Present, PartsOfARangeInAShortFile) {
  // The first table covers 293020 up to, but not including, 470716. A length of 293021 therefore
  // holds one of its bytes and 300000 holds 6980; beyond the table's end the count stays at
  // 177696, even for the largest length.
  const struct {
    std::uint64_t shell_size, want;
  } cases[] = {{0, 0},
               {293020, 0},
               {293021, 1},
               {300000, 6980},
               {470716, 177696},
               {kShellSize, 177696},
               {UINT64_MAX, 177696}};
  for (const auto& c : cases)
    EXPECT_EQ(pool::present(kFirstTable, c.shell_size), c.want) << c.shell_size;
  EXPECT_EQ(pool::present(kLastTable, 470742), 0u);
  // 500000 - 470742 is 29258, the count that the later tests on a file of 500000 bytes build on.
  EXPECT_EQ(pool::present(kLastTable, 500000), 29258u);
  EXPECT_EQ(pool::present(kLastTable, kShellSize), 208600u);
}

// The bytes of the format as the header documents them, built here
// independently of the encoder.
TEST(SnapshotFormat, LaidOutAsDocumented) {
  // This length reaches 80 bytes into the first table and never gets to the second, which keeps
  // the expected file down to 164 bytes.
  const std::string shell = shell_vol(293100);
  const Snapshot s = take(shell);
  // The journal's text fills the 32 bytes exactly, so the length given here leaves out the
  // literal's terminating zero.
  std::string want("VARNIKO rookie tables journal\r\n\x1a", 32);
  // A header of 80 bytes, the 80 table bytes and a checksum of 4. The new bytes are zeros until
  // the fields are put in.
  want.resize(80 + 80 + 4);
  // The fields in order are the version, the length of SHELL.VOL, then an offset and a count for
  // each table. The second table keeps its offset even though its count is 0.
  put_le(want, 32, 1, 4);
  put_le(want, 36, 293100, 8);
  put_le(want, 44, 293020, 8);
  put_le(want, 52, 80, 8);
  put_le(want, 60, 470742, 8);
  put_le(want, 68, 0, 8);
  want.replace(80, 80, s.first);
  // Has to follow every other write, since the checksums cover the fields and the table bytes.
  reseal(want);
  EXPECT_EQ(pool::encode_snapshot(SnapshotKind::journal, s), want);

  std::string backup = pool::encode_snapshot(SnapshotKind::backup, s);
  // The backup's text is one letter shorter, so a zero pads it to 32. The explicit length keeps
  // that zero, at which a plain literal would end.
  EXPECT_EQ(backup.substr(0, 32),
            std::string("VARNIKO rookie tables backup\r\n\x1a\0", 32));
  // Compared up to 76 only: the header's checksum covers the text at the start, so it differs
  // between the kinds.
  EXPECT_EQ(backup.substr(32, 76 - 32), want.substr(32, 76 - 32));
}

// Turns pieces into pairs, which can be compared as whole lists and printed when they differ.
std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(
    const std::vector<pool::TableRange>& pieces) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> v;
  for (const auto& p : pieces) v.emplace_back(p.offset, p.size);
  return v;
}

// The pieces: each table's bytes below the longer length, cut at the
// multiples of 4096 of SHELL.VOL's offsets.
TEST(ChangePieces, CutAtTheBlocksOfTheFile) {
  // The longer length counts, here the full one, so both tables are cut up whole.
  const std::vector<pool::TableRange> whole =
      pool::change_pieces(1000, kShellSize);
  // The first table touches blocks 71 to 114, which is 44 pieces, and the second touches blocks
  // 114 to 165, which is 52. Block 114 counts twice because a piece never spans both tables, so
  // the total is 96.
  ASSERT_EQ(whole.size(), pool::kMaxPieces);
  EXPECT_EQ(whole.front().offset, 293020u);
  EXPECT_EQ(whole.front().size, 294912u - 293020u);
  EXPECT_EQ(whole[1].offset, 294912u);
  EXPECT_EQ(whole[1].size, 4096u);
  EXPECT_EQ(whole[43].offset, 466944u);  // the first table's last
  EXPECT_EQ(whole[43].size, 470716u - 466944u);
  EXPECT_EQ(whole[44].offset, 470742u);  // in the same block
  EXPECT_EQ(whole[44].size, 471040u - 470742u);
  EXPECT_EQ(whole.back().offset, 679936u - 4096u);
  EXPECT_EQ(whole.back().size, 679342u - 675840u);
  std::uint64_t bytes = 0;
  for (const auto& p : whole) {
    // The first and the last byte of a piece must lie in the same block of 4096.
    EXPECT_EQ(p.offset / 4096, (p.offset + p.size - 1) / 4096) << p.offset;
    bytes += p.size;
  }
  // The sum leaves out the 26 bytes between the tables, from 470716 to 470742, which belong to no
  // piece.
  EXPECT_EQ(bytes, kFirstTable.size + kLastTable.size);
  // Below the longer length only, whichever it is.
  EXPECT_EQ(spans(pool::change_pieces(300000, 100)),
            spans(pool::change_pieces(100, 300000)));
  // Equal lengths are no special case: the last piece still ends at the length itself and not at
  // its block's end.
  EXPECT_EQ(pool::change_pieces(300000, 300000).back().offset +
                pool::change_pieces(300000, 300000).back().size,
            300000u);
  // Both lengths end at or before the first table's start, so there is nothing to cut up.
  EXPECT_TRUE(pool::change_pieces(293020, 100).empty());
  // The prefix is what both lengths share, and goes no further than the first table's start.
  EXPECT_EQ(pool::kept_prefix(kShellSize, kShellSize), 293020u);
  EXPECT_EQ(pool::kept_prefix(1000, kShellSize), 1000u);
  EXPECT_EQ(pool::kept_prefix(kShellSize, 500), 500u);
}

// A journal of version 2, laid out as the header documents it.
TEST(SnapshotFormat, Version2LaidOutAsDocumented) {
  const std::string shell = shell_vol(293100);
  Snapshot s = take(shell);
  pool::Change c;
  // One byte past the block boundary at 294912, so the second piece is a single byte and a count
  // of pieces that is off by one would show.
  c.new_size = 294913;  // pieces: 293020-294912 and 294912-294913
  // Arbitrary values whose bytes all differ, so a wrong byte order shows. They are not the CRCs of
  // anything here, and the decoding below still takes them: it hands them on without comparing
  // them with SHELL.VOL.
  c.prefix_crc = 0x01020304;
  c.pieces = {0xA1A2A3A4, 0xB1B2B3B4};
  s.change = c;
  std::string want("VARNIKO rookie tables journal\r\n\x1a", 32);
  // The header grows to 92 bytes for the new length and the prefix's CRC; two piece CRCs of 4
  // bytes come between it and the table bytes.
  want.resize(92 + 8 + 80 + 4);
  put_le(want, 32, 2, 4);
  put_le(want, 36, 293100, 8);
  put_le(want, 44, 293020, 8);
  put_le(want, 52, 80, 8);
  put_le(want, 60, 470742, 8);
  put_le(want, 68, 0, 8);
  put_le(want, 76, 294913, 8);
  put_le(want, 84, 0x01020304, 4);
  // Done by hand because reseal would write at 76, over the new length.
  put_le(want, 88, slow_crc(want.substr(0, 88)), 4);
  // The piece CRCs come after the header's checksum, so the checksum at the end is the one that
  // covers them.
  put_le(want, 92, 0xA1A2A3A4, 4);
  put_le(want, 96, 0xB1B2B3B4, 4);
  want.replace(100, 80, s.first);
  put_le(want, want.size() - 4, slow_crc(want.substr(0, want.size() - 4)), 4);
  EXPECT_EQ(pool::encode_snapshot(SnapshotKind::journal, s), want);
  Snapshot got;
  std::string why;
  ASSERT_TRUE(pool::decode_snapshot(want, SnapshotKind::journal, got, why))
      << why;
  ASSERT_TRUE(got.change);
  EXPECT_EQ(got.change->new_size, 294913u);
  EXPECT_EQ(got.change->prefix_crc, 0x01020304u);
  EXPECT_EQ(got.change->pieces, c.pieces);
  EXPECT_EQ(got.first, s.first);
  // A backup has no change, and is of version 1 only.
  EXPECT_EQ(pool::encode_snapshot(SnapshotKind::backup, s), "");
  std::string backup = want;
  backup.replace(0, 32,
                 std::string("VARNIKO rookie tables backup\r\n\x1a\0", 32));
  // Both checksums are stale after the new text, yet the reason given is the version: it is judged
  // before them.
  EXPECT_FALSE(pool::decode_snapshot(backup, SnapshotKind::backup, got, why));
  EXPECT_EQ(why, "of unknown format version 2");
  // Pieces that are not the change's count.
  s.change->pieces.pop_back();
  EXPECT_EQ(pool::encode_snapshot(SnapshotKind::journal, s), "");
  // Cut anywhere, it is refused, and the header says as much as the whole.
  for (std::size_t n = 0; n < want.size(); ++n) {
    // Fresh strings for each cut, so that a reason left from the previous one can't make the two
    // agree.
    std::string whole, head;
    EXPECT_FALSE(pool::decode_snapshot(want.substr(0, n), SnapshotKind::journal,
                                       got, whole));
    // Gets at most the 92 bytes of the header, but the true length n, from which it tells a file
    // cut further on.
    pool::check_snapshot_head(want.substr(0, std::min<std::size_t>(n, 92)), n,
                              SnapshotKind::journal, head);
    EXPECT_EQ(head, whole) << n;
  }
}

// A change that shortens SHELL.VOL (a restore) makes its cut last: cut,
// it is done; not yet cut, or cut with a piece of old bytes, it is
// undone; cut elsewhere, it is not the change's.
TEST(ChangeFits, AShorteningChangeIsDoneOnceCut) {
  const std::string now = shell_vol(kShellSize);
  Snapshot s = take(now);
  const Snapshot backup = take(shell_vol(500000) + "");
  std::string first(backup.first), last(backup.last);
  for (auto& c : first) c = static_cast<char>(c ^ 0x55);
  for (auto& c : last) c = static_cast<char>(c ^ 0x55);
  s.change = plan_change(
      s, {{kFirstTable.offset, first}, {kLastTable.offset, last}}, 500000);
  EXPECT_EQ(s.change->new_size, 500000u);
  const std::uint32_t prefix =
      pool::crc32(std::string_view(now).substr(0, 293020));
  s.change->prefix_crc = prefix;
  std::string restored = now;
  restored.replace(kFirstTable.offset, first.size(), first);
  restored.replace(kLastTable.offset, last.size(), last);
  auto fit = [&](const std::string& f, std::string& why) {
    return pool::change_fits(s, f.size(), f, why);
  };
  std::string why;
  EXPECT_EQ(fit(restored.substr(0, 500000), why), pool::Fit::done) << why;
  EXPECT_EQ(fit(restored, why), pool::Fit::undo) << why;
  EXPECT_EQ(fit(now, why), pool::Fit::undo) << why;
  // At the new length, tables that are not all new go back.
  EXPECT_EQ(fit(now.substr(0, 500000), why), pool::Fit::undo);
  EXPECT_EQ(fit(restored.substr(0, 600000), why), pool::Fit::foreign);
  EXPECT_EQ(why,
            "its length, 600000 bytes, is not one its change gives (679342 "
            "before it, 500000 after)");
}

class RoundTrip : public ::testing::TestWithParam<std::uint64_t> {};

// Through the file and back, for both kinds, made whole or in place.
TEST_P(RoundTrip, DecodesToWhatWasEncoded) {
  const std::string shell = shell_vol(GetParam());
  const Snapshot s = take(shell);
  const pool::SnapshotLayout l = pool::snapshot_layout(s.shell_size);
  ASSERT_EQ(l.first_size, s.first.size());
  ASSERT_EQ(l.last_size, s.last.size());
  for (SnapshotKind kind : kBoth) {
    const std::string file = pool::encode_snapshot(kind, s);
    ASSERT_EQ(file.size(), l.file_size);
    ASSERT_LE(file.size(), pool::kMaxSnapshotFile);
    Snapshot got;
    std::string why;
    ASSERT_TRUE(pool::decode_snapshot(file, kind, got, why)) << why;
    EXPECT_EQ(got.shell_size, s.shell_size);
    EXPECT_EQ(got.first, s.first);
    EXPECT_EQ(got.last, s.last);

    // The build's way: the tables read straight into place, then sealed.
    std::string in_place(l.file_size, '\0');
    in_place.replace(l.first_at, l.first_size, s.first);
    in_place.replace(l.last_at, l.last_size, s.last);
    ASSERT_TRUE(pool::seal_snapshot(kind, s.shell_size, in_place));
    EXPECT_TRUE(in_place == file);
  }
  // A journal of version 2, for a build's change, the same way.
  Snapshot j = s;
  const std::string first(kFirstTable.size, 'f'), last(kLastTable.size, 'l');
  j.change =
      plan_change(s, {{kFirstTable.offset, first}, {kLastTable.offset, last}},
                  std::nullopt);
  const pool::SnapshotLayout l2 =
      pool::snapshot_layout(s.shell_size, &*j.change);
  const std::string file = pool::encode_snapshot(SnapshotKind::journal, j);
  ASSERT_EQ(file.size(), l2.file_size);
  ASSERT_LE(file.size(), pool::kMaxSnapshotFile);
  Snapshot got;
  std::string why;
  ASSERT_TRUE(pool::decode_snapshot(file, SnapshotKind::journal, got, why))
      << why;
  ASSERT_TRUE(got.change);
  EXPECT_EQ(got.change->new_size, std::max(s.shell_size, kShellSize));
  EXPECT_EQ(got.change->pieces, j.change->pieces);
  EXPECT_EQ(got.first, s.first);
  EXPECT_EQ(got.last, s.last);
  EXPECT_FALSE(pool::decode_snapshot(file, SnapshotKind::backup, got, why));
}

// The length doubles as the test's name, so no length may be listed twice.
INSTANTIATE_TEST_SUITE_P(
    ShellSizes, RoundTrip,
    ::testing::Values(kShellSize,  // whole
                      300000,      // the first table in part, no last
                      100,         // neither
                      293020,      // ends where the first table starts
                      470730,      // between the tables
                      500000,      // inside the last table
                      kShellSize + 1000),
    [](const auto& info) { return std::to_string(info.param); });

TEST(SnapshotFormat, KindsRefuseEachOther) {
  const Snapshot s = take(shell_vol(300000));
  Snapshot got;
  std::string why;
  EXPECT_FALSE(
      pool::decode_snapshot(pool::encode_snapshot(SnapshotKind::journal, s),
                            SnapshotKind::backup, got, why));
  // The file is intact, so the reason names the kind that was found and not damage.
  EXPECT_EQ(why, "a journal, not a backup");
  EXPECT_FALSE(
      pool::decode_snapshot(pool::encode_snapshot(SnapshotKind::backup, s),
                            SnapshotKind::journal, got, why));
  EXPECT_EQ(why, "a backup, not a journal");
}

TEST(SnapshotFormat, SealingAgainMakesTheOtherKind) {
  const Snapshot s = take(shell_vol(500000));
  std::string file = pool::encode_snapshot(SnapshotKind::backup, s);
  // Sealing writes the text at the start and the checksums over what is there and leaves the table
  // bytes alone. Both kinds of version 1 have the same layout, so the buffer needs no resizing.
  ASSERT_TRUE(pool::seal_snapshot(SnapshotKind::journal, s.shell_size, file));
  EXPECT_TRUE(file == pool::encode_snapshot(SnapshotKind::journal, s));
}

TEST(SnapshotFormat, RefusesBuffersAndTablesOfTheWrongSize) {
  const Snapshot s = take(shell_vol(300000));
  std::string file = pool::encode_snapshot(SnapshotKind::backup, s);
  // One byte too few and one too many, as the size has to match the layout exactly.
  for (std::size_t size : {file.size() - 1, file.size() + 1}) {
    std::string other(size, 'z');
    EXPECT_FALSE(pool::seal_snapshot(SnapshotKind::backup, 300000, other));
    // A refused buffer is left untouched, not half sealed.
    EXPECT_EQ(other, std::string(size, 'z'));
  }
  // A file of 300000 bytes has 6980 bytes of the first table and none of the second, so even a
  // single byte in last is one too many.
  Snapshot longer = s, shorter = s, stray = s;
  longer.first += 'x';
  shorter.first.pop_back();
  stray.last = "x";
  for (const Snapshot& bad : {longer, shorter, stray})
    EXPECT_EQ(pool::encode_snapshot(SnapshotKind::backup, bad), "");
}

// A valid journal of a SHELL.VOL with both tables in part; its last-name
// bytes start at 80 + 177696.
class Refusal : public ::testing::Test {
 protected:
  static constexpr std::size_t kLastAt = 80 + 177696;
  Refusal()
      : s_(take(shell_vol(500000))),
        file_(pool::encode_snapshot(SnapshotKind::journal, s_)) {}

  // Decodes as a journal; s keeps what it held when the file is refused.
  std::string why_refused(const std::string& f) {
    // Filled with marks beforehand, so that a refusal which had already stored part of the file
    // would show.
    Snapshot got;
    got.shell_size = 7;
    got.first = "kept";
    std::string why;
    if (pool::decode_snapshot(f, SnapshotKind::journal, got, why))
      return "accepted";
    EXPECT_EQ(got.shell_size, 7u);
    EXPECT_EQ(got.first, "kept");
    EXPECT_TRUE(got.last.empty());
    return why;
  }

  // Leaves the checksums as they were, so the flip is damage; bit 0 is the lowest.
  std::string flipped(std::size_t at, int bit = 0) const {
    std::string f = file_;
    f[at] = static_cast<char>(f[at] ^ (1 << bit));
    return f;
  }

  // Remakes the checksums, so a refusal can come only from the value itself. It writes 8 bytes and
  // so suits the lengths, offsets and counts, not the version, which has 4.
  std::string with_field(std::size_t at, std::uint64_t v) const {
    std::string f = file_;
    put_le(f, at, v, 8);
    reseal(f);
    return f;
  }

  // Declared before file_, which is encoded from it: members are initialised in the order of their
  // declaration.
  Snapshot s_;
  std::string file_;
};

TEST_F(Refusal, CutAnywhere) {
  // The uncut file must pass first, or the refusals below would prove nothing.
  ASSERT_EQ(why_refused(file_), "accepted");
  EXPECT_EQ(why_refused(""), "empty");
  for (std::size_t n :
       {std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{35},
        std::size_t{36}, std::size_t{79}, std::size_t{80}, std::size_t{1000},
        kLastAt, kLastAt + 1, file_.size() - 4, file_.size() - 1})
    EXPECT_EQ(why_refused(file_.substr(0, n)), "cut short") << n;
}

TEST_F(Refusal, DamageAndForeignFiles) {
  // The versions follow from the flipped bits: 1 with bit 1 set is 3, and 1 with the top bit of
  // the fourth byte set is 2147483649. "VARNIKO" agrees with the expected text as far as it goes
  // and so counts as cut short, while the script differs from its first byte.
  const struct {
    const char* what;
    std::string file;
    std::string why;
  } cases[] = {
      {"magic", flipped(0), "not a VARNIKO journal"},
      {"magic's Ctrl-Z", flipped(31), "not a VARNIKO journal"},
      {"version", flipped(32, 1), "of unknown format version 3"},
      {"version's top byte", flipped(35, 7),
       "of unknown format version 2147483649"},
      {"SHELL.VOL's length", flipped(36, 3), "damaged (checksum)"},
      {"first offset", flipped(44), "damaged (checksum)"},
      {"last count", flipped(68, 5), "damaged (checksum)"},
      {"count's top bit", flipped(59, 7), "damaged (checksum)"},
      {"header checksum", flipped(76), "damaged (checksum)"},
      {"first table's bytes", flipped(80 + 1000, 6), "damaged (checksum)"},
      {"last table's bytes", flipped(kLastAt + 29257, 7), "damaged (checksum)"},
      {"checksum", flipped(file_.size() - 1, 7), "damaged (checksum)"},
      {"trailing byte", file_ + '\0', "longer than its contents"},
      {"another file", "#!/bin/sh\necho hello\n", "not a VARNIKO journal"},
      {"a short text", "VARNIKO", "cut short"},
  };
  for (const auto& c : cases) EXPECT_EQ(why_refused(c.file), c.why) << c.what;
}

// Fields whose checksums are right but whose values do not fit.
TEST_F(Refusal, SizesThatDoNotFitTheLength) {
  const std::string kBad = "inconsistent (sizes do not fit the tables)";
  // Each value is tested against a length of 500000, which calls for counts of 177696 and 29258. A
  // length of 500001 would need 29259, for example. The huge count would wrap around if it were
  // added to an offset.
  const struct {
    const char* what;
    std::size_t at;
    std::uint64_t value;
  } cases[] = {
      {"length one byte more", 36, 500001},
      {"length inside the first table", 36, 300000},
      {"length of a whole file", 36, kShellSize},
      {"first count short", 52, 177695},
      {"last count long", 68, 29259},
      {"last count huge", 68, UINT64_MAX},
      {"first offset", 44, 293021},
      {"last offset", 60, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(why_refused(with_field(c.at, c.value)), kBad) << c.what;
  // Counts that agree with the length do not make up for missing bytes.
  std::string f = with_field(36, kShellSize);
  // Now the length and both counts agree on a whole SHELL.VOL, but only 29258 of the 208600 bytes
  // follow.
  put_le(f, 68, 208600, 8);
  // with_field sealed the file before the second field was changed, so the checksums have to be
  // made once more.
  reseal(f);
  EXPECT_EQ(why_refused(f), "cut short");
}

// CRC-32 catches every single-bit error, and each cut is caught by the
// length: in a small file, every one is refused.
TEST(SnapshotFormat, EveryFlippedBitAndEveryCutOfASmallFileIsRefused) {
  // The file has 164 bytes, few enough to try all 1312 single-bit flips.
  const std::string file =
      pool::encode_snapshot(SnapshotKind::backup, take(shell_vol(293100)));
  Snapshot got;
  std::string why;
  ASSERT_TRUE(pool::decode_snapshot(file, SnapshotKind::backup, got, why));
  for (std::size_t i = 0; i < file.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string f = file;
      f[i] = static_cast<char>(f[i] ^ (1 << bit));
      ASSERT_FALSE(pool::decode_snapshot(f, SnapshotKind::backup, got, why))
          << "bit " << bit << " of byte " << i;
    }
    ASSERT_FALSE(pool::decode_snapshot(file.substr(0, i), SnapshotKind::backup,
                                       got, why))
        << "cut at " << i;
  }
}

// The quick look at a header says what reading the whole file would,
// except for damage past the header, which only the whole file shows.
TEST(SnapshotFormat, HeadCheckAgreesWithTheWholeFile) {
  const std::string file =
      pool::encode_snapshot(SnapshotKind::backup, take(shell_vol(293100)));
  auto verdicts = [](const std::string& f, std::string& whole,
                     std::string& head) {
    Snapshot got;
    // Both start as "accepted" and keep it when the check passes, as the reason is written on a
    // refusal.
    whole = head = "accepted";
    pool::decode_snapshot(f, SnapshotKind::backup, got, whole);
    // Given the first 80 bytes and the length of the whole file, so it can tell a cut or an extra
    // byte it never sees.
    pool::check_snapshot_head(f.substr(0, 80), f.size(), SnapshotKind::backup,
                              head);
  };
  std::string whole, head;
  for (std::size_t i = 0; i <= file.size(); ++i) {
    verdicts(file.substr(0, i), whole, head);
    ASSERT_EQ(head, whole) << "cut at " << i;
    // The last round compares the uncut file and has no byte left to flip.
    if (i == file.size()) break;
    std::string f = file;
    f[i] = static_cast<char>(f[i] ^ 0x10);
    verdicts(f, whole, head);
    // From byte 80 on the flip lies outside what the head check is given, so it still accepts.
    ASSERT_EQ(head, i < 80 ? whole : "accepted") << "byte " << i;
  }
  verdicts(file + "x", whole, head);
  EXPECT_EQ(head, whole);
  std::string why;
  EXPECT_FALSE(pool::check_snapshot_head(file.substr(0, 80), file.size(),
                                         SnapshotKind::journal, why));
  EXPECT_EQ(why, "a backup, not a journal");
}

// A restore's input and its expected plan: old_size is the length when the snapshot was taken and
// now the length at the restore. left_out counts the old table bytes that have no place in the
// present length.
struct PlanCase {
  const char* name;
  std::uint64_t old_size, now;
  std::vector<std::pair<std::uint64_t, std::size_t>> writes;  // offset, size
  std::optional<std::uint64_t> cut_to;
  std::uint64_t left_out;
};

// Lets GoogleTest name the case in its messages instead of dumping the struct's bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanRestore : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanRestore, WritesAndCut) {
  const PlanCase& c = GetParam();
  const Snapshot s = take(shell_vol(c.old_size));
  const pool::RestorePlan plan = pool::plan_restore(s, c.now);
  std::vector<std::pair<std::uint64_t, std::size_t>> got;
  for (const auto& w : plan.writes) {
    got.emplace_back(w.offset, w.bytes.size());
    const std::string& from = w.offset == kFirstTable.offset ? s.first : s.last;
    // Equal pointers, not just equal bytes: the plan copies nothing, so the Snapshot must outlive
    // it.
    EXPECT_EQ(w.bytes.data(), from.data());  // a view of the old bytes
  }
  EXPECT_EQ(got, c.writes);
  EXPECT_EQ(plan.cut_to, c.cut_to);
  EXPECT_EQ(plan.left_out, c.left_out);
}

// A cut is expected where the old length was below kShellSize and the present one is longer. A
// shorter file is not extended: with 470743 bytes now, one of the 29258 last-table bytes fits and
// 29257 are left out; with 295000, 1980 of 6980 fit and 5000 are left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRestore,
    ::testing::Values(PlanCase{"same_length",
                               kShellSize,
                               kShellSize,
                               {{293020, 177696}, {470742, 208600}},
                               std::nullopt,
                               0},
                      PlanCase{"grown_by_a_build",
                               300000,
                               kShellSize,
                               {{293020, 6980}},
                               300000,
                               0},
                      PlanCase{"whole_file_grown_since",
                               kShellSize,
                               kShellSize + 10,
                               {{293020, 177696}, {470742, 208600}},
                               std::nullopt,
                               0},
                      PlanCase{"longer_than_whole_never_cut",
                               kShellSize + 10,
                               kShellSize + 20,
                               {{293020, 177696}, {470742, 208600}},
                               std::nullopt,
                               0},
                      PlanCase{"no_table_bytes", 100, kShellSize, {}, 100, 0},
                      PlanCase{"between_the_tables",
                               470730,
                               kShellSize,
                               {{293020, 177696}},
                               470730,
                               0},
                      PlanCase{"inside_the_last_table",
                               500000,
                               470742 + 1,
                               {{293020, 177696}, {470742, 1}},
                               std::nullopt,
                               29257},
                      PlanCase{"shrunk_since_never_extended",
                               kShellSize,
                               300000,
                               {{293020, 6980}},
                               std::nullopt,
                               177696 - 6980 + 208600},
                      PlanCase{"short_and_shrunk",
                               300000,
                               295000,
                               {{293020, 1980}},
                               std::nullopt,
                               5000}),
    [](const auto& info) { return std::string(info.param.name); });

// Applies a plan to a SHELL.VOL held in memory, checking that it never
// makes it longer.
void put_back(const pool::RestorePlan& plan, std::string& shell) {
  for (const auto& w : plan.writes) {
    // A failed ASSERT leaves this helper only, and the caller goes on to compare what has been
    // written so far.
    ASSERT_LE(w.offset + w.bytes.size(), shell.size());
    shell.replace(w.offset, w.bytes.size(), w.bytes);
  }
  if (plan.cut_to) {
    // A cut has to make the string shorter; resize with a larger value would extend it without a
    // word.
    ASSERT_LT(*plan.cut_to, shell.size());
    shell.resize(*plan.cut_to);
  }
}

// A build extends a short SHELL.VOL and overwrites the tables; a kill can
// stop it after the first. Restoring the snapshot, taken and read back
// through its file, gives the SHELL.VOL from before, byte for byte, and
// restoring again changes nothing.
TEST(Restore, UndoesAWholeOrAStoppedBuild) {
  // The lengths stand at and around each table's edges, so every mix of absent, partial and whole
  // tables is restored.
  for (std::uint64_t old_size :
       {std::uint64_t{100}, std::uint64_t{293020}, std::uint64_t{300000},
        std::uint64_t{470716}, std::uint64_t{470730}, std::uint64_t{500000},
        kShellSize, kShellSize + 5}) {
    const std::string before = shell_vol(old_size);
    Snapshot s;
    std::string why;
    ASSERT_TRUE(pool::decode_snapshot(
        pool::encode_snapshot(SnapshotKind::journal, take(before)),
        SnapshotKind::journal, s, why));
    // The first value, 470716, is a build stopped after the first table; the second is one that
    // finished.
    for (std::uint64_t built_to :
         {kFirstTable.offset + kFirstTable.size, kShellSize}) {
      std::string shell = before;
      // Extends but never shortens, as an old file of 500000 bytes is already longer than 470716.
      // The string then reaches at least to built_to, which keeps the memset calls inside it.
      if (shell.size() < built_to) shell.resize(built_to, '\0');
      std::memset(&shell[kFirstTable.offset], 'x', kFirstTable.size);
      if (built_to == kShellSize)
        std::memset(&shell[kLastTable.offset], 'y', kLastTable.size);
      pool::RestorePlan plan = pool::plan_restore(s, shell.size());
      // The built file is never shorter than the old one, so every old table byte has its place.
      EXPECT_EQ(plan.left_out, 0u);
      put_back(plan, shell);
      ASSERT_TRUE(shell == before) << old_size << " built to " << built_to;
      // Planned anew from the restored length, since the first plan's cut no longer applies.
      put_back(pool::plan_restore(s, shell.size()), shell);
      ASSERT_TRUE(shell == before) << old_size << " restored twice";
    }
  }
}

// A put-back writes only from the first old byte that differs from what
// is there now to the last.
TEST(ChangedPart, FromTheFirstDifferenceToTheLast) {
  // The write starts at 1000 and not at 0, so an index into the string can't pass for an offset in
  // the file.
  const std::string old = "abcdefgh";
  // The part is one unbroken run: against "abXXeXgh" it is "cdef", with the e that already
  // matches. Bytes missing from the file count as different. When all match, the part is empty and
  // its offset is the end, 1000 + 8.
  const struct {
    const char* what;
    std::string now;
    std::uint64_t offset;
    const char* bytes;
  } cases[] = {
      {"all the same", "abcdefgh", 1008, ""},
      {"one byte", "abcXefgh", 1003, "d"},
      {"first and last", "XbcdefgX", 1000, "abcdefgh"},
      {"a middle run", "abXXeXgh", 1002, "cdef"},
      {"the end missing", "abcde", 1005, "fgh"},
      {"the end missing, a byte before", "abXde", 1002, "cdefgh"},
      {"nothing there", "", 1000, "abcdefgh"},
  };
  for (const auto& c : cases) {
    const pool::RestoreWrite part = pool::changed_part({1000, old}, c.now);
    EXPECT_EQ(part.bytes, c.bytes) << c.what;
    EXPECT_EQ(part.offset, c.offset) << c.what;
    // An empty part has no byte to point at, so its pointer is not compared.
    if (!part.bytes.empty()) {
      EXPECT_EQ(part.bytes.data(), old.data() + (part.offset - 1000))
          << c.what << ": a view of the old bytes";
    }
  }
}

}  // namespace
