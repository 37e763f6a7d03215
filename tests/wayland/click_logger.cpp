// click_logger [WIDTH HEIGHT]: a plain opaque window of the tests' own (xdg-shell, app id
// "buzzmote-click-logger", colour #3070B0) that says on standard output, one line each:
//   shown W H          the compositor has drawn it at that size (again after a resize)
//   press BUTTON X Y   a button was pressed over it, at X, Y of its surface
// WIDTH HEIGHT is the size it asks for where the compositor leaves the size to it
// (640 480). Runs until it is closed or killed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "xdg-shell-client-protocol.h"

namespace {

// In XRGB8888 the top byte is ignored.
constexpr std::uint32_t kColour = 0xFF3070B0;  // XRGB: the fly finder's background

// Allocated with new and freed in one of two places: by Draw at once if the compositor is not
// reading it, otherwise by OnBufferRelease.
struct Buffer {
  wl_buffer* buffer = nullptr;
  int width = 0, height = 0;
  bool busy = false;     // the compositor still reads it
  bool retired = false;  // a newer size replaced it: destroyed once released
};

// All state the listeners share, reached through the data pointer each listener gets.
struct Logger {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_pointer* pointer = nullptr;
  // Starts at 640x480, then is replaced by the command line and by each configure that gives a
  // nonzero size.
  int wantWidth = 640, wantHeight = 480;  // from the last toplevel configure, or asked for
  Buffer* current = nullptr;
  // The last pointer position in surface coordinates, kept by enter and motion for the next press.
  double px = 0, py = 0;
  bool closed = false;
  bool failed = false;
};

// The compositor has finished reading the buffer. A retired buffer is no longer reachable from
// Logger, so this is its last chance to be freed; a current one stays for reuse.
void OnBufferRelease(void* data, wl_buffer*) {
  auto* b = static_cast<Buffer*>(data);
  b->busy = false;
  if (b->retired) {
    wl_buffer_destroy(b->buffer);
    delete b;
  }
}
constexpr wl_buffer_listener kBuffer{OnBufferRelease};

// The pixels live in an anonymous memfd of stride * height bytes. For 640x480 that is 2560 * 480 =
// 1,228,800 bytes. They are filled through a temporary mapping, then handed to the compositor as
// one shm pool. The buffer keeps the memory alive after the pool and fd are gone. On any failure
// it returns nullptr.
Buffer* MakeBuffer(Logger& l, int width, int height) {
  const int stride = width * 4;
  const std::size_t bytes = static_cast<std::size_t>(stride) * height;
  const int fd = memfd_create("click_logger", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* p = static_cast<std::uint32_t*>(pixels);
  for (std::size_t i = 0; i < bytes / 4; ++i)
    p[i] = kColour;
  munmap(pixels, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(l.shm, fd, static_cast<std::int32_t>(bytes));
  auto* b = new Buffer;
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  b->width = width;
  b->height = height;
  wl_buffer_add_listener(b->buffer, &kBuffer, b);
  wl_shm_pool_destroy(pool);
  close(fd);
  return b;
}

// Reports the size of the buffer that is current when the compositor has drawn the frame.
void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto& l = *static_cast<Logger*>(data);
  wl_callback_destroy(callback);
  std::printf("shown %d %d\n", l.current->width, l.current->height);
}
constexpr wl_callback_listener kFrame{OnFrameDone};

// The buffer is reused while the wanted size stays the same. On a resize a new one is made, and
// the old one is freed now if idle or retired until the compositor releases it. busy is set before
// the commit so a release cannot come first.
void Draw(Logger& l) {
  if (!l.current || l.current->width != l.wantWidth || l.current->height != l.wantHeight) {
    Buffer* fresh = MakeBuffer(l, l.wantWidth, l.wantHeight);
    if (!fresh) {
      std::fprintf(stderr, "click_logger: no shared memory for %dx%d\n", l.wantWidth, l.wantHeight);
      l.failed = true;
      return;
    }
    if (l.current) {
      if (l.current->busy) {
        l.current->retired = true;
      } else {
        wl_buffer_destroy(l.current->buffer);
        delete l.current;
      }
    }
    l.current = fresh;
  }
  wl_region* opaque = wl_compositor_create_region(l.compositor);
  wl_region_add(opaque, 0, 0, l.wantWidth, l.wantHeight);
  wl_surface_set_opaque_region(l.surface, opaque);
  wl_region_destroy(opaque);
  wl_surface_attach(l.surface, l.current->buffer, 0, 0);
  wl_surface_damage(l.surface, 0, 0, l.wantWidth, l.wantHeight);
  wl_callback_add_listener(wl_surface_frame(l.surface), &kFrame, &l);
  l.current->busy = true;
  wl_surface_commit(l.surface);
}

// Answering pings keeps the compositor from treating the window as unresponsive.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
constexpr xdg_wm_base_listener kWmBase{OnPing};

// The surface configure closes a configure sequence, so the toplevel's size has already been
// stored. It must be acknowledged before the commit in Draw.
void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  Draw(*static_cast<Logger*>(data));
}
constexpr xdg_surface_listener kXdgSurface{OnSurfaceConfigure};

// A width or height of 0 keeps the previous value, the command line's or an earlier configure's.
void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
  auto& l = *static_cast<Logger*>(data);
  // 0 leaves the size to the window.
  if (width > 0) l.wantWidth = width;
  if (height > 0) l.wantHeight = height;
}
// Ends the dispatch loop in main.
void OnToplevelClose(void* data, xdg_toplevel*) {
  static_cast<Logger*>(data)->closed = true;
}
// Bound at version 1: the later events never come.
constexpr xdg_toplevel_listener kToplevel{OnToplevelConfigure, OnToplevelClose, nullptr, nullptr};

