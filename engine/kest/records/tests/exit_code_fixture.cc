// A program for the Execute Program tests: exits with its first argument
// (77 without one) and, given a second, writes its argument count there.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc > 2) {
    FILE* f = fopen(argv[2], "w");
    if (f) {
      fprintf(f, "%d", argc);
      fclose(f);
    }
  }
  return argc > 1 ? atoi(argv[1]) : 77;
}
