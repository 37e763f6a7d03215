// One owner for every X resource the fly windows use: the server frees
// windows, pixmaps, GCs, regions and colormaps only when told, so each one
// is freed by the destructor of the object that made it.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <utility>

namespace buzzmote::x11 {

using XFree = xcb_void_cookie_t (*)(xcb_connection_t*, std::uint32_t);

template <XFree Free>
class XHandle {
 public:
  XHandle() = default;
  XHandle(xcb_connection_t* c, std::uint32_t id) : c_(c), id_(id) {}
  ~XHandle() { Reset(); }
  XHandle(XHandle&& other) noexcept
      : c_(std::exchange(other.c_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  XHandle& operator=(XHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      c_ = std::exchange(other.c_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  XHandle(const XHandle&) = delete;
  XHandle& operator=(const XHandle&) = delete;

  std::uint32_t get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void Reset() {
    if (c_ && id_) Free(c_, id_);
    id_ = 0;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  std::uint32_t id_ = 0;
};

using XWindow = XHandle<xcb_destroy_window>;
using XPixmap = XHandle<xcb_free_pixmap>;
using XGC = XHandle<xcb_free_gc>;
using XColormap = XHandle<xcb_free_colormap>;
using XRegion = XHandle<xcb_xfixes_destroy_region>;

}  // namespace buzzmote::x11
