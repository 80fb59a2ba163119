/* The reference of startup_bench: the least a C program costs to start. */
#include <stdio.h>

int main(void) {
  puts("hello, world");
  return 0;
}
