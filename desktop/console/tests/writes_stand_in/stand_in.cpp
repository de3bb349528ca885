// Not built: what the scan of cmake/scan-console-writes.cmake must find, one
// finding per line below that writes (nine). Comments, names that only
// contain the words, and the console layer's own calls are not findings.
#include <cstdio>
#include <iostream>

#include <QTextStream>

#include "standardstreams.h"

// printf("a comment is not code\n"); std::cout << "nor is this";
/* fprintf(stderr, "a block comment");
   puts("nor this"); */
void StandIn(int value) {
  printf("%d\n", value);
  std::printf("%d\n", value);
  std::puts("puts");
  std::fprintf(stderr, "fprintf\n");
  std::fputs("fputs\n", stdout);
  std::cout << value;
  std::cerr << value;
  QTextStream(stdout) << value;
  ::write(2, "x", 1);
  const int stdout_lines = value;  // a name that contains the word
  snprintf(nullptr, 0, "%d", stdout_lines);
  desktop::WriteText(desktop::StandardOutput(), QStringLiteral("the layer"));
}
