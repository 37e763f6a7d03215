/*
 * Creates and drives small override-redirect X windows, the flies, over an xcb connection, and
 * draws each one from a premultiplied BGRA image. The constructor uses a 32-bit TrueColor visual
 * when a compositing manager owns the _NET_WM_CM_S selection. Otherwise it uses the root visual
 * and cuts a bounding shape from the image. Update resizes, moves and repaints a fly: images with
 * a nonzero key become pixmap-and-region Surfaces cached by key and alpha and shared among flies,
 * while key-zero images are uploaded for one fly only. nativeEventFilter routes pointer events on
 * fly windows to the Input callbacks and flags a restack when the root's stacking or active-window
 * property changes, which RestackTopmost acts on.
 */
#include "backends/x11/flies.h"

#include "backends/x11/input_shape.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <xcb/shape.h>
#include <xcb/xfixes.h>
#include <xcb/xproto.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace buzzmote::x11 {
namespace {

// Motion and enter events feed mouseMove, and presses feed double-click detection.
constexpr std::uint32_t kFlyEvents =
    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_ENTER_WINDOW;

// Counts the zero bits below the lowest set bit, so 0xf800 gives 11; a zero mask gives 0.
int MaskShift(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Counts the set bits, so 0xf800 gives 5.
int MaskBits(std::uint32_t mask) {
  int bits = 0;
  for (; mask; mask >>= 1)
    bits += mask & 1;
  return bits;
}

// Scales an 8-bit value to the mask's width and moves it into place. With mask 0xf800, 200 becomes
// 200 >> 3 = 25, then 25 << 11 = 0xc800. A 10-bit mask widens the value instead: 200 << 2 = 800.
std::uint32_t Channel(std::uint32_t value8, std::uint32_t mask) {
  int bits = MaskBits(mask);
  std::uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
  return (v << MaskShift(mask)) & mask;
}

}  // namespace

FlyWindows::FlyWindows(xcb_connection_t* connection, int screenNumber, Input input)
    : c_(connection), setup_(xcb_get_setup(connection)), input_(std::move(input)) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup_);
  // The "!screen_" test takes the first screen, so screen_ is set even when screenNumber matches
  // none; a later match replaces it.
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
    if (i == screenNumber || !screen_) screen_ = it.data;
  }

  // The protocol asks every client to agree on a version before the first
  // XFixes request; the reply also tells us the extension is there.
  auto version = xcb_xfixes_query_version_reply(
      c_, xcb_xfixes_query_version(c_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
      nullptr);
  // A failed query leaves version null and counts as missing; the program only warns and goes on.
  bool haveFixes = version && version->major_version >= 2;
  std::free(version);
  if (!haveFixes)
    std::fprintf(stderr, "buzzmote: the X server lacks XFixes 2; flies cannot be shaped\n");

  // This selection is per screen, and an owner means a compositing manager is running there.
  const std::string cm = "_NET_WM_CM_S" + std::to_string(screenNumber);
  const char* names[] = {cm.c_str(),
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_SKIP_TASKBAR",
                         "_NET_WM_STATE_SKIP_PAGER",
                         "_NET_WM_STATE_STICKY",
                         "_NET_WM_PID",
                         "_NET_CLIENT_LIST_STACKING",
                         "_NET_ACTIVE_WINDOW"};
  // All intern requests are sent before any reply is awaited, so the round trips overlap; a failed
  // reply leaves that atom 0.
  xcb_intern_atom_cookie_t cookies[std::size(names)];
  for (std::size_t i = 0; i < std::size(names); ++i)
    cookies[i] = xcb_intern_atom(c_, 0, std::strlen(names[i]), names[i]);
  xcb_atom_t got[std::size(names)] = {};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (auto* reply = xcb_intern_atom_reply(c_, cookies[i], nullptr)) {
      got[i] = reply->atom;
      std::free(reply);
    }
  }
  // The indices follow the order of names; index 0 is used only for the selection-owner query
  // below.
  atomNetWmName_ = got[1];
  atomUtf8_ = got[2];
  atoms_["state"] = got[3];
  atoms_["skipTaskbar"] = got[4];
  atoms_["skipPager"] = got[5];
  atoms_["sticky"] = got[6];
  atoms_["pid"] = got[7];
  atomStacking_ = got[8];
  atomActive_ = got[9];

  // An owner of 0 means no compositing manager, and the root visual stays in use.
  xcb_window_t owner = 0;
  if (auto* reply =
          xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, got[0]), nullptr)) {
    owner = reply->owner;
    std::free(reply);
  }

  depth_ = screen_->root_depth;
  visual_ = screen_->root_visual;
  bool argbFound = false;
  // Only the first 32-bit TrueColor visual is taken, and only when a compositing manager exists.
  // Until one is found, visualType_ tracks the root visual, so it always describes the visual the
  // flies will use.
  for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (owner && !argbFound && d.data->depth == 32 &&
          v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        argbFound = true;
        depth_ = 32;
        visual_ = v.data->visual_id;
        visualType_ = *v.data;
      }
      if (!argbFound && v.data->visual_id == screen_->root_visual) visualType_ = *v.data;
    }
  }
  composited_ = argbFound;
  if (composited_) {
    // A window whose visual differs from the root's needs a colormap made for that visual.
    xcb_colormap_t cmap = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, cmap, screen_->root, visual_);
    colormap_ = XColormap(c_, cmap);
  }
  // Either way the flies are as good as this desktop allows: told only when asked.
  if (input_.verbose && composited_) {
    std::fprintf(stderr,
                 "buzzmote: compositing manager found: flies are 32-bit ARGB windows with "
                 "per-pixel alpha\n");
  } else if (input_.verbose) {
    std::fprintf(stderr,
                 "buzzmote: no compositing manager%s: flies are shaped windows with hard "
                 "edges\n",
                 owner ? " with a 32-bit visual" : "");
  }

  // This empty region hides unshaped windows and lets clicks fall through clear ones.
  xcb_xfixes_region_t empty = xcb_generate_id(c_);
  xcb_xfixes_create_region(c_, empty, 0, nullptr);
  emptyRegion_ = XRegion(c_, empty);
}

