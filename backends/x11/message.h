// Message 1127 and friends from other processes: an X ClientMessage of type
// _BUZZMOTE_MESSAGE, format 32, data32[0] = the message number, sent to the
// main form's window. The running program names that window in the root
// window's _BUZZMOTE_MAIN_WINDOW property (type WINDOW), and the window
// carries the same property pointing at itself, so that a stale root
// property left by a program that died names no window of someone else.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace buzzmote::x11 {

inline constexpr char kMessageAtom[] = "_BUZZMOTE_MESSAGE";
inline constexpr char kMainWindowAtom[] = "_BUZZMOTE_MAIN_WINDOW";

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);

// Names `window` as the main form's window on the root and on itself.
void PublishMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);
// Takes the root's name away again, unless another program has put its own there.
void WithdrawMainWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);

// The main form's window of the running program, or 0.
xcb_window_t FindMainWindow(xcb_connection_t* c, xcb_window_t root);

// Sends and waits until the server has passed it on; false when the window is gone.
bool SendWindowMessage(xcb_connection_t* c, xcb_window_t window, std::uint32_t message);

}  // namespace buzzmote::x11
