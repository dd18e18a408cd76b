// VARNIKO: rebuilds the rookie name tables of the game's SHELL.VOL from the
// name lists NAMESF.NEW and NAMESL.NEW, and adds names to those lists.
// Takes no arguments; works in the current directory.
#include "console/menu.h"
#include "console/terminal.h"

int main() {
  console::terminal_init();
  return console::main_loop();
}