// Flies are cleared before the surfaces that their shown and recent pointers refer to.
FlyWindows::~FlyWindows() {
  flies_.clear();
  surfaces_.clear();
  shapes_.clear();
  xcb_flush(c_);
}

// A one-entry cache of the last id looked up; Create and Destroy drop it for the id they touch.
// Ids out of range or destroyed give null.
FlyWindows::Fly* FlyWindows::Find(platform::WindowId id) const {
  if (id.value == lastId_ && lastFly_) return lastFly_;
  if (id.value >= flies_.size() || !flies_[id.value]) return nullptr;
  lastId_ = id.value;
  lastFly_ = flies_[id.value].get();
  return lastFly_;
}

xcb_window_t FlyWindows::NativeWindow(platform::WindowId id) const {
  const Fly* fly = Find(id);
  return fly ? fly->window.get() : 0;
}

// The window starts at 1x1 at the origin; Update gives it its real size and place.
void FlyWindows::Create(platform::WindowId id) {
  auto fly = std::make_unique<Fly>();
  xcb_window_t w = xcb_generate_id(c_);
  if (composited_) {
    // The border pixel and colormap must be given for a window whose depth
    // differs from its parent's.
    const std::uint32_t values[] = {0, 0, 1, kFlyEvents, colormap_.get()};
    xcb_create_window(c_, depth_, w, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      visual_,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                          XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
  } else {
    const std::uint32_t values[] = {screen_->black_pixel, 1, kFlyEvents};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Nothing is seen before the first sprite gives the window its shape.
    xcb_xfixes_set_window_shape_region(c_, w, XCB_SHAPE_SK_BOUNDING, 0, 0, emptyRegion_.get());
  }
  // The fly takes ownership of the window id.
  fly->window = XWindow(c_, w);
  // A clear window must not catch the clicks meant for what lies below.
  xcb_xfixes_set_window_shape_region(c_, w, XCB_SHAPE_SK_INPUT, 0, 0, emptyRegion_.get());

  // For pagers, taskbars and tools that look at override-redirect windows:
  // the fly is on every workspace, in no task list, and wants no focus.
  static const char kClass[] = "buzzmote\0Buzzmote";
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof kClass, kClass);
  // WM_HINTS has nine 32-bit fields; only the flags and input fields are set, and the rest stay
  // zero.
  const std::uint32_t hints[9] = {1 /* InputHint */, 0 /* input: False */};
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                      hints);
  // The state atoms from the constructor: skip taskbar, skip pager, sticky.
  const xcb_atom_t state[] = {atoms_["skipTaskbar"], atoms_["skipPager"], atoms_["sticky"]};
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atoms_["state"], XCB_ATOM_ATOM, 32, 3, state);
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atoms_["pid"], XCB_ATOM_CARDINAL, 32, 1, &pid);

  // The creation order is what RestackTopmost sorts the topmost band by.
  fly->order = nextOrder_++;
  byWindow_[w] = id.value;
  // A reused id must not return the cached pointer to a fly that is about to be replaced.
  if (lastId_ == id.value) lastFly_ = nullptr;
  if (id.value >= flies_.size()) flies_.resize(id.value + 1);
  flies_[id.value] = std::move(fly);
}

