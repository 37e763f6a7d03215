// The windows of the simulated desktop: their state, the z-order with its
// topmost band, and hit-testing by pixel alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::sim {

// One control of a settings window, as the program last set it.
struct Control {
  std::string name;
  platform::ControlKind kind = platform::ControlKind::Label;
  int parent = -1;
  platform::Point pos;  // as laid out; `top` below is the live top
  platform::Size size;
  std::string text;  // the caption as created, then whatever the program set
  int top = 0;
  int tabOrder = -1;
  bool checked = false;
  bool isDefault = false;
};

struct Window {
  platform::WindowId id;
  platform::WindowKind kind = platform::WindowKind::Fly;
  std::uint64_t created = 0;  // creation order
  std::string text;
  platform::Point pos;
  platform::Size size;
  bool visible = false;
  bool ownerIsDesktop = false;
  bool topmost = false;
  bool layered = false;
  // Another program's window that covers a whole monitor; the program never
  // gets its events.
  bool foreign = false;
  // The image of the last successful layered update, premultiplied BGRA.
  std::vector<std::uint8_t> content;
  platform::Size contentSize;
  std::uint64_t contentKey = 0;
  std::uint8_t constantAlpha = 255;
  // Settings windows only: the controls in layout order, and which has the focus.
  std::string layoutName;
  std::vector<Control> controls;
  int focusedControl = -1;

  bool HasContent() const { return !content.empty(); }
  // Alpha of the content at a point relative to the window; 0 outside it.
  std::uint8_t AlphaAt(platform::Point local) const;
  int FindControl(std::string_view name) const;  // -1 when there is none
};

class WindowStack {
 public:
  Window& Create(platform::WindowKind kind, const platform::FormLayout* layout);
  void Destroy(platform::WindowId id);
  Window* Find(platform::WindowId id);
  const Window* Find(platform::WindowId id) const;

  // Top of its band: the topmost band lies above all other windows.
  void BringToTop(Window& w);
  // HWND_TOPMOST brings the window to the top of the topmost band;
  // HWND_NOTOPMOST puts a topmost window at the top of the normal band and
  // leaves a window that was never topmost where it is.
  void SetTopmost(Window& w, bool topmost);
  // Just below `above`, in its band.
  void PlaceBelow(Window& w, const Window& above);

  // Live windows, in creation order.
  std::vector<const Window*> All() const;
  // Window ids from the top of the z-order down, hidden ones included.
  const std::vector<platform::WindowId>& ZOrder() const { return zorder_; }
  // The visible window whose pixel at `p` is not fully transparent (layered
  // windows) or that covers `p` (others), topmost band first.
  platform::WindowId HitTest(platform::Point p) const;

 private:
  void Unlink(platform::WindowId id);
  void InsertAtTopOfBand(Window& w);

  std::vector<std::unique_ptr<Window>> windows_;  // index id - 1; null once destroyed
  std::vector<platform::WindowId> zorder_;        // top first
  std::uint64_t lastCreated_ = 0;
};

}  // namespace buzzmote::sim
