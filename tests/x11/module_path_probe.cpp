// Prints the program path that the desktop reports for this process, once
// told to on standard input, so a test can first move the file under it.
#include <cstdio>

#include "backends/x11/process.h"

int main() {
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 1;
  std::printf("%s\n", buzzmote::x11::ModuleFileName().c_str());
  return 0;
}
