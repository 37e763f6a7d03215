#include "backends/x11/message.h"

#include <cstdlib>
#include <cstring>

namespace buzzmote::x11 {

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

namespace {

xcb_window_t ReadWindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  auto* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t value = 0;
  if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
      xcb_get_property_value_length(reply) == 4)
    std::memcpy(&value, xcb_get_property_value(reply), 4);
  std::free(reply);
  return value;
}

}  // namespace

void PublishMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  const xcb_atom_t property = InternAtom(c, kMainWindowAtom);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_WINDOW, 32, 1, &window);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_WINDOW, 32, 1, &window);
  xcb_flush(c);
}

void WithdrawMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  const xcb_atom_t property = InternAtom(c, kMainWindowAtom);
  if (ReadWindowProperty(c, root, property) == window) xcb_delete_property(c, root, property);
  xcb_flush(c);
}

xcb_window_t FindMainWindow(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t property = InternAtom(c, kMainWindowAtom);
  const xcb_window_t candidate = ReadWindowProperty(c, root, property);
  if (!candidate) return 0;
  // A window that does not name itself is not ours (or is gone).
  return ReadWindowProperty(c, candidate, property) == candidate ? candidate : 0;
}

bool SendWindowMessage(xcb_connection_t* c, xcb_window_t window, std::uint32_t message) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = InternAtom(c, kMessageAtom);
  event.data.data32[0] = message;
  xcb_void_cookie_t cookie = xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                    reinterpret_cast<const char*>(&event));
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  const bool sent = error == nullptr;
  std::free(error);
  return sent;
}

}  // namespace buzzmote::x11
