// buzzmote.exe: the flies on the Windows desktop.
#include "backends/win32/system.h"

#include "backends/win32/win32.h"
#include "core/Buzzmote/buzzmote.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  auto desktop = buzzmote::win32::StartDesktop();
  return buzzmote::RunBuzzmote(*desktop);
}