// Destroy forgets the window in the event lookup and drops any half-made double-click on it. The
// slot in flies_ stays, emptied, so other ids keep their indices.
void FlyWindows::Destroy(platform::WindowId id) {
  Fly* fly = Find(id);
  if (!fly) return;
  lastFly_ = nullptr;
  byWindow_.erase(fly->window.get());
  if (lastPressWindow_ == fly->window.get()) lastPressWindow_ = 0;
  flies_[id.value].reset();
}

// The same bytes go into the legacy WM_NAME and the UTF-8 _NET_WM_NAME, so older and newer tools
// both see a name.
void FlyWindows::SetText(platform::WindowId id, std::string_view text) {
  Fly* fly = Find(id);
  if (!fly) return;
  xcb_window_t w = fly->window.get();
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      text.size(), text.data());
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atomNetWmName_, atomUtf8_, 8, text.size(),
                      text.data());
}

void FlyWindows::Show(platform::WindowId id, bool visible) {
  Fly* fly = Find(id);
  // Repeated calls with the same state send nothing.
  if (!fly || fly->mapped == visible) return;
  fly->mapped = visible;
  if (visible) {
    xcb_map_window(c_, fly->window.get());
  } else {
    xcb_unmap_window(c_, fly->window.get());
  }
}

void FlyWindows::Move(platform::WindowId id, platform::Point topLeft) {
  if (Fly* fly = Find(id)) Move(*fly, topLeft);
}

