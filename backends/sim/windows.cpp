/*
 * Keeps the simulated desktop's windows in a vector indexed by id minus one, beside a z-order of
 * ids, top first, with topmost windows ahead of the rest. Every z-order change unlinks the id and
 * inserts it again, and HitTest walks that order down to the first window under a point.
 */
#include "backends/sim/windows.h"

#include <algorithm>

namespace buzzmote::sim {

std::uint8_t Window::AlphaAt(platform::Point local) const {
  // With a content size of 0 by 0, every point is outside, so the result is 0.
  if (local.x < 0 || local.y < 0 || local.x >= contentSize.width || local.y >= contentSize.height) {
    return 0;
  }
  // Four bytes a pixel, row after row, alpha the fourth: in content 10 pixels wide, point (2, 1)
  // reads byte (1*10 + 2)*4 + 3 = 51.
  std::size_t at = (static_cast<std::size_t>(local.y) * contentSize.width + local.x) * 4 + 3;
  return content[at];
}

int Window::FindControl(std::string_view name) const {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

Window& WindowStack::Create(platform::WindowKind kind, const platform::FormLayout* layout) {
  auto w = std::make_unique<Window>();
  // Slots of destroyed windows stay in the vector as null, so ids are never reused and id - 1
  // stays the index.
  w->id = platform::WindowId{static_cast<std::uint32_t>(windows_.size() + 1)};
  w->kind = kind;
  w->created = ++lastCreated_;
  if (layout) {
    w->layoutName = layout->name;
    w->text = layout->caption;
    w->pos = layout->position;
    w->size = layout->clientSize;
    for (const platform::ControlSpec& spec : layout->controls) {
      Control c;
      c.name = spec.name;
      c.kind = spec.kind;
      c.parent = spec.parent;
      c.pos = {spec.left, spec.top};
      c.size = {spec.width, spec.height};
      c.text = spec.caption;
      c.top = spec.top;
      c.tabOrder = spec.tabOrder;
      c.checked = spec.checked;
      c.isDefault = spec.isDefault;
      w->controls.push_back(std::move(c));
    }
  }
  Window& ref = *w;
  windows_.push_back(std::move(w));
  InsertAtTopOfBand(ref);
  return ref;
}

void WindowStack::Destroy(platform::WindowId id) {
  if (!Find(id)) return;
  // Unlink first: HitTest and InsertAtTopOfBand dereference Find of every id in the z-order, and a
  // destroyed id would give null.
  Unlink(id);
  windows_[id.value - 1].reset();
}

Window* WindowStack::Find(platform::WindowId id) {
  if (id.value == 0 || id.value > windows_.size()) return nullptr;
  return windows_[id.value - 1].get();
}

const Window* WindowStack::Find(platform::WindowId id) const {
  return const_cast<WindowStack*>(this)->Find(id);
}

void WindowStack::Unlink(platform::WindowId id) {
  std::erase(zorder_, id);
}

void WindowStack::InsertAtTopOfBand(Window& w) {
  auto at = zorder_.begin();
  if (!w.topmost) {
    // A normal window goes just under the topmost band, or last when all are topmost: [T1, N1]
    // with N2 gives [T1, N2, N1]. The window must not be in the list already.
    at = std::ranges::find_if(zorder_, [&](platform::WindowId z) { return !Find(z)->topmost; });
  }
  zorder_.insert(at, w.id);
}

void WindowStack::BringToTop(Window& w) {
  Unlink(w.id);
  InsertAtTopOfBand(w);
}

void WindowStack::SetTopmost(Window& w, bool topmost) {
  // Clearing the flag of a window that was never topmost keeps its place; any other call moves it
  // to the top of its new band.
  if (!topmost && !w.topmost) return;
  w.topmost = topmost;
  BringToTop(w);
}

void WindowStack::PlaceBelow(Window& w, const Window& above) {
  if (w.id == above.id) return;
  Unlink(w.id);
  // The window joins the band of the one it goes under, so topmost windows stay ahead of the rest.
  w.topmost = above.topmost;
  zorder_.insert(std::ranges::find(zorder_, above.id) + 1, w.id);
}

std::vector<const Window*> WindowStack::All() const {
  std::vector<const Window*> out;
  for (const auto& w : windows_) {
    if (w) out.push_back(w.get());
  }
  return out;
}

platform::WindowId WindowStack::HitTest(platform::Point p) const {
  for (platform::WindowId id : zorder_) {
    const Window& w = *Find(id);
    if (!w.visible) continue;
    // A window at (100, 50) and a point at (130, 60) give local (30, 10).
    platform::Point local{p.x - w.pos.x, p.y - w.pos.y};
    if (w.layered) {
      // A layered window is made of its image: where the image is fully
      // transparent, or where there is none yet, the click goes through.
      if (w.AlphaAt(local) > 0) return id;
    } else if (local.x >= 0 && local.y >= 0 && local.x < w.size.width && local.y < w.size.height) {
      return id;
    }
  }
  return {};
}

}  // namespace buzzmote::sim
