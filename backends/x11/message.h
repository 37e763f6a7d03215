// Message 1127 and friends from other processes: an X ClientMessage of type
// _BUZZMOTE_MESSAGE, format 32, data32[0] = the message number, sent to the
// main form's window. The running program names that window in the root
// window's _BUZZMOTE_MAIN_WINDOW property (type WINDOW), and the window
// carries the same property pointing at itself, so that a stale root
// property left by a program that died names no window of someone else.
// Several programs may run on one display: the root names the newest, and
// each window's own property lets the others be found among the root's
// children (or a window manager's frames) when the root names none.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::x11 {

inline constexpr char kMessageAtom[] = "_BUZZMOTE_MESSAGE";
inline constexpr char kMainWindowAtom[] = "_BUZZMOTE_MAIN_WINDOW";
// The one message that another client may send: close the program.
inline constexpr std::uint32_t kCloseRequestMessage = 1127;

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);

// Names `window` as the main form's window on the root and on itself.
void PublishMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);
// Takes the root's name away again, unless another program has put its own
// there; another program that still runs is named in its place.
void WithdrawMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);

// The main form's windows of every running program, the root's first.
std::vector<xcb_window_t> FindMainWindows(xcb_connection_t* c, xcb_window_t root);
// The main form's window of a running program, or 0.
xcb_window_t FindMainWindow(xcb_connection_t* c, xcb_window_t root);

// Sends and waits until the server has passed it on; false when the window is gone.
bool SendWindowMessage(xcb_connection_t* c, xcb_window_t window, std::uint32_t message);

// One copy per display. The copy that runs owns the selection
// _BUZZMOTE_SESSION with a window of its own; a later start sends that window
// an X ClientMessage of type _BUZZMOTE_REQUEST, format 32, data32[0] = the
// command (platform::SessionCommand), data32[1] = the count of flies and
// data32[2] = a window of the later start's own, or 0. The copy answers
// that window with a ClientMessage of type _BUZZMOTE_ANSWER, format 32,
// data32[0] = 1 when it took the request, 2 when it is ending and acts on
// nothing more: the later start then waits for it to go, and runs itself.
inline constexpr char kSessionAtom[] = "_BUZZMOTE_SESSION";
inline constexpr char kRequestAtom[] = "_BUZZMOTE_REQUEST";
inline constexpr char kAnswerAtom[] = "_BUZZMOTE_ANSWER";

// Makes `window` the selection's owner unless another client owns it, with
// the server grabbed so that two starts at once cannot both win. Returns the
// other owner's window, or 0 when `window` owns the selection now.
xcb_window_t ClaimSession(xcb_connection_t* c, xcb_window_t window);

struct ReceivedRequest {
  platform::SessionRequest request;
  xcb_window_t answerTo = 0;  // 0: the sender waits for no answer
};
// The request an event carries, when it is one and well formed.
std::optional<ReceivedRequest> ReadSessionRequest(const xcb_client_message_event_t& event,
                                                  xcb_atom_t requestAtom);

enum class SessionAnswer : std::uint32_t { Taken = 1, Ending = 2 };
// Tells the later start; nothing comes of it when its window is gone.
void AnswerSessionRequest(xcb_connection_t* c, xcb_window_t answerTo, SessionAnswer answer);

enum class AskedSession {
  Taken,     // the copy took the request
  Ending,    // the copy is ending and did not act on it
  Gone,      // the copy's window went before it answered
  NoAnswer,  // nothing by the deadline
};
// Hands `request` to the copy whose session window is `owner`, and waits
// until `deadline` for its answer. On a connection of its own to `display`,
// so that the toolkit's reading of its own connection takes nothing of it.
AskedSession AskSession(const char* display, xcb_window_t owner,
                        const platform::SessionRequest& request,
                        std::chrono::steady_clock::time_point deadline);

}  // namespace buzzmote::x11