// wl_fixed_t is 24.8 fixed point; converting to double keeps the fraction until the press.
void OnEnter(void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  auto& l = *static_cast<Logger*>(data);
  l.px = wl_fixed_to_double(x);
  l.py = wl_fixed_to_double(y);
}
// The last position is kept.
void OnLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void OnMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  OnEnter(data, nullptr, 0, nullptr, x, y);
}
// Releases are not logged. floor gives the pixel that holds the point, so 12.75 becomes 12. button
// is printed as the compositor sent it.
void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
              std::uint32_t state) {
  auto& l = *static_cast<Logger*>(data);
  if (state == WL_POINTER_BUTTON_STATE_PRESSED)
    std::printf("press %u %d %d\n", button, static_cast<int>(std::floor(l.px)),
                static_cast<int>(std::floor(l.py)));
}
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
// The seat is bound at version 1, so the pointer events after axis never come.
constexpr wl_pointer_listener kPointer{OnEnter, OnLeave, OnMotion, OnButton, OnAxis,
                                       nullptr, nullptr, nullptr,  nullptr,  nullptr};

// Seat capabilities can change while running. The pointer is taken when it appears and destroyed
// when it goes, and the check on l.pointer keeps one pointer object at a time.
void OnCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto& l = *static_cast<Logger*>(data);
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !l.pointer) {
    l.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(l.pointer, &kPointer, &l);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && l.pointer) {
    wl_pointer_destroy(l.pointer);
    l.pointer = nullptr;
  }
}
// The seat's name event is not sent at version 1.
constexpr wl_seat_listener kSeat{OnCapabilities, nullptr};

// Every global is bound at version 1, the oldest, so any compositor offering it will do. Only the
// first seat is taken.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto& l = *static_cast<Logger*>(data);
  const std::string_view iface = interface;
  if (iface == wl_compositor_interface.name) {
    l.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  } else if (iface == wl_shm_interface.name) {
    l.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (iface == wl_seat_interface.name && !l.seat) {
    l.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    wl_seat_add_listener(l.seat, &kSeat, &l);
  } else if (iface == xdg_wm_base_interface.name) {
    l.wmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(l.wmBase, &kWmBase, &l);
  }
}
// Removal of a global is ignored.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

// Accepts only a whole decimal string from 1 to 8192: "640" passes, "64x", "" and "0" fail. The
// cap keeps stride * height within the int32 pool size at startup.
bool ParseSide(const char* text, int& out) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1 || n > 8192) return false;
  out = static_cast<int>(n);
  return true;
}

}  // namespace

// Exits 2 on a bad command line, 1 when there is no display, when a global is missing or when
// shared memory fails, and 0 when the window is closed.
int main(int argc, char** argv) {
  Logger l;
  if (argc != 1 &&
      (argc != 3 || !ParseSide(argv[1], l.wantWidth) || !ParseSide(argv[2], l.wantHeight))) {
    std::fprintf(stderr, "usage: click_logger [WIDTH HEIGHT]\n");
    return 2;
  }
  // A test reads the lines while the window runs.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "click_logger: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &l);
  // One roundtrip makes sure every global has been announced before checking that the needed ones
  // were bound.
  wl_display_roundtrip(display);
  if (!l.compositor || !l.shm || !l.wmBase || !l.seat) {
    std::fprintf(stderr,
                 "click_logger: the compositor lacks wl_compositor, wl_shm, wl_seat "
                 "or xdg_wm_base\n");
    return 1;
  }
  // The surface gets its xdg role and listeners before the first commit, so no configure is
  // missed.
  l.surface = wl_compositor_create_surface(l.compositor);
  l.xdgSurface = xdg_wm_base_get_xdg_surface(l.wmBase, l.surface);
  xdg_surface_add_listener(l.xdgSurface, &kXdgSurface, &l);
  l.toplevel = xdg_surface_get_toplevel(l.xdgSurface);
  xdg_toplevel_add_listener(l.toplevel, &kToplevel, &l);
  xdg_toplevel_set_app_id(l.toplevel, "buzzmote-click-logger");
  xdg_toplevel_set_title(l.toplevel, "click logger");
  // The first configure comes only after a commit without a buffer.
  wl_surface_commit(l.surface);
  // dispatch blocks until events arrive. The loop ends on close, on a failed Draw, or when the
  // connection breaks and dispatch returns -1.
  while (!l.closed && !l.failed && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return l.failed ? 1 : 0;
}
