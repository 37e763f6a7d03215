/*
 * Carries messages between copies over the X server. PublishMainWindow puts a window's id on that
 * window and on the root, FindMainWindows reads it back from the root and from a search of the
 * root's children and grandchildren, and WithdrawMainWindow hands the root's entry to another copy
 * or clears it. For one copy per display, a start calls ClaimSession. When another copy owns the
 * selection, AskSession sends that owner a request on a connection of its own and waits for an
 * answer or for the owner's window to go. The running copy checks the event with
 * ReadSessionRequest and replies with AnswerSessionRequest.
 */
#include "backends/x11/message.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace buzzmote::x11 {

// With only_if_exists 0 the server makes the atom when it has none, so the result is XCB_ATOM_NONE
// only when the reply fails.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

namespace {

// Asks for one 32-bit item of type WINDOW and returns the cookie without waiting, so a caller can
// send many requests before it reads any reply.
xcb_get_property_cookie_t AskWindowProperty(xcb_connection_t* c, xcb_window_t window,
                                            xcb_atom_t property) {
  return xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
}

// Yields 0 unless the reply holds exactly one 32-bit WINDOW value (4 bytes); a missing property or
// a window that is gone gives 0 too.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto* reply = xcb_get_property_reply(c, cookie, nullptr);
  xcb_window_t value = 0;
  if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
      xcb_get_property_value_length(reply) == 4)
    std::memcpy(&value, xcb_get_property_value(reply), 4);
  std::free(reply);
  return value;
}

xcb_window_t ReadWindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  return WindowProperty(c, AskWindowProperty(c, window, property));
}

// Whether each window names itself: the main form of a running program.
std::vector<xcb_window_t> SelfNamed(xcb_connection_t* c, const std::vector<xcb_window_t>& windows,
                                    xcb_atom_t property) {
  // Every request goes out before any reply is read, so n windows cost one round trip, not n.
  std::vector<xcb_get_property_cookie_t> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t w : windows)
    cookies.push_back(AskWindowProperty(c, w, property));
  std::vector<xcb_window_t> named;
  // A window with no such property reads as 0, which never equals a real window id, so it is left
  // out; the result keeps the input order.
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (WindowProperty(c, cookies[i]) == windows[i]) named.push_back(windows[i]);
  return named;
}

// The children of each window, in one round of requests.
std::vector<xcb_window_t> ChildrenOf(xcb_connection_t* c,
                                     const std::vector<xcb_window_t>& parents) {
  // Same pattern as SelfNamed: every query goes out before any reply is read.
  std::vector<xcb_query_tree_cookie_t> cookies;
  cookies.reserve(parents.size());
  for (xcb_window_t w : parents)
    cookies.push_back(xcb_query_tree(c, w));
  std::vector<xcb_window_t> children;
  for (auto cookie : cookies) {
    auto* reply = xcb_query_tree_reply(c, cookie, nullptr);
    // A parent destroyed since it was listed gives no reply and adds no children.
    if (!reply) continue;
    const xcb_window_t* kids = xcb_query_tree_children(reply);
    children.insert(children.end(), kids, kids + xcb_query_tree_children_length(reply));
    std::free(reply);
  }
  return children;
}

// Hidden, the window is a child of the root; shown under a reparenting
// window manager, a child of its frame.
std::vector<xcb_window_t> SearchMainWindows(xcb_connection_t* c, xcb_window_t root,
                                            xcb_atom_t property) {
  // Searches two levels only: the root's children, then their children (the frames' clients).
  // Top-level windows come first in the result.
  const std::vector<xcb_window_t> tops = ChildrenOf(c, {root});
  std::vector<xcb_window_t> found = SelfNamed(c, tops, property);
  for (xcb_window_t w : SelfNamed(c, ChildrenOf(c, tops), property))
    found.push_back(w);
  return found;
}

}  // namespace

// The server handles one connection's requests in order, so a client that finds the root's
// property also finds the window naming itself. The flush sends both changes now, without waiting
// for the caller's next flush.
void PublishMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  const xcb_atom_t property = InternAtom(c, kMainWindowAtom);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_WINDOW, 32, 1, &window);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_WINDOW, 32, 1, &window);
  xcb_flush(c);
}

void WithdrawMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  const xcb_atom_t property = InternAtom(c, kMainWindowAtom);
  // When the root names some other window, it is left as it is.
  if (ReadWindowProperty(c, root, property) == window) {
    // Another program still running must stay where other clients look first.
    xcb_window_t other = 0;
    // This window still names itself, so the search can find it; it is skipped, and the first
    // other window found takes the root's entry.
    for (xcb_window_t w : SearchMainWindows(c, root, property))
      if (w != window && !other) other = w;
    if (other) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_WINDOW, 32, 1, &other);
    } else {
      xcb_delete_property(c, root, property);
    }
  }
  xcb_flush(c);
}

// Example: the root names A and A names itself, and the search finds B and A; the result is [A,
// B].
std::vector<xcb_window_t> FindMainWindows(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t property = InternAtom(c, kMainWindowAtom);
  std::vector<xcb_window_t> found;
  // A window that does not name itself is not ours (or is gone).
  if (const xcb_window_t named = ReadWindowProperty(c, root, property))
    found = SelfNamed(c, {named}, property);
  for (xcb_window_t w : SearchMainWindows(c, root, property))
    if (std::find(found.begin(), found.end(), w) == found.end()) found.push_back(w);
  return found;
}

// The root's window when it is valid, or else the first one the search finds.
xcb_window_t FindMainWindow(xcb_connection_t* c, xcb_window_t root) {
  const std::vector<xcb_window_t> found = FindMainWindows(c, root);
  return found.empty() ? 0 : found.front();
}

xcb_window_t ClaimSession(xcb_connection_t* c, xcb_window_t window) {
  const xcb_atom_t selection = InternAtom(c, kSessionAtom);
  // While the server is grabbed, other clients' requests wait, so the check for an owner and the
  // claim cannot interleave with another start's.
  xcb_grab_server(c);
  auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_NONE};
  std::free(reply);
  if (owner == XCB_NONE) xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
  xcb_ungrab_server(c);
  // Not left in the buffer: the holder is asked on another connection,
  // which the grab would hold, and every other client with it.
  xcb_flush(c);
  // A selection already held by `window` counts as won (0), not as another owner.
  if (owner != XCB_NONE) return owner == window ? 0 : owner;
  // The server says who won; a client that took the selection from under a
  // grab it did not see would win here.
  reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  owner = reply ? reply->owner : xcb_window_t{XCB_NONE};
  std::free(reply);
  return owner == window ? 0 : owner;
}

std::optional<ReceivedRequest> ReadSessionRequest(const xcb_client_message_event_t& event,
                                                  xcb_atom_t requestAtom) {
  // A client message has five 32-bit words: the command, the count, the answer window, and two
  // that must be zero.
  if (event.type != requestAtom || event.format != 32) return std::nullopt;
  // Any client on the display may send this: only the shape the program
  // sends is taken, and the rest of the event must be empty.
  for (int i = 3; i < 5; ++i)
    if (event.data.data32[i] != 0) return std::nullopt;
  // The raw word is cast to a command without any check here; IsWellFormed decides whether the
  // request is taken.
  const platform::SessionRequest request{
      static_cast<platform::SessionCommand>(event.data.data32[0]), event.data.data32[1]};
  if (!platform::IsWellFormed(request)) return std::nullopt;
  // answerTo is taken as sent; 0 tells AnswerSessionRequest to send nothing.
  return ReceivedRequest{request, event.data.data32[2]};
}

void AnswerSessionRequest(xcb_connection_t* c, xcb_window_t answerTo, SessionAnswer answer) {
  if (!answerTo) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = answerTo;
  event.type = InternAtom(c, kAnswerAtom);
  // Word 0 carries 1 (Taken) or 2 (Ending); Outcome on the asking side reads only this word.
  event.data.data32[0] = static_cast<std::uint32_t>(answer);
  // A later start that gave up has taken its window with it: the error that
  // brings is nobody's business, and nothing waits for it.
  const xcb_void_cookie_t cookie = xcb_send_event_checked(c, 0, answerTo, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char*>(&event));
  xcb_discard_reply(c, cookie.sequence);
  xcb_flush(c);
}