// Unchanged positions are skipped so that each frame sends no needless configure request.
void FlyWindows::Move(Fly& fly, platform::Point topLeft) {
  if (fly.pos == topLeft) return;
  fly.pos = topLeft;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(topLeft.x),
                                  static_cast<std::uint32_t>(topLeft.y)};
  xcb_configure_window(c_, fly.window.get(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
}

void FlyWindows::Resize(platform::WindowId id, platform::Size size) {
  if (Fly* fly = Find(id)) Resize(*fly, size);
}

void FlyWindows::Resize(Fly& fly, platform::Size size) {
  // X refuses zero-sized windows, so such sizes are ignored and the old size is kept.
  if (size.width < 1 || size.height < 1 || fly.size == size) return;
  fly.size = size;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(size.width),
                                  static_cast<std::uint32_t>(size.height)};
  xcb_configure_window(c_, fly.window.get(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
}

void FlyWindows::Raise(platform::WindowId id) {
  Fly* fly = Find(id);
  if (!fly) return;
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c_, fly->window.get(), XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void FlyWindows::SetTopmost(platform::WindowId id, bool topmost) {
  Fly* fly = Find(id);
  if (!fly) return;
  fly->topmost = topmost;
  // Entering the band puts a window at its top; leaving it keeps the window
  // where it stands, above the ordinary windows until one is raised over it.
  if (topmost) Raise(id);
}

// A fly placed under a sibling leaves the topmost band, so a later restack will not lift it again.
void FlyWindows::PutBelow(platform::WindowId id, xcb_window_t sibling) {
  Fly* fly = Find(id);
  if (!fly) return;
  fly->topmost = false;
  const std::uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
  xcb_configure_window(c_, fly->window.get(),
                       XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
}

// Raising the band in ascending creation order leaves the newest fly highest. For example, orders
// 3, 1 and 2 are raised as 1, 2, 3, so 3 ends on top. Unmapped and non-topmost flies are left
// alone.
void FlyWindows::RestackTopmost() {
  restackWanted_ = false;
  std::vector<const Fly*> band;
  for (const auto& fly : flies_)
    if (fly && fly->topmost && fly->mapped) band.push_back(fly.get());
  std::sort(band.begin(), band.end(),
            [](const Fly* a, const Fly* b) { return a->order < b->order; });
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  for (const Fly* fly : band)
    xcb_configure_window(c_, fly->window.get(), XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void FlyWindows::Flush() {
  xcb_flush(c_);
}

void FlyWindows::PutImage(xcb_drawable_t target, xcb_gcontext_t gc, std::uint8_t format,
                          std::uint8_t depth, int width, int height, int stride,
                          const std::vector<std::uint8_t>& data) {
  // Large images go in bands of rows that fit one request.
  const std::size_t maxBytes = std::size_t{xcb_get_maximum_request_length(c_)} * 4 - 32;
  // At least one row goes per request, even when a single row is longer than the limit.
  const int rowsPerRequest = std::max<int>(1, static_cast<int>(maxBytes / stride));
  for (int y = 0; y < height; y += rowsPerRequest) {
    int rows = std::min(rowsPerRequest, height - y);
    xcb_put_image(c_, format, target, gc, width, rows, 0, y, 0, depth, rows * stride,
                  data.data() + std::size_t(y) * stride);
  }
}

// RegionFromMask packs the per-pixel flags into a 1-bit bitmap in the server's own bitmap format,
// then asks XFixes for a region covering the set bits.
FlyWindows::Shape FlyWindows::RegionFromMask(int width, int height,
                                             const std::vector<std::uint8_t>& inside, bool shared) {
  const int unit = setup_->bitmap_format_scanline_unit;
  const int pad = setup_->bitmap_format_scanline_pad;
  // The row length is rounded up to the scanline pad in bits, then turned into bytes. Width 20
  // with pad 32 gives 32 bits, so 4 bytes per row.
  const int stride = (width + pad - 1) / pad * pad / 8;
  const bool lsbBits = setup_->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
  const bool lsbBytes = setup_->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  std::vector<std::uint8_t> bits(std::size_t(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!inside[std::size_t(y) * width + x]) continue;
      // The bit order picks the bit inside a scanline unit, and the byte order picks the byte.
      // With unit 32, MSB-first bits and x = 3, the bit is 28. LSB-first bytes then put it in byte
      // 3, and MSB-first bytes in byte 0, at bit 4 either way.
      int bit = lsbBits ? x % unit : unit - 1 - x % unit;
      int byteInUnit = lsbBytes ? bit / 8 : unit / 8 - 1 - bit / 8;
      bits[std::size_t(y) * stride + (x / unit) * (unit / 8) + byteInUnit] |=
          std::uint8_t(1u << (bit % 8));
    }
  }
  // The cache key is the width, the height and the packed bits together, so equal masks from
  // different surfaces share one region and one serial.
  std::string name;
  if (shared) {
    const std::int32_t dims[] = {width, height};
    name.assign(reinterpret_cast<const char*>(dims), sizeof dims);
    name.append(bits.begin(), bits.end());
    if (auto it = shapes_.find(name); it != shapes_.end()) return it->second;
  }
  xcb_pixmap_t pm = xcb_generate_id(c_);
  xcb_create_pixmap(c_, 1, pm, screen_->root, width, height);
  XPixmap bitmap(c_, pm);
  // A GC works only on drawables of the depth it was made for, so masks get their own GC, created
  // lazily on the first 1-bit pixmap.
  if (!maskGc_) {
    xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pm, 0, nullptr);
    maskGc_ = XGC(c_, gc);
  }
  PutImage(pm, maskGc_.get(), XCB_IMAGE_FORMAT_XY_PIXMAP, 1, width, height, stride, bits);
  xcb_xfixes_region_t id = xcb_generate_id(c_);
  xcb_xfixes_create_region_from_bitmap(c_, id, pm);
  // The serial is what Show compares to skip resending a shape it already set.
  Shape shape{std::make_shared<const XRegion>(c_, id), nextShape_++};
  if (shared) shapes_.emplace(std::move(name), shape);
  return shape;
}

std::unique_ptr<FlyWindows::Surface> FlyWindows::MakeSurface(const platform::LayeredImage& image,
                                                             std::uint8_t alpha, bool shared) {
  const int w = image.size.width, h = image.size.height;
  const std::size_t n = std::size_t(w) * h;
  auto surface = std::make_unique<Surface>();
  surface->size = image.size;

  // Four bytes per pixel are laid out for the pixmap, plus one visibility flag per pixel for the
  // shape.
  std::vector<std::uint8_t> pixels(n * 4);
  std::vector<std::uint8_t> visible(n);
  const bool lsb = setup_->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      const std::uint8_t* p = image.bgra + i * 4;
      // The constant alpha scales the whole premultiplied pixel.
      std::uint32_t b = p[0] * alpha / 255, g = p[1] * alpha / 255, r = p[2] * alpha / 255,
                    a = p[3] * alpha / 255;
      // Input is judged on the image's own alpha, with the constant alpha passed alongside.
      visible[i] = TakesInput(p[3], alpha);
      std::uint32_t value;
      if (composited_) {
        // ARGB visuals take premultiplied pixels, which is what we were given.
        value = a << 24 | r << 16 | g << 8 | b;
      } else {
        // Without blending a pixel is drawn or not: every pixel that has
        // any alpha is drawn in its own colour at full strength.
        if (a) {
          // Undoes the premultiplication so that drawn pixels keep their colour. For example, r =
          // 64 with a = 128 gives 64 * 255 / 128 = 127.
          r = std::min<std::uint32_t>(255, r * 255 / a);
          g = std::min<std::uint32_t>(255, g * 255 / a);
          b = std::min<std::uint32_t>(255, b * 255 / a);
        }
        // The channels go into the positions and widths given by the visual's masks.
        value = Channel(r, visualType_.red_mask) | Channel(g, visualType_.green_mask) |
                Channel(b, visualType_.blue_mask);
      }
      std::uint8_t* out = pixels.data() + i * 4;
      // Each 32-bit pixel is written in the server's image byte order.
      for (int k = 0; k < 4; ++k)
        out[k] = std::uint8_t(value >> (lsb ? 8 * k : 8 * (3 - k)));
    }
  }

  xcb_pixmap_t pm = xcb_generate_id(c_);
  xcb_create_pixmap(c_, depth_, pm, screen_->root, w, h);
  surface->picture = XPixmap(c_, pm);
  // The GC is made for depth_ pixmaps and reused for every later surface.
  if (!pictureGc_) {
    xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pm, 0, nullptr);
    pictureGc_ = XGC(c_, gc);
  }
  PutImage(pm, pictureGc_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, depth_, w, h, w * 4, pixels);
  // One region serves as the input shape and, when nothing blends, as the
  // visible shape too: what shows is what takes the clicks.
  surface->input = RegionFromMask(w, h, visible, shared);
  return surface;
}

void FlyWindows::Show(Fly& fly, const Surface& surface) {
  xcb_window_t w = fly.window.get();
  // Frames of one grooming spell often have the same shape: only a new one is sent.
  const bool newShape = fly.shape != surface.input.serial;
  // With compositing, alpha hides clear pixels, so the bounding shape stays the full window;
  // without it the shape does the hiding.
  if (newShape && !composited_)
    xcb_xfixes_set_window_shape_region(c_, w, XCB_SHAPE_SK_BOUNDING, 0, 0,
                                       surface.input.region->get());
  const std::uint32_t background = surface.picture.get();
  xcb_change_window_attributes(c_, w, XCB_CW_BACK_PIXMAP, &background);
  // A zero width and height clear the whole window, which repaints it from the new background
  // pixmap.
  xcb_clear_area(c_, 0, w, 0, 0, 0, 0);
  if (newShape) {
    xcb_xfixes_set_window_shape_region(c_, w, XCB_SHAPE_SK_INPUT, 0, 0,
                                       surface.input.region->get());
    fly.shape = surface.input.serial;
  }
  // Update compares this pointer to skip showing a surface that is already up.
  fly.shown = &surface;
}

bool FlyWindows::Update(platform::WindowId id, platform::Point topLeft,
                        const platform::LayeredImage& image, std::uint8_t constantAlpha) {
  Fly* fly = Find(id);
  // Returns false, doing nothing, for an unknown fly or an empty image.
  if (!fly || !image.bgra || image.size.width < 1 || image.size.height < 1) return false;
  Resize(*fly, image.size);
  Move(*fly, topLeft);
  if (image.key == 0) {
    // Nothing says these pixels come again: upload them for this window alone.
    fly->own = MakeSurface(image, constantAlpha, /*shared=*/false);
    Show(*fly, *fly->own);
    return true;
  }
  const Surface& surface = SurfaceFor(*fly, image, constantAlpha);
  if (fly->shown != &surface) {
    Show(*fly, surface);
    // The window now shows a shared surface, so any surface it owned is no longer needed.
    fly->own.reset();
  }
  return true;
}

// Each fly keeps a small ring of recent surfaces and checks it before the shared map. A miss in
// both builds the surface once and stores it under its key and alpha. The slot that is written
// next is overwritten in turn.
const FlyWindows::Surface& FlyWindows::SurfaceFor(Fly& fly, const platform::LayeredImage& image,
                                                  std::uint8_t alpha) {
  const SurfaceKey key{image.key, alpha};
  for (const auto& [k, surface] : fly.recent)
    if (surface && k == key) return *surface;
  auto it = surfaces_.find(key);
  if (it == surfaces_.end())
    it = surfaces_.emplace(key, MakeSurface(image, alpha, /*shared=*/true)).first;
  fly.recent[fly.nextRecent] = {key, it->second.get()};
  fly.nextRecent = static_cast<std::uint8_t>((fly.nextRecent + 1) % fly.recent.size());
  return *it->second;
}

void FlyWindows::OnButtonPress(const xcb_button_press_event_t& event) {
  // Only the first button counts toward double-clicks.
  if (event.detail != XCB_BUTTON_INDEX_1) return;
  auto it = byWindow_.find(event.event);
  if (it == byWindow_.end()) return;
  const auto* hints = QGuiApplication::styleHints();
  const int distance = hints->mouseDoubleClickDistance();
  // The time difference is taken in the unsigned timestamp type, so it stays correct when server
  // time wraps. With a 400 ms interval, presses at 1000 and 1300 on the same window within the
  // distance form a pair.
  const bool twice = lastPressWindow_ == event.event &&
                     xcb_timestamp_t(event.time - lastPressTime_) <=
                         xcb_timestamp_t(hints->mouseDoubleClickInterval()) &&
                     std::abs(event.root_x - lastPressX_) <= distance &&
                     std::abs(event.root_y - lastPressY_) <= distance;
  // A third press starts a new pair, as on the desktops the program knows.
  lastPressWindow_ = twice ? 0 : event.event;
  // The time and place of every press on a fly are kept, whether or not it completed a pair.
  lastPressTime_ = event.time;
  lastPressX_ = event.root_x;
  lastPressY_ = event.root_y;
  if (twice && input_.doubleClick) input_.doubleClick(platform::WindowId{it->second});
}

// Events on fly windows are consumed by returning true; everything else, including the root
// property changes, passes on to Qt.
bool FlyWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit of response_type marks events sent by other clients; masking it treats them like
  // real ones.
  switch (event->response_type & 0x7f) {
    case XCB_MOTION_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      auto it = byWindow_.find(e->event);
      if (it == byWindow_.end()) return false;
      if (input_.mouseMove) input_.mouseMove(platform::WindowId{it->second});
      return true;
    }
    case XCB_ENTER_NOTIFY: {
      // A fly crawling under a resting cursor counts as touched, as when the
      // cursor moves onto it.
      const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
      auto it = byWindow_.find(e->event);
      if (it == byWindow_.end()) return false;
      if (input_.mouseMove) input_.mouseMove(platform::WindowId{it->second});
      return true;
    }
    case XCB_BUTTON_PRESS: {
      const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
      if (!byWindow_.count(e->event)) return false;
      OnButtonPress(*e);
      return true;
    }
    case XCB_BUTTON_RELEASE: {
      const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(event);
      // Releases on flies are swallowed so that they match the presses taken above.
      return byWindow_.count(e->event) != 0;
    }
    case XCB_PROPERTY_NOTIFY: {
      // The window manager publishes each change of its stacking order.
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // Only a flag is set here; RestackTopmost does the work later, when the caller decides.
      if (e->window == screen_->root && (e->atom == atomStacking_ || e->atom == atomActive_))
        restackWanted_ = true;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace buzzmote::x11
