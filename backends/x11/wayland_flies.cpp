#include "backends/x11/wayland_flies.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStyleHints>

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/x11/input_shape.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace buzzmote::x11 {
namespace {

constexpr char kNamespace[] = "buzzmote";

// Buffers are taken in their own files and handed over whole: nothing maps
// them afterwards, because nothing writes them again.
int PixelFile(const std::vector<std::uint8_t>& bytes) {
  const int fd = memfd_create("buzzmote-fly", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += std::size_t(n);
  }
  // Sealed, the compositor may trust that the file never shrinks under it.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  return fd;
}

bool Inside(const platform::Rect& r, int x, int y) {
  return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

}  // namespace

// --- The outputs --------------------------------------------------------------

std::vector<platform::MonitorInfo> WaylandFlies::Monitors() const {
  std::vector<const Output*> shown;
  for (const auto& o : outputs_)
    if (o->done && o->Info().bounds.width > 0) shown.push_back(o.get());
  // The first is the primary: the one at the desktop's origin, else the
  // first the compositor told of.
  std::stable_sort(shown.begin(), shown.end(), [](const Output* a, const Output* b) {
    const bool aHome = Inside(a->Info().bounds, 0, 0), bHome = Inside(b->Info().bounds, 0, 0);
    if (aHome != bHome) return aHome;
    return a->order < b->order;
  });
  std::vector<platform::MonitorInfo> monitors;
  for (const Output* o : shown)
    monitors.push_back(o->Info());
  return monitors;
}

WaylandFlies::Output* WaylandFlies::OutputNamed(std::uint32_t name) {
  for (const auto& o : outputs_)
    if (o->name == name) return o.get();
  return nullptr;
}

// A fly's output is where its middle is; a fly whose middle is on none
// (flying off, or on its way back in) stays on the one it was on.
WaylandFlies::Output* WaylandFlies::OutputFor(const Fly& fly) {
  const int cx = fly.pos.x + fly.size.width / 2, cy = fly.pos.y + fly.size.height / 2;
  for (const auto& o : outputs_)
    if (o->done && Inside(o->Info().bounds, cx, cy)) return o.get();
  if (Output* current = OutputNamed(fly.outputName)) return current;
  Output* first = nullptr;
  for (const auto& o : outputs_)
    if (o->done && (!first || o->order < first->order)) first = o.get();
  return first;
}

void WaylandFlies::AddOutput(std::uint32_t name, std::uint32_t version) {
  auto output = std::make_unique<Output>();
  output->owner = this;
  output->name = name;
  output->order = nextOutputOrder_++;
  output->output = static_cast<wl_output*>(
      wl_registry_bind(registry_, name, &wl_output_interface, std::min<std::uint32_t>(version, 3)));
  // Before version 2 no done event comes: what the first round trip told is all.
  output->done = version < 2;
  static const wl_output_listener listener = {
      .geometry =
          [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
             std::int32_t, const char*, const char*, std::int32_t transform) {
            auto* o = static_cast<Output*>(data);
            o->facts.x = x;
            o->facts.y = y;
            o->facts.transform = transform;
          },
      .mode =
          [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t) {
            if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
            auto* o = static_cast<Output*>(data);
            o->facts.modeWidth = width;
            o->facts.modeHeight = height;
          },
      .done =
          [](void* data, wl_output*) {
            auto* o = static_cast<Output*>(data);
            o->done = true;
            o->owner->OutputsChanged();
          },
      .scale =
          [](void* data, wl_output*, std::int32_t factor) {
            static_cast<Output*>(data)->facts.scale = std::max(1, factor);
          },
      .name = nullptr,
      .description = nullptr,
  };
  wl_output_add_listener(output->output, &listener, output.get());
  outputs_.push_back(std::move(output));
  if (xdgOutputs_) WatchXdgOutput(*outputs_.back());
  if (layerShell_ && compositor_) ProbeWorkArea(*outputs_.back());
}

void WaylandFlies::WatchXdgOutput(Output& output) {
  if (output.xdgOutput) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output.output);
  static const zxdg_output_v1_listener listener = {
      .logical_position =
          [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            auto* o = static_cast<Output*>(data);
            o->facts.haveLogical = true;
            o->facts.logicalX = x;
            o->facts.logicalY = y;
          },
      .logical_size =
          [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            auto* o = static_cast<Output*>(data);
            o->facts.haveLogical = true;
            o->facts.logicalWidth = width;
            o->facts.logicalHeight = height;
          },
      .done = [](void*, zxdg_output_v1*) {},
      .name = [](void*, zxdg_output_v1*, const char*) {},
      .description = [](void*, zxdg_output_v1*, const char*) {},
  };
  zxdg_output_v1_add_listener(output.xdgOutput, &listener, &output);
}

void WaylandFlies::OutputsChanged() {
  // Flies go where their output now is, at its scale.
  for (auto& [id, fly] : flies_)
    fly->dirty = true;
  if (input_.monitorsChanged) input_.monitorsChanged();
}

void WaylandFlies::OnPreferredScale(Fly& fly, std::uint32_t scale120) {
  // Until its canvas shows, a fly is on no output, and the compositor's word
  // is a guess (KWin says 1 at any scale, and the output's real scale once
  // the canvas is mapped): taken, it would flip the whole output's scale
  // and back, and draw the fly that large for a frame.
  if (!fly.canvas || fly.canvas->shownSize.width < 1) return;
  fly.preferred120 = scale120;
  fly.dirty = true;
  // The scale the compositor draws the fly's output at: the program draws
  // its sprites for it.
  for (auto& o : outputs_) {
    if (o->name != fly.outputName || o->facts.preferred120 == scale120) continue;
    o->facts.preferred120 = scale120;
    OutputsChanged();
  }
}

void WaylandFlies::ProbeWorkArea(Output& output) {
  if (output.probe) return;
  output.probe = wl_compositor_create_surface(compositor_);
  output.probeLayer = zwlr_layer_shell_v1_get_layer_surface(
      layerShell_, output.probe, output.output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kNamespace);
  static const zwlr_layer_surface_v1_listener listener = {
      .configure =
          [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
             std::uint32_t height) {
            auto* o = static_cast<Output*>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            if (o->facts.usableWidth == int(width) && o->facts.usableHeight == int(height)) return;
            o->facts.usableWidth = int(width);
            o->facts.usableHeight = int(height);
            o->owner->OutputsChanged();
          },
      .closed =
          [](void* data, zwlr_layer_surface_v1*) {
            auto* o = static_cast<Output*>(data);
            o->facts.usableWidth = o->facts.usableHeight = 0;
          }};
  zwlr_layer_surface_v1_add_listener(output.probeLayer, &listener, &output);
  // Stretched between all four edges and keeping clear of other surfaces'
  // strips: the compositor sizes it to what the windows get.
  zwlr_layer_surface_v1_set_anchor(output.probeLayer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(output.probeLayer, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(output.probeLayer, 0);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      output.probeLayer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  wl_region* none = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(output.probe, none);
  wl_region_destroy(none);
  wl_surface_commit(output.probe);
}

void WaylandFlies::DropOutput(Output& output) {
  DropCanvas(output, 0);
  DropCanvas(output, 1);
  if (output.probeLayer) zwlr_layer_surface_v1_destroy(output.probeLayer);
  if (output.probe) wl_surface_destroy(output.probe);
  if (output.xdgOutput) zxdg_output_v1_destroy(output.xdgOutput);
  if (wl_output_get_version(output.output) >= 3) {
    wl_output_release(output.output);
  } else {
    wl_output_destroy(output.output);
  }
  output.probeLayer = nullptr;
  output.probe = nullptr;
  output.xdgOutput = nullptr;
  output.output = nullptr;
}

// --- Making and ending --------------------------------------------------------

WaylandFlies::WaylandFlies(wl_display* display) : display_(display) {}

void WaylandFlies::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                            const char* interface, std::uint32_t version) {
  auto* self = static_cast<WaylandFlies*>(data);
  const std::string_view is = interface;
  auto bind = [&](const wl_interface* type, std::uint32_t upTo) {
    return wl_registry_bind(registry, name, type, std::min(version, upTo));
  };
  if (is == wl_compositor_interface.name && !self->compositor_) {
    self->compositorVersion_ = std::min<std::uint32_t>(version, 4);
    self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (is == wl_subcompositor_interface.name && !self->subcompositor_) {
    self->subcompositor_ = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
  } else if (is == wl_shm_interface.name && !self->shm_) {
    self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (is == wl_seat_interface.name && !self->seat_) {
    self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    static const wl_seat_listener listener = {
        .capabilities =
            [](void* data, wl_seat*, std::uint32_t caps) {
              static_cast<WaylandFlies*>(data)->OnSeatCapabilities(caps);
            },
        .name = [](void*, wl_seat*, const char*) {},
    };
    wl_seat_add_listener(self->seat_, &listener, self);
  } else if (is == wl_output_interface.name) {
    self->AddOutput(name, version);
  } else if (is == zwlr_layer_shell_v1_interface.name && !self->layerShell_) {
    self->layerShellVersion_ = std::min<std::uint32_t>(version, 4);
    self->layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
  } else if (is == zxdg_output_manager_v1_interface.name && !self->xdgOutputs_) {
    self->xdgOutputs_ =
        static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    for (auto& o : self->outputs_)
      self->WatchXdgOutput(*o);
  } else if (is == wp_viewporter_interface.name && !self->viewporter_) {
    self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (is == wp_fractional_scale_manager_v1_interface.name && !self->fractionalScale_) {
    self->fractionalScale_ = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  }
}

void WaylandFlies::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<WaylandFlies*>(data);
  auto it = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                         [&](const auto& o) { return o->name == name; });
  if (it == self->outputs_.end()) return;
  // The compositor closes the layer surfaces on it; they come back on another.
  for (auto& [id, fly] : self->flies_) {
    if (fly->outputName != name) continue;
    self->DropRole(*fly);
    fly->dirty = true;
  }
  self->DropOutput(**it);
  self->outputs_.erase(it);
  if (self->input_.monitorsChanged) self->input_.monitorsChanged();
}

std::unique_ptr<WaylandFlies> WaylandFlies::Connect() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<WaylandFlies> flies(new WaylandFlies(display));
  flies->registry_ = wl_display_get_registry(display);
  static const wl_registry_listener listener = {.global = OnGlobal,
                                                .global_remove = OnGlobalRemove};
  wl_registry_add_listener(flies->registry_, &listener, flies.get());
  // The first round brings the globals; the second what the outputs say of
  // themselves.
  if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) return nullptr;
  if (!flies->compositor_ || !flies->subcompositor_ || !flies->shm_) flies->layerShell_ = nullptr;
  if (flies->layerShell_) {
    // Outputs told of before the layer shell have no probe yet; the third
    // round brings the probes' sizes.
    for (auto& o : flies->outputs_)
      flies->ProbeWorkArea(*o);
    if (wl_display_roundtrip(display) < 0) return nullptr;
  }
  return flies;
}

void WaylandFlies::Start(Input input) {
  input_ = std::move(input);
  const int fd = wl_display_get_fd(display_);
  readable_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(readable_, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
  writable_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
  writable_->setEnabled(false);
  connect(writable_, &QSocketNotifier::activated, this, [this] { Flush(); });
  // Events that came with the round trips of the start wait in the queue.
  wl_display_dispatch_pending(display_);
  if (input_.verbose)
    std::fprintf(stderr, "buzzmote: the flies are the Wayland compositor's layer surfaces%s\n",
                 viewporter_ ? "" : " (no viewporter: crisp at whole scales only)");
}

WaylandFlies::~WaylandFlies() {
  delete readable_;
  delete writable_;
  for (auto& [id, fly] : flies_) {
    DropRole(*fly);
    if (fly->own) DestroyBuffer(*fly->own);
  }
  flies_.clear();
  for (auto& [key, buffer] : buffers_)
    DestroyBuffer(*buffer);
  for (auto& buffer : retired_)
    DestroyBuffer(*buffer);
  for (auto& o : outputs_)
    DropOutput(*o);
  if (cursorSurface_) wl_surface_destroy(cursorSurface_);
  if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
  if (pointer_) wl_pointer_destroy(pointer_);
  if (seat_) wl_seat_destroy(seat_);
  if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
  if (shm_) wl_shm_destroy(shm_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

// --- The connection -----------------------------------------------------------

void WaylandFlies::ReadEvents() {
  if (failed_) return;
  // Whatever another round trip queued goes out first; only then may this
  // thread claim the socket's next events for itself.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return Failed();
  }
  if (wl_display_read_events(display_) < 0) return Failed();
  if (wl_display_dispatch_pending(display_) < 0) return Failed();
}

void WaylandFlies::Flush() {
  if (failed_) return;
  for (auto& o : outputs_)
    for (auto& canvas : o->canvases)
      if (canvas && canvas->closed) DropCanvas(*o, canvas.get() == o->canvases[1].get() ? 1 : 0);
  for (auto& [id, fly] : flies_)
    if (fly->dirty) Commit(*fly);
  // The flies that moved in this pass move at once, with one commit per canvas.
  for (auto& o : outputs_)
    for (auto& canvas : o->canvases)
      if (canvas && canvas->dirty) CommitCanvas(*canvas);
  // A fly's own pixels that the compositor has given back are not needed again.
  std::erase_if(retired_, [this](const std::unique_ptr<Buffer>& b) {
    if (!b->released) return false;
    DestroyBuffer(*b);
    return true;
  });
  if (wl_display_flush(display_) >= 0) {
    writable_->setEnabled(false);
  } else if (errno == EAGAIN) {
    // The compositor is behind: the rest goes when the socket takes it.
    writable_->setEnabled(true);
  } else {
    Failed();
  }
}

void WaylandFlies::Failed() {
  if (failed_) return;
  failed_ = true;
  readable_->setEnabled(false);
  writable_->setEnabled(false);
  const int error = wl_display_get_error(display_);
  std::fprintf(stderr, "buzzmote: the Wayland compositor's connection broke: %s\n",
               std::strerror(error ? error : EPIPE));
}

// --- The flies ----------------------------------------------------------------

WaylandFlies::Fly* WaylandFlies::Find(platform::WindowId id) {
  auto it = flies_.find(id.value);
  return it == flies_.end() ? nullptr : it->second.get();
}

WaylandFlies::Fly* WaylandFlies::FindSurface(wl_surface* surface) {
  if (!surface) return nullptr;
  for (auto& [id, fly] : flies_)
    if (fly->surface == surface) return fly.get();
  return nullptr;
}

void WaylandFlies::Create(platform::WindowId id) {
  auto fly = std::make_unique<Fly>();
  fly->owner = this;
  fly->id = id;
  flies_[id.value] = std::move(fly);
}

void WaylandFlies::Destroy(platform::WindowId id) {
  Fly* fly = Find(id);
  if (!fly) return;
  DropRole(*fly);
  if (fly->own) {
    if (fly->own->released) {
      DestroyBuffer(*fly->own);
    } else {
      retired_.push_back(std::move(fly->own));
    }
  }
  if (pointerFly_ == id) pointerFly_ = {};
  if (lastPressFly_ == id) havePress_ = false;
  flies_.erase(id.value);
}

void WaylandFlies::Show(platform::WindowId id, bool visible) {
  Fly* fly = Find(id);
  if (!fly || fly->visible == visible) return;
  fly->visible = visible;
  fly->dirty = true;
}

void WaylandFlies::Move(platform::WindowId id, platform::Point topLeft) {
  Fly* fly = Find(id);
  if (!fly || fly->pos == topLeft) return;
  fly->pos = topLeft;
  fly->dirty = true;
}

void WaylandFlies::Resize(platform::WindowId id, platform::Size size) {
  Fly* fly = Find(id);
  if (!fly || size.width < 1 || size.height < 1 || fly->size == size) return;
  fly->size = size;
  fly->dirty = true;
}

void WaylandFlies::SetTopmost(platform::WindowId id, bool topmost) {
  Fly* fly = Find(id);
  if (!fly || fly->topmost == topmost) return;
  fly->topmost = topmost;
  fly->dirty = true;
}

bool WaylandFlies::Update(platform::WindowId id, platform::Point topLeft,
                          const platform::LayeredImage& image, std::uint8_t constantAlpha) {
  Fly* fly = Find(id);
  if (!fly || !image.bgra || image.size.width < 1 || image.size.height < 1) return false;
  Buffer* buffer = nullptr;
  if (image.key == 0) {
    // Nothing says these pixels come again: a buffer for this fly alone.
    auto own = MakeBuffer(image, constantAlpha);
    if (!own) return false;
    if (fly->own && fly->own->released) {
      DestroyBuffer(*fly->own);
    } else if (fly->own) {
      retired_.push_back(std::move(fly->own));
    }
    fly->own = std::move(own);
    buffer = fly->own.get();
  } else {
    const BufferKey key{image.key, constantAlpha};
    auto it = buffers_.find(key);
    if (it == buffers_.end()) {
      auto made = MakeBuffer(image, constantAlpha);
      if (!made) return false;
      it = buffers_.emplace(key, std::move(made)).first;
    }
    buffer = it->second.get();
  }
  fly->size = image.size;
  fly->pos = topLeft;
  fly->shown = buffer;
  fly->dirty = true;
  return true;
}

// --- Buffers ------------------------------------------------------------------

std::unique_ptr<WaylandFlies::Buffer> WaylandFlies::MakeBuffer(const platform::LayeredImage& image,
                                                               std::uint8_t alpha) {
  const int w = image.size.width, h = image.size.height;
  const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
  // ARGB8888 is a little-endian word: in memory B, G, R, A, premultiplied,
  // as the program hands its pixels over. The constant alpha scales them all.
  std::vector<std::uint8_t> pixels(image.bgra, image.bgra + bytes);
  if (alpha != 255) {
    for (auto& v : pixels)
      v = ShownAlpha(v, alpha);
  }
  const int fd = PixelFile(pixels);
  if (fd < 0) return nullptr;
  auto buffer = std::make_unique<Buffer>();
  buffer->size = image.size;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
  buffer->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the memory; neither the pool nor the file is needed.
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_buffer_listener listener = {.release = [](void* data, wl_buffer*) {
    auto* b = static_cast<Buffer*>(data);
    b->released = true;
  }};
  wl_buffer_add_listener(buffer->buffer, &listener, buffer.get());
  buffer->input = MaskRectangles(w, h, InputMask(image, alpha));
  return buffer;
}

void WaylandFlies::DestroyBuffer(Buffer& buffer) {
  for (auto& [scale, region] : buffer.regions)
    wl_region_destroy(region);
  buffer.regions.clear();
  if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
  buffer.buffer = nullptr;
}

wl_region* WaylandFlies::RegionFor(Buffer& buffer, std::uint32_t scale120) {
  if (auto it = buffer.regions.find(scale120); it != buffer.regions.end()) return it->second;
  // The region is in the surface's logical pixels: a pixel that takes input
  // at the buffer's scale keeps the logical pixel it falls in.
  const double s = scale120 / 120.0;
  wl_region* region = wl_compositor_create_region(compositor_);
  for (const platform::Rect& r : buffer.input) {
    const int x0 = int(std::floor(r.left / s)), y0 = int(std::floor(r.top / s));
    const int x1 = int(std::ceil((r.left + r.width) / s)),
              y1 = int(std::ceil((r.top + r.height) / s));
    wl_region_add(region, x0, y0, x1 - x0, y1 - y0);
  }
  buffer.regions.emplace(scale120, region);
  return region;
}

// --- The canvases -------------------------------------------------------------

WaylandFlies::Canvas& WaylandFlies::CanvasFor(Output& output, bool topmost) {
  std::unique_ptr<Canvas>& slot = output.canvases[topmost ? 1 : 0];
  if (slot) return *slot;
  slot = std::make_unique<Canvas>();
  Canvas& canvas = *slot;
  canvas.owner = this;
  canvas.surface = wl_compositor_create_surface(compositor_);
  canvas.role = zwlr_layer_shell_v1_get_layer_surface(
      layerShell_, canvas.surface, output.output,
      topmost ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, kNamespace);
  static const zwlr_layer_surface_v1_listener listener = {
      .configure =
          [](void* data, zwlr_layer_surface_v1* role, std::uint32_t serial, std::uint32_t width,
             std::uint32_t height) {
            auto* c = static_cast<Canvas*>(data);
            const platform::Size size{int(width), int(height)};
            if (c->configured) {
              // Answered by the next commit, with the picture at the new size.
              c->unanswered = serial;
              if (size != c->size) {
                c->size = size;
                c->dirty = true;
              }
              return;
            }
            zwlr_layer_surface_v1_ack_configure(role, serial);
            c->configured = true;
            c->size = size;
            c->dirty = true;
          },
      .closed =
          [](void* data, zwlr_layer_surface_v1*) {
            // Its output goes; so do the flies on it, which come back on another.
            static_cast<Canvas*>(data)->closed = true;
          },
  };
  zwlr_layer_surface_v1_add_listener(canvas.role, &listener, &canvas);
  if (viewporter_) canvas.viewport = wp_viewporter_get_viewport(viewporter_, canvas.surface);
  // The whole output, placed from its own corner whatever panels hold their
  // strips, so that a fly's place on it is its place on the output.
  zwlr_layer_surface_v1_set_anchor(
      canvas.role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(canvas.role, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(canvas.role, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      canvas.role, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  // Clear, and no pixel of it takes the pointer: only the flies on it do.
  wl_region* none = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(canvas.surface, none);
  wl_region_destroy(none);
  wl_surface_commit(canvas.surface);
  return canvas;
}

void WaylandFlies::DropCanvas(Output& output, int index) {
  std::unique_ptr<Canvas>& slot = output.canvases[index];
  if (!slot) return;
  for (auto& [id, fly] : flies_) {
    if (fly->canvas != slot.get()) continue;
    DropRole(*fly);
    fly->dirty = true;
  }
  if (slot->viewport) wp_viewport_destroy(slot->viewport);
  if (slot->role) zwlr_layer_surface_v1_destroy(slot->role);
  if (slot->surface) wl_surface_destroy(slot->surface);
  if (slot->clear) wl_buffer_destroy(slot->clear);
  slot.reset();
}

void WaylandFlies::CommitCanvas(Canvas& canvas) {
  canvas.dirty = false;
  if (!canvas.configured || canvas.size.width < 1 || canvas.size.height < 1) return;
  if (canvas.unanswered) {
    zwlr_layer_surface_v1_ack_configure(canvas.role, *canvas.unanswered);
    canvas.unanswered.reset();
  }
  // A layer surface shows only with a buffer: one clear pixel, stretched
  // over the output where the compositor can; else a clear output's worth.
  const platform::Size bufferSize = canvas.viewport ? platform::Size{1, 1} : canvas.size;
  if (!canvas.clear || canvas.clearSize != bufferSize) {
    if (canvas.clear) wl_buffer_destroy(canvas.clear);
    canvas.clear = nullptr;
    const std::vector<std::uint8_t> clear(std::size_t(bufferSize.width) * bufferSize.height * 4);
    const int fd = PixelFile(clear);
    if (fd < 0) return;
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(clear.size()));
    canvas.clear = wl_shm_pool_create_buffer(pool, 0, bufferSize.width, bufferSize.height,
                                             bufferSize.width * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    canvas.clearSize = bufferSize;
    wl_surface_attach(canvas.surface, canvas.clear, 0, 0);
    wl_surface_damage(canvas.surface, 0, 0, canvas.size.width, canvas.size.height);
  }
  if (canvas.viewport && canvas.shownSize != canvas.size)
    wp_viewport_set_destination(canvas.viewport, canvas.size.width, canvas.size.height);
  canvas.shownSize = canvas.size;
  wl_surface_commit(canvas.surface);
}

// --- The flies' surfaces ------------------------------------------------------

void WaylandFlies::MakeRole(Fly& fly, Output& output) {
  Canvas& canvas = CanvasFor(output, fly.topmost);
  fly.surface = wl_compositor_create_surface(compositor_);
  fly.sub = wl_subcompositor_get_subsurface(subcompositor_, fly.surface, canvas.surface);
  // A fly's pictures show when it commits them; only its moves wait for the
  // canvas, which commits once for all the flies that moved.
  wl_subsurface_set_desync(fly.sub);
  if (viewporter_) fly.viewport = wp_viewporter_get_viewport(viewporter_, fly.surface);
  if (fractionalScale_) {
    fly.fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScale_, fly.surface);
    static const wp_fractional_scale_v1_listener scaleListener = {
        .preferred_scale = [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
          auto* f = static_cast<Fly*>(data);
          f->owner->OnPreferredScale(*f, scale);
        }};
    wp_fractional_scale_v1_add_listener(fly.fractional, &scaleListener, &fly);
  }
  // Nothing but the pixels that show takes the pointer, from the first frame on.
  wl_region* none = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(fly.surface, none);
  wl_region_destroy(none);
  fly.canvas = &canvas;
  fly.outputName = output.name;
  fly.committed = nullptr;
  fly.committedScale = 0;
  fly.committedLogical = {};
  fly.committedMargin = {-1'000'000, -1'000'000};
}

void WaylandFlies::DropRole(Fly& fly) {
  if (fly.fractional) wp_fractional_scale_v1_destroy(fly.fractional);
  if (fly.viewport) wp_viewport_destroy(fly.viewport);
  if (fly.sub) wl_subsurface_destroy(fly.sub);
  if (fly.surface) wl_surface_destroy(fly.surface);
  fly.fractional = nullptr;
  fly.viewport = nullptr;
  fly.sub = nullptr;
  fly.surface = nullptr;
  fly.canvas = nullptr;
  fly.committed = nullptr;
  if (pointerFly_ == fly.id) pointerFly_ = {};
}

void WaylandFlies::Commit(Fly& fly) {
  fly.dirty = false;
  if (!fly.visible || !layerShell_) {
    // A hidden fly gives up its surface; showing it again makes a new one.
    if (fly.surface) DropRole(fly);
    return;
  }
  Output* output = OutputFor(fly);
  if (!output) return;
  const int wanted = fly.topmost ? 1 : 0;
  if (fly.surface && (fly.outputName != output->name ||
                      fly.canvas != output->canvases[wanted].get() || fly.canvas->closed))
    DropRole(fly);
  if (!fly.surface) MakeRole(fly, *output);

  const platform::MonitorInfo monitor = output->Info();
  const std::uint32_t scale120 =
      fly.preferred120 ? fly.preferred120 : std::uint32_t(std::lround(monitor.scale * 120));
  const double flyScale = scale120 / 120.0;
  const platform::Point margin = LogicalOffset(monitor, fly.pos);
  int bufferScale = 1;
  platform::Size logical{std::max(1, int(std::lround(fly.size.width / flyScale))),
                         std::max(1, int(std::lround(fly.size.height / flyScale)))};
  if (!viewporter_) {
    // Whole scales only, and only where the sprite divides evenly; else
    // the fly shows at its pixels' size rather than blurred or cut.
    const int whole = int(std::lround(flyScale));
    if (whole > 1 && std::abs(flyScale - whole) < 1e-6 && fly.size.width % whole == 0 &&
        fly.size.height % whole == 0)
      bufferScale = whole;
    logical = {fly.size.width / bufferScale, fly.size.height / bufferScale};
  }

  if (margin != fly.committedMargin) {
    // Takes effect with the canvas's next commit, together with every other
    // fly's move of this pass.
    wl_subsurface_set_position(fly.sub, margin.x, margin.y);
    fly.committedMargin = margin;
    fly.canvas->dirty = true;
  }
  bool changed = false;
  if (logical != fly.committedLogical) {
    changed = true;
    if (fly.viewport) wp_viewport_set_destination(fly.viewport, logical.width, logical.height);
    fly.committedLogical = logical;
  }
  const std::uint32_t inputScale = viewporter_ ? scale120 : std::uint32_t(bufferScale * 120);
  if (fly.shown && (fly.shown != fly.committed || inputScale != fly.committedScale)) {
    changed = true;
    if (!viewporter_) wl_surface_set_buffer_scale(fly.surface, bufferScale);
    wl_surface_set_input_region(fly.surface, RegionFor(*fly.shown, inputScale));
    wl_surface_attach(fly.surface, fly.shown->buffer, 0, 0);
    if (compositorVersion_ >= 4) {
      wl_surface_damage_buffer(fly.surface, 0, 0, fly.shown->size.width, fly.shown->size.height);
    } else {
      wl_surface_damage(fly.surface, 0, 0, logical.width, logical.height);
    }
    fly.shown->released = false;
    fly.committed = fly.shown;
    fly.committedScale = inputScale;
  }
  if (changed) wl_surface_commit(fly.surface);
}

// --- The pointer --------------------------------------------------------------

void WaylandFlies::OnSeatCapabilities(std::uint32_t caps) {
  const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
  if (has && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    static const wl_pointer_listener listener = {
        .enter =
            [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
               wl_fixed_t y) {
              auto* self = static_cast<WaylandFlies*>(data);
              self->pointerX_ = wl_fixed_to_double(x);
              self->pointerY_ = wl_fixed_to_double(y);
              self->OnPointerEnter(surface, serial);
            },
        .leave = [](void* data, wl_pointer*, std::uint32_t,
                    wl_surface*) { static_cast<WaylandFlies*>(data)->pointerFly_ = {}; },
        .motion =
            [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
              auto* self = static_cast<WaylandFlies*>(data);
              self->pointerX_ = wl_fixed_to_double(x);
              self->pointerY_ = wl_fixed_to_double(y);
              self->OnPointerMotion();
            },
        .button =
            [](void* data, wl_pointer*, std::uint32_t, std::uint32_t time, std::uint32_t button,
               std::uint32_t state) {
              static_cast<WaylandFlies*>(data)->OnPointerButton(time, button, state);
            },
        .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        .axis_value120 = nullptr,
    };
    wl_pointer_add_listener(pointer_, &listener, this);
  } else if (!has && pointer_) {
    if (wl_pointer_get_version(pointer_) >= 3) {
      wl_pointer_release(pointer_);
    } else {
      wl_pointer_destroy(pointer_);
    }
    pointer_ = nullptr;
    pointerFly_ = {};
  }
}

void WaylandFlies::OnPointerEnter(wl_surface* surface, std::uint32_t serial) {
  Fly* fly = FindSurface(surface);
  pointerFly_ = fly ? fly->id : platform::WindowId{};
  if (fly) {
    const Output* output = OutputNamed(fly->outputName);
    ShowArrow(serial, output ? int(std::ceil(output->Info().scale)) : 1);
  }
  // The compositor sends an enter also when a fly crawls under a resting
  // pointer: that touches it as much as a move onto it does.
  if (fly && input_.mouseMove) input_.mouseMove(fly->id);
}

void WaylandFlies::ShowArrow(std::uint32_t serial, int scale) {
  if (!pointer_) return;
  scale = std::max(1, scale);
  if (!cursorTheme_ || cursorThemeScale_ != scale) {
    if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
    // The theme and size the desktop gives every client; without a theme
    // installed the library's own arrow.
    const char* sizeText = std::getenv("XCURSOR_SIZE");
    int size = sizeText ? std::atoi(sizeText) : 0;
    if (size <= 0 || size > 256) size = 24;
    cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size * scale, shm_);
    cursorThemeScale_ = scale;
  }
  if (!cursorTheme_) return;
  wl_cursor* arrow = wl_cursor_theme_get_cursor(cursorTheme_, "default");
  if (!arrow) arrow = wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
  if (!arrow || arrow->image_count == 0) return;
  wl_cursor_image* image = arrow->images[0];
  if (!cursorSurface_) cursorSurface_ = wl_compositor_create_surface(compositor_);
  wl_surface_set_buffer_scale(cursorSurface_, scale);
  wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(image), 0, 0);
  wl_surface_damage(cursorSurface_, 0, 0, int(image->width), int(image->height));
  wl_surface_commit(cursorSurface_);
  wl_pointer_set_cursor(pointer_, serial, cursorSurface_, int(image->hotspot_x) / scale,
                        int(image->hotspot_y) / scale);
}

void WaylandFlies::OnPointerMotion() {
  if (pointerFly_ && Has(pointerFly_) && input_.mouseMove) input_.mouseMove(pointerFly_);
}

void WaylandFlies::OnPointerButton(std::uint32_t time, std::uint32_t button, std::uint32_t state) {
  if (button != BTN_LEFT || state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  Fly* fly = pointerFly_ ? Find(pointerFly_) : nullptr;
  if (!fly) return;
  // Where on its output, so that a fly that crawled between the presses
  // still tells two presses at one place from two at different places.
  const double x = fly->committedMargin.x + pointerX_, y = fly->committedMargin.y + pointerY_;
  const auto* hints = QGuiApplication::styleHints();
  const int distance = hints->mouseDoubleClickDistance();
  const bool twice =
      havePress_ && lastPressFly_ == fly->id &&
      std::uint32_t(time - lastPressTime_) <= std::uint32_t(hints->mouseDoubleClickInterval()) &&
      std::abs(x - lastPressX_) <= distance && std::abs(y - lastPressY_) <= distance;
  // A third press starts a new pair.
  havePress_ = !twice;
  lastPressFly_ = fly->id;
  lastPressTime_ = time;
  lastPressX_ = x;
  lastPressY_ = y;
  if (twice && input_.doubleClick) input_.doubleClick(fly->id);
}

}  // namespace buzzmote::x11
