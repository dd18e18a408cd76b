#!/usr/bin/env python3
"""Writes names/cp437_tables.inc, the tables of names/cp437.cpp.

Usage: scripts/cp437-tables.py [OUTPUT]   (standard output without one)
       scripts/cp437-tables.py --check FILE
--check compares FILE with a fresh make: status 0 when equal, 1 when not,
77 (skipped) when FILE was made from another Unicode version.

The tables: the upper half of code page 437 as Unicode; every character
that 437 has or stands in for, with its byte; the canonical compositions
of a base and a mark into one character for Latin and Greek; and the
ranges of combining marks. Standard library only (unicodedata).
"""
import itertools
import sys
import unicodedata

# Code page 437, bytes 0x80..0xFF.
UPPER = [
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  # 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  # 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  # A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  # B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  # C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  # D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  # E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  # F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
]

# Where names are written: Latin and Greek.
RANGES = [(0x0000, 0x024F), (0x1E00, 0x1EFF), (0x0370, 0x03FF),
          (0x1F00, 0x1FFF)]

# Stand-ins that decomposition does not give: letters without one, and
# letters with a nearer 437 letter than their base (the Hungarian double
# acute is shown as the umlaut); apostrophes and hyphens of names.
OVERRIDES = {
    0x0141: 'L', 0x0142: 'l',  # Ł ł
    0x0110: 'D', 0x0111: 'd',  # Đ đ
    0x00D0: 'D', 0x00F0: 'd',  # Ð ð
    0x00D8: 'O', 0x00F8: 'o',  # Ø ø
    0x0126: 'H', 0x0127: 'h',  # Ħ ħ
    0x0166: 'T', 0x0167: 't',  # Ŧ ŧ
    0x0131: 'i',               # ı
    0x013F: 'L', 0x0140: 'l',  # Ŀ ŀ
    0x0150: '\u00d6', 0x0151: '\u00f6',  # Ő ő
    0x0170: '\u00dc', 0x0171: '\u00fc',  # Ű ű
    0x2018: "'", 0x2019: "'", 0x02BC: "'",
    0x2010: '-', 0x2011: '-',
}

BYTE = {cp: 0x80 + i for i, cp in enumerate(UPPER)}
BYTE.update({cp: cp for cp in range(0x80)})


def in_ranges(cp):
    return any(lo <= cp <= hi for lo, hi in RANGES)


def is_mark(ch):
    return unicodedata.category(ch).startswith('M')


def from_base(base, marks):
    """The nearest 437 character to base with marks: the forms with fewer
    marks, most marks and earliest marks first, then the base itself."""
    for k in range(len(marks) - 1, 0, -1):
        for kept in itertools.combinations(marks, k):
            form = unicodedata.normalize('NFC', base + ''.join(kept))
            if len(form) == 1 and ord(form) in BYTE:
                return ord(form)
    return reduce(ord(base))


def reduce(cp):
    """The 437 code point that shows cp, or None."""
    if cp in BYTE:
        return cp
    if cp in OVERRIDES:
        return ord(OVERRIDES[cp])
    ch = chr(cp)
    nfd = unicodedata.normalize('NFD', ch)
    if nfd != ch:
        if len(nfd) == 1:
            return reduce(ord(nfd))
        return from_base(nfd[0], nfd[1:])
    nfkd = unicodedata.normalize('NFKD', ch)
    if (nfkd != ch and unicodedata.category(nfkd[0])[0] in 'LN' and
            all(is_mark(m) for m in nfkd[1:])):
        return from_base(nfkd[0], nfkd[1:])
    return None


def main():
    assert len(UPPER) == 128
    assert bytes(range(0x80, 0x100)).decode('cp437') == ''.join(
        map(chr, UPPER)), 'UPPER is not code page 437'

    to_byte = {cp: (b, False) for cp, b in BYTE.items() if cp >= 0x80}
    for lo, hi in RANGES:
        for cp in range(lo, hi + 1):
            if cp in BYTE:
                continue
            r = reduce(cp)
            if r is not None:
                to_byte[cp] = (BYTE[r], True)
    for cp in OVERRIDES:
        to_byte[cp] = (BYTE[reduce(cp)], True)

    pairs = []
    for lo, hi in RANGES:
        for cp in range(lo, hi + 1):
            d = unicodedata.decomposition(chr(cp)).split()
            if len(d) != 2 or d[0].startswith('<'):
                continue
            base, mark = (int(x, 16) for x in d)
            if unicodedata.normalize('NFC', chr(base) + chr(mark)) == chr(cp):
                pairs.append((base, mark, cp))
    pairs.sort()

    marks = []
    for cp in range(0x110000):
        if is_mark(chr(cp)):
            if marks and marks[-1][1] == cp - 1:
                marks[-1][1] = cp
            else:
                marks.append([cp, cp])

    out = []
    w = out.append
    w('// GENERATED by scripts/cp437-tables.py (Unicode %s); do not edit.\n'
      % unicodedata.unidata_version)
    w('// Included by names/cp437.cpp.\n\n')
    w('// Code page 437, bytes 0x80..0xFF.\n')
    w('constexpr char32_t kUpper[128] = {\n')
    for i in range(0, 128, 8):
        w('    ' + ', '.join('0x%04X' % c for c in UPPER[i:i + 8]) +
          ',  // %02X\n' % (0x80 + i))
    w('};\n\n')
    w('// Every character above U+007F that 437 shows, by code point: its\n'
      '// byte, and whether it stands in for a character 437 lacks.\n')
    w('constexpr ToByte kToByte[] = {\n')
    for cp in sorted(to_byte):
        b, reduced = to_byte[cp]
        w('    {0x%04X, 0x%02X, %s},  // %s\n' %
          (cp, b, 'true' if reduced else 'false',
           unicodedata.name(chr(cp), 'U+%04X' % cp)))
    w('};\n\n')
    w('// Canonical compositions (Latin, Greek): base and mark, sorted.\n')
    w('constexpr Pair kPairs[] = {\n')
    for base, mark, cp in pairs:
        w('    {0x%04X, 0x%04X, 0x%04X},\n' % (base, mark, cp))
    w('};\n\n')
    w('// Combining marks (general category M), first and last, sorted.\n')
    w('constexpr Range kMarks[] = {\n')
    for lo, hi in marks:
        w('    {0x%04X, 0x%04X},\n' % (lo, hi))
    w('};\n')

    text = ''.join(out)
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2], encoding='ascii') as f:
            old = f.read()
        if old.partition('\n')[0] != text.partition('\n')[0]:
            print('%s: made from another Unicode version than %s' %
                  (sys.argv[2], unicodedata.unidata_version))
            sys.exit(77)
        if old != text:
            print('%s: differs from what scripts/cp437-tables.py makes'
                  % sys.argv[2])
            sys.exit(1)
        return
    if len(sys.argv) > 1:
        with open(sys.argv[1], 'w', encoding='ascii') as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == '__main__':
    main()
