// buzzmote: the flies on this Linux desktop.
#include <variant>

#include "backends/x11/x11.h"
#include "core/Buzzmote/buzzmote.h"

int main(int argc, char** argv) {
  // Answered before any display is opened: --help works over ssh, and a
  // refused word starts nothing.
  const auto answered = buzzmote::AnswerCommandLine(*buzzmote::x11::OpenConsole(argc, argv));
  if (const int* ended = std::get_if<int>(&answered)) return *ended;
  const bool verbose = std::get<buzzmote::main::LaunchCommand>(answered).verbose;
  auto desktop = buzzmote::x11::OpenDesktop(argc, argv, verbose);
  if (!desktop) return 1;
  return buzzmote::RunBuzzmote(*desktop);
}
