// What the desktop asks of the flies' windows, whichever display server
// shows them: X windows on an X display (flies.h), layer surfaces on a
// Wayland compositor that offers them (wayland_flies.h). Chosen once, at
// start (way.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace buzzmote::x11 {

class FlySurfaces {
 public:
  virtual ~FlySurfaces() = default;

  virtual void Create(platform::WindowId id) = 0;
  virtual void Destroy(platform::WindowId id) = 0;
  virtual bool Has(platform::WindowId id) const = 0;
  virtual void SetText(platform::WindowId id, std::string_view text) = 0;
  virtual void Show(platform::WindowId id, bool visible) = 0;
  virtual void Move(platform::WindowId id, platform::Point topLeft) = 0;
  virtual void Resize(platform::WindowId id, platform::Size size) = 0;
  virtual void Raise(platform::WindowId id) = 0;
  virtual void SetTopmost(platform::WindowId id, bool topmost) = 0;
  // False when the window or the image is not usable.
  virtual bool Update(platform::WindowId id, platform::Point topLeft,
                      const platform::LayeredImage& image, std::uint8_t constantAlpha) = 0;

  // Topmost flies go back above the windows that another program raised,
  // where the display server leaves that to its clients.
  virtual bool RestackWanted() const { return false; }
  virtual void RestackTopmost() {}
  // Sends what the flies asked for since the last time; called once per
  // pass of the event loop.
  virtual void Flush() = 0;
};

}  // namespace buzzmote::x11
