#!/usr/bin/env bash
# Writes a names list of N lines that looks like a real one, for the
# benchmarks: the names of BASE (a startup list, one name a line), then,
# as far as N needs, double names of two of them joined by a hyphen
# (Smith-Lindgren), none longer than WIDTH characters (the list's record,
# so that no line is cut); every line once, in byte order, ended by CR LF.
# Below BASE's size it takes N names of BASE spread evenly through it.
# The same arguments always give the same bytes.
#   make_list.sh BASE WIDTH N > LIST
# The double names start with every name of BASE in turn, each with
# partners that step through BASE by a stride prime to its size, so that
# the list's first letters (and its prefixes) are spread as BASE's are.
set -euo pipefail
[ $# -eq 3 ] || {
  echo "usage: make_list.sh BASE WIDTH N" >&2
  exit 2
}
base=$1 width=$2 lines=$3
tr -d '\r' < "$base" | awk -v w="$width" 'length($0) > 0 && length($0) <= w' |
  LC_ALL=C sort -u |
  awk -v w="$width" -v n="$lines" '
    function gcd(a, b) { while (b) { t = a % b; a = b; b = t } return a }
    { name[nb++] = $0 }
    END {
      if (n <= nb) {
        for (i = 0; i < n; ++i) print name[int(i * nb / n)]
        exit 0
      }
      for (i = 0; i < nb; ++i) print name[i]
      stride = 7919
      while (gcd(stride, nb) != 1) stride += 2
      need = n - nb
      for (k = 0; need > 0; ++k) {
        i = k % nb
        d = int(k / nb)
        if (d >= nb) {
          print "make_list.sh: not enough double names of at most " w \
                " characters for " n " lines" > "/dev/stderr"
          exit 1
        }
        j = (i * 131 + d * stride) % nb
        if (i != j && length(name[i]) + 1 + length(name[j]) <= w) {
          print name[i] "-" name[j]
          --need
        }
      }
    }' |
  LC_ALL=C sort --parallel=4 -S 256M |
  awk -v n="$lines" '
    NR > 1 && $0 == last { print "make_list.sh: " $0 " twice" > "/dev/stderr"; exit 1 }
    { last = $0; printf "%s\r\n", $0 }
    END { if (NR != n) { print "make_list.sh: " NR " lines, not " n > "/dev/stderr"; exit 1 } }'
