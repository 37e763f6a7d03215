// selection_owned NAME: waits up to ten seconds for the X selection NAME to
// have an owner (a tray, a compositing manager); exit status 0 once it has.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  auto* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(argv[1]), argv[1]), nullptr);
  const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  int status = 1;
  for (int tries = 0; tries < 200 && status; ++tries) {
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (owner && owner->owner) status = 0;
    std::free(owner);
    const timespec pause{0, 50'000'000};
    if (status) nanosleep(&pause, nullptr);
  }
  xcb_disconnect(c);
  return status;
}