namespace {

// Deleter for the unique_ptr, so every return from AskSession closes the connection.
struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// What one event says of the asked copy, if anything.
std::optional<AskedSession> Outcome(const xcb_generic_event_t* e, xcb_window_t owner,
                                    xcb_window_t answerTo, xcb_atom_t answerAtom) {
  // Strips the bit that marks an event sent by a client; the answer comes through SendEvent and
  // would otherwise never match.
  const std::uint8_t type = e->response_type & 0x7f;
  if (type == XCB_DESTROY_NOTIFY &&
      reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == owner)
    return AskedSession::Gone;
  if (type != XCB_CLIENT_MESSAGE) return std::nullopt;
  const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(e);
  if (cm->window != answerTo || cm->type != answerAtom || cm->format != 32) return std::nullopt;
  // Any other word is ignored, and the wait goes on.
  switch (static_cast<SessionAnswer>(cm->data.data32[0])) {
    case SessionAnswer::Taken:
      return AskedSession::Taken;
    case SessionAnswer::Ending:
      return AskedSession::Ending;
  }
  return std::nullopt;
}

}  // namespace

AskedSession AskSession(const char* display, xcb_window_t owner,
                        const platform::SessionRequest& request,
                        std::chrono::steady_clock::time_point deadline) {
  std::unique_ptr<xcb_connection_t, Disconnect> own(xcb_connect(display, nullptr));
  xcb_connection_t* c = own.get();
  // A start that cannot reach the display reports NoAnswer, not Gone: nothing is known about the
  // copy.
  if (xcb_connection_has_error(c)) return AskedSession::NoAnswer;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The copy's window going is the copy going: the selection is free then.
  const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Listens for the owner's destruction before the request is sent, so a copy that exits after
  // taking it cannot be missed; an error here means the window is already gone.
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_change_window_attributes_checked(c, owner, XCB_CW_EVENT_MASK, &structure));
  if (error) {
    std::free(error);
    return AskedSession::Gone;
  }
  const xcb_window_t answerTo = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  // The answer window is an unmapped 1×1 input-only window with override-redirect set, so no
  // window manager handles it. It dies with this connection.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, answerTo, screen->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  // Named for whoever looks at the server: a later start waiting for the copy.
  constexpr char kName[] = "Buzzmote request";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, answerTo, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof kName - 1, kName);
  const xcb_atom_t answerAtom = InternAtom(c, kAnswerAtom);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = owner;
  event.type = InternAtom(c, kRequestAtom);
  event.data.data32[0] = static_cast<std::uint32_t>(request.command);
  event.data.data32[1] = request.count;
  event.data.data32[2] = answerTo;
  // Waits for the server's verdict: an error means the owner's window is gone.
  error = xcb_request_check(c, xcb_send_event_checked(c, 0, owner, XCB_EVENT_MASK_NO_EVENT,
                                                      reinterpret_cast<const char*>(&event)));
  if (error) {
    std::free(error);
    return AskedSession::Gone;
  }
  const int fd = xcb_get_file_descriptor(c);
  // Drains queued events first, since the checks above may have read some off the socket already,
  // and only then polls.
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const std::optional<AskedSession> outcome = Outcome(e, owner, answerTo, answerAtom);
      std::free(e);
      if (outcome) return *outcome;
    }
    if (xcb_connection_has_error(c)) return AskedSession::NoAnswer;
    // Rounded up, so 1.2 ms left waits 2 ms rather than 1 and the loop does not spin on a zero
    // timeout.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return AskedSession::NoAnswer;
    pollfd p{fd, POLLIN, 0};
    // When a poll times out or is interrupted, the loop goes round again and the deadline check
    // ends it.
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return AskedSession::NoAnswer;
  }
}

// The empty event mask sends the event to the client that made the window. xcb_request_check
// blocks for one round trip, so a BadWindow error shows up as false.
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
