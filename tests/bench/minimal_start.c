/* The start and exit of a C program printing one line, beside which
 * varniko --version is measured. Built for benchmarks. */
#include <stdio.h>

int main(void) {
  puts("varniko 1.0.0");
  return 0;
}
