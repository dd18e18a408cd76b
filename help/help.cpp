#include "help/help.h"

#include <cstdio>

#include "console/input.h"
#include "console/screen.h"

namespace help {

namespace {

void draw_helpmenu() {
  console::header();
  std::printf("%s%s%s%s%s%s%s%s", "\n\n1) What Does The Program Do?",
              "\n2) How Is The Program Used?",
              "\n3) When Should I Build A New Name File?",
              "\n4) How Can I Undo The Changes?",
              "\n5) How Can I Add Names I Would Like To See?",
              "\n6) How Can I Delete Names I Do Not Like?",
              "\nX) Return To Main Menu", "\n\nSelection---===>>>");
}

int helpmenu() {
  draw_helpmenu();
  return console::read_choice("123456Xx", draw_helpmenu);
}

void what() {
  console::header();
  std::printf(
      "%s%s%s%s%s", "\n\nWhat Does The Program Do?\n\n",
      "VARNIKO changes the base pool of rookie names that BBPRO draws upon\n",
      "whenever it generates new players. Instead of the same few names over\n",
      "and over again (how many rookies named John Smith can one league "
      "take?)\n",
      "your new players get a far greater diversity of unique and interesting "
      "names.\n\n");
}

void how() {
  console::header();
  std::printf(
      "%s%s%s%s%s%s%s%s%s%s%s%s", "\n\nHow Is The Program Used?\n\n",
      "VARNIKO picks 14808 first names from the NAMESF.NEW file and 14900 "
      "last\n",
      "names from the NAMESL.NEW file. If NAMESF.NEW and NAMESL.NEW hold "
      "fewer\n",
      "names than these quantities, duplicates will occur. The startup data,\n",
      "published at https://varniko.example.org/, begins with 3839 unique "
      "first\n",
      "names and 57480 unique last names, so a common first name such as "
      "David\n",
      "may come up about 4 times every year, while a given last name such as\n",
      "Walker should come up only about once every 3 seasons. If you make "
      "your\n",
      "own source files and put only your own name in NAMESL.NEW, every new\n",
      "player will carry your last name. Names can be added to or deleted "
      "from\n",
      "the source files at any time to shape the pool. The startup data "
      "comes\n",
      "from the most frequently occurring names of the 1990 U.S. Census.\n\n");
}

void when() {
  console::header();
  std::printf(
      "%s%s%s%s%s%s%s",
      "\n\nBuild a new rookie name file any time before BBPRO generates new\n",
      "players, in particular before the rookie draft and before you create "
      "a\n",
      "new association with all new players. If you build it on draft day, "
      "it\n",
      "is too late: the players already exist, and the new names will only\n",
      "take effect at the next rookie draft.\n",
      "Any time before the draft is fine, so now is a good time to build a "
      "new\n",
      "name file.\n\n");
}

void undo() {
  console::header();
  std::printf(
      "%s%s%s%s", "\n\nHow Can I Undo The Changes?\n\n",
      "If you do not like the names VARNIKO provides, replace the SHELL.VOL\n",
      "file in your BBPRO directory with the copy on the game's CD-ROM. That\n",
      "brings back the names the game came with.\n\n");
}

void addinfo() {
  console::header();
  std::printf(
      "%s%s%s%s%s%s%s%s%s%s%s",
      "\n\nHow Can I Add Names I Would Like To See?\n\n",
      "Add names with the F and L choices of the main menu, or type them "
      "into\n",
      "NAMESF.NEW or NAMESL.NEW with any text editor; the names need not be "
      "in\n",
      "any particular order. The startup files list each name once and\n",
      "alphabetically, so that they are easy to keep track of.\n",
      "Listing a name 20 to 30 more times makes it that much more likely to "
      "be\n",
      "used; listing it once leaves it to chance.\n",
      "A maximum of 65500 names will be used by VARNIKO, but any quantity "
      "may\n",
      "be entered into the data files.\n",
      "Names typed at the F and L choices may be up to 11 characters long; "
      "the\n",
      "first letter is made a capital for you.\n\n");
}

void deleteinfo() {
  console::header();
  std::printf("%s%s", "\n\nHow Can I Delete Names I Do Not Like?\n\n",
              "To delete a name, remove it with any text editor and save the "
              "file.\n\n");
}

}  // namespace

void help() {
  // The pages, by their key in the menu.
  static void (*const kPages[])() = {what, how,     when,
                                     undo, addinfo, deleteinfo};
  // X, x, or the end of input leaves.
  for (int c; (c = helpmenu()) >= '1' && c <= '6';) {
    void (*const page)() = kPages[c - '1'];
    page();
    console::slamme(page);
  }
}

}  // namespace help
