// buzzmote: the flies on this X11 desktop.
#include "backends/x11/x11.h"
#include "core/Buzzmote/buzzmote.h"

int main(int argc, char** argv) {
  auto desktop = buzzmote::x11::OpenDesktop(argc, argv);
  if (!desktop) return 1;
  return buzzmote::RunBuzzmote(*desktop);
}
