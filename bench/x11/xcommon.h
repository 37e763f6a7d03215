// What the parts of xbench share: atoms, window names and the embedded sprites.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xbench {

xcb_atom_t Atom(xcb_connection_t* c, const char* name);
std::string Name(xcb_connection_t* c, xcb_window_t w);
// Straight RGBA of one embedded sprite, with its width and height; empty when
// there is no such sprite.
std::vector<std::uint8_t> Sprite(const std::string& name, int* width = nullptr,
                                 int* height = nullptr);
// Whether a compositing manager owns screen 0's selection.
bool Composited(xcb_connection_t* c);

// Replays the fly windows of a buzzmote-sim trace; see xbench.cpp.
int Replay(const char* tracePath);
int Spread(const char* tracePath, double from, double seconds);

}  // namespace xbench
