#!/usr/bin/env bash
# The documentation (choice ?) through the real program: the menu, the six
# pages with their titles, line counts and widths, and the pauses.
. "$(dirname "$0")/lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)

HELPMENU="$BANNER"$'\n\n1) What Does The Program Do?\n2) How Is The Program Used?\n3) When Should I Build A New Name File?\n4) How Can I Undo The Changes?\n5) How Can I Add Names I Would Like To See?\n6) How Can I Delete Names I Do Not Like?\nX) Return To Main Menu\n\nSelection---===>>>'
PAUSE=$'\t\t---===>>> Hit Any Key To Continue <<<===---\n'

new_game
# Ignored keys at the documentation menu, then each page and a key for its
# pause, then X back to the main menu and X to end.
run_keys '?0789aB\0331 2 3 4 5 6 xX'
expect_rc 0 "help"

# The text must be: main menu, then for each page the documentation menu,
# the key, the banner, the page and the pause; then the two menus again.
HELPMENU="$HELPMENU" MENU="$MENU" BANNER="$BANNER" PAUSE="$PAUSE" perl -0777 -e '
  my $out = <STDIN>;
  my ($menu, $help, $banner, $pause) = @ENV{qw(MENU HELPMENU BANNER PAUSE)};
  my @fail;
  $out =~ s/^\Q$menu\E\?// or push @fail, "main menu and ? echo";
  my %title = (1 => "What Does The Program Do?", 2 => "How Is The Program Used?",
    4 => "How Can I Undo The Changes?", 5 => "How Can I Add Names I Would Like To See?",
    6 => "How Can I Delete Names I Do Not Like?");
  my %lines = (1 => 4, 2 => 11, 3 => 7, 4 => 3, 5 => 10, 6 => 1);
  for my $k (1 .. 6) {
    unless ($out =~ s/^\Q$help\E$k\Q$banner\E(.*?)\Q$pause\E//s) {
      push @fail, "page $k framing"; last;
    }
    my $page = $1;
    if ($title{$k}) {
      $page =~ s/^\n\n\Q$title{$k}\E\n\n// or push @fail, "page $k title";
    } else {
      $page =~ s/^\n\n// or push @fail, "page 3 must open with a blank line";
      $page =~ /^[A-Z]/ or push @fail, "page 3 has a heading";
    }
    $page =~ /[^\n]\n\n\z/ or push @fail, "page $k must end with one blank line";
    my @body = split /\n/, $page;
    scalar(@body) == $lines{$k} or push @fail, "page $k has " . scalar(@body) . " body lines, wants $lines{$k}";
    for (@body) {
      my $x = $_;
      1 while $x =~ s/\t/" " x (8 - $-[0] % 8)/e;
      length($x) <= 79 or push @fail, "page $k line too wide: $_";
      /^$/ and push @fail, "page $k has an empty body line";
    }
  }
  $out eq "${help}x$menu" . "X\n" or push @fail, "return to the main menu: " . substr($out, 0, 60);
  print join("\n", @fail), "\n" if @fail;
  exit(@fail ? 1 : 0);
' < "$work/out" || fail "documentation output"

# Facts each page must carry.
for fact in 14808 14900 3839 57480 'once every 3 seasons' 'about 4 times' 1990 \
            'CD-ROM' 65500 '20 to 30' 'any text editor' 'rookie draft' \
            'https://varniko.example.org/'; do
  expect_out_has "$fact" "documentation fact"
done

# --version and --help: LF text on every system, status 0.
version=$(sed -n 's/^project(varniko VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
"$VARNIKO" --version > "$work/out" 2> "$work/err"
status=$?
[ $status = 0 ] || fail "--version: status $status"
printf 'varniko %s\n' "$version" | cmp -s - "$work/out" || fail "--version: $(od -c "$work/out" | head -2)"
"$VARNIKO" --help > "$work/out" 2> "$work/err"
[ $? = 0 ] || fail "--help: status not 0"
[ "$(head -1 "$work/out")" = "Usage: varniko [--help | --version | --restore | --show first|last | --check |" ] || fail "--help: $(head -1 "$work/out")"
grep -q $'\r' "$work/out" && fail "--help: CR in the text"
[ -s "$work/err" ] && fail "--help wrote to standard error"
cp "$work/out" "$work/help"
# On Windows /? asks for the same; elsewhere it is an argument like any.
"$VARNIKO" '/?' > "$work/out" 2> "$work/err"
status=$?
if [ -n "${VARNIKO_WINE:-}" ]; then
  [ $status = 0 ] && cmp -s "$work/out" "$work/help" || fail "/?: status $status, not the usage"
else
  [ $status = 2 ] && grep -qF "varniko: unexpected argument: /?" "$work/err" || fail "/? on POSIX: status $status"
fi
# Run in the folder the startup lists are in, it does not ask to copy them
# into it (as in the Windows zip, unpacked into the game's folder).
if native_only "the program copied beside its startup lists"; then
  mkdir -p "$work/inst/games" "$work/inst/share/varniko"
  cp "$VARNIKO" "$work/inst/games/varniko"
  cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" "$work/inst/share/varniko/"
  ( cd "$work/inst/share/varniko" && "$work/inst/games/varniko" --help ) > "$work/out" 2>&1
  grep -qF "Startup lists to copy" "$work/out" &&
    fail "--help in the startup lists' folder asks to copy them into it"
  expect_out_has "The startup lists NAMESF.NEW and NAMESL.NEW are in this folder." "--help in their folder"
  ( cd "$work" && "$work/inst/games/varniko" --help ) > "$work/out" 2>&1
  expect_out_has "Startup lists to copy into the game's folder: $work/inst/share/varniko" "--help elsewhere"
fi

# End of input at a pause and at the documentation menu ends cleanly.
run_keys '?1'
expect_rc 0 "end of input in the documentation"

finish
