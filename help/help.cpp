/*
 * Runs the documentation screens: a menu, then the page picked from it, over and over until the
 * user leaves. The menu and the pages are constant texts, tied together only by position: a page's
 * index in kPages is its menu digit less one. show() puts either kind on the screen, and help()
 * also hands the console calls a callback that draws the current screen again.
 */
#include "help/help.h"

#include <cstdio>

#include "console/input.h"
#include "console/screen.h"

namespace help {

namespace {

// Ends right after the arrow, with no line feed, so that the choice is typed on the prompt's own
// line.
const char kHelpMenu[] = R"(

1) What Does The Program Do?
2) How Is The Program Used?
3) When Should I Build A New Name File?
4) How Can I Undo The Changes?
5) How Can I Add Names I Would Like To See?
6) How Can I Delete Names I Do Not Like?
X) Return To Main Menu

Selection---===>>>)";

// The pages, by their key in the menu.
const char* const kPages[] = {
    R"(

What Does The Program Do?

VARNIKO changes the base pool of rookie names that BBPRO draws upon
whenever it generates new players. Instead of the same few names over
and over again (how many rookies named John Smith can one league take?)
your new players get a far greater diversity of unique and interesting names.

)",
    R"(

How Is The Program Used?

VARNIKO picks 14808 first names from the NAMESF.NEW file and 14900 last
names from the NAMESL.NEW file. If NAMESF.NEW and NAMESL.NEW hold fewer
names than these quantities, duplicates will occur. The startup data,
published at https://varniko.example.org/, begins with 3839 unique first
names and 57480 unique last names, so a common first name such as David
may come up about 4 times every year, while a given last name such as
Walker should come up only about once every 3 seasons. If you make your
own source files and put only your own name in NAMESL.NEW, every new
player will carry your last name. Names can be added to or deleted from
the source files at any time to shape the pool. The startup data comes
from the most frequently occurring names of the 1990 U.S. Census.

)",
    R"(

Build a new rookie name file any time before BBPRO generates new
players, in particular before the rookie draft and before you create a
new association with all new players. If you build it on draft day, it
is too late: the players already exist, and the new names will only
take effect at the next rookie draft.
Any time before the draft is fine, so now is a good time to build a new
name file.

)",
    R"(

How Can I Undo The Changes?

If you do not like the names VARNIKO provides, replace the SHELL.VOL
file in your BBPRO directory with the copy on the game's CD-ROM. That
brings back the names the game came with.

)",
    R"(

How Can I Add Names I Would Like To See?

Add names with the F and L choices of the main menu, or type them into
NAMESF.NEW or NAMESL.NEW with any text editor; the names need not be in
any particular order. The startup files list each name once and
alphabetically, so that they are easy to keep track of.
Listing a name 20 to 30 more times makes it that much more likely to be
used; listing it once leaves it to chance.
A maximum of 65500 names will be used by VARNIKO, but any quantity may
be entered into the data files.
Names typed at the F and L choices may be up to 11 characters long; the
first letter is made a capital for you.

)",
    R"(

How Can I Delete Names I Do Not Like?

To delete a name, remove it with any text editor and save the file.

)",
};

// The banner, then text.
void show(const char* text) {
  console::header();
  // Unlike puts, fputs adds no line feed, which keeps the prompt line open; unlike printf, it
  // would print a percent sign in a page as it stands.
  std::fputs(text, stdout);
}

}  // namespace

void help() {
  const auto draw_menu = [] { show(kHelpMenu); };
  for (;;) {
    draw_menu();
    const int c = console::read_choice("123456Xx", draw_menu);
    // Also the bounds check for kPages: only '1' to '6' get past it, giving indexes 0 to 5. A
    // seventh page needs this limit, the accepted keys above and the menu text changed together.
    if (c < '1' || c > '6') return;  // X, x, or the end of input
    // For example, '3' - '1' is 2, the third text, on when to build a name file.
    const char* page = kPages[c - '1'];
    show(page);
    // The pointer is captured by value and leads to static text, so the callback doesn't depend on
    // this pass's local variable.
    console::slamme([page] { show(page); });
  }
}

}  // namespace help
