// The fly windows: small override-redirect X windows made and driven in raw
// xcb on Qt's own connection, so that moving one costs a request and never a
// round trip. Each sprite lives on the server once, as a pixmap that windows
// take as their background, with its input (and, without a compositing
// manager, its visible) shape made once as a server-side region, shared by
// the sprites whose shapes are the same.
#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backends/x11/fly_surfaces.h"
#include "backends/x11/xhandle.h"
#include "platform/platform.h"

namespace buzzmote::x11 {

class FlyWindows final : public FlySurfaces, public QAbstractNativeEventFilter {
 public:
  struct Input {
    std::function<void(platform::WindowId)> mouseMove;
    std::function<void(platform::WindowId)> doubleClick;
    bool verbose = false;  // say on standard error which kind of window the flies are
  };

  FlyWindows(xcb_connection_t* connection, int screenNumber, Input input);
  ~FlyWindows() override;

  // Whether a compositing manager ran at start: true per-pixel alpha; else
  // each window is cut to the shape of its sprite.
  bool Composited() const { return composited_; }

  void Create(platform::WindowId id) override;
  void Destroy(platform::WindowId id) override;
  bool Has(platform::WindowId id) const override { return Find(id) != nullptr; }
  void SetText(platform::WindowId id, std::string_view text) override;
  void Show(platform::WindowId id, bool visible) override;
  void Move(platform::WindowId id, platform::Point topLeft) override;
  void Resize(platform::WindowId id, platform::Size size) override;
  void Raise(platform::WindowId id) override;
  void SetTopmost(platform::WindowId id, bool topmost) override;
  // Out of the topmost band, just below `sibling`, a child of the root.
  void PutBelow(platform::WindowId id, xcb_window_t sibling);
  bool Update(platform::WindowId id, platform::Point topLeft, const platform::LayeredImage& image,
              std::uint8_t constantAlpha) override;
  xcb_window_t NativeWindow(platform::WindowId id) const;

  bool RestackWanted() const override { return restackWanted_; }
  void RestackTopmost() override;
  void Flush() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // A region with a number no other region ever has: a fly tells the shape
  // it has by the number, without holding the region.
  struct Shape {
    std::shared_ptr<const XRegion> region;
    std::uint64_t serial = 0;
  };
  struct Surface {
    platform::Size size;
    XPixmap picture;
    Shape input;  // pixels with alpha above 0
  };
  struct SurfaceKey {
    std::uint64_t key;
    std::uint8_t alpha;
    bool operator==(const SurfaceKey&) const = default;
  };
  struct SurfaceKeyHash {
    std::size_t operator()(const SurfaceKey& k) const {
      return std::hash<std::uint64_t>()(k.key) * 31 + k.alpha;
    }
  };
  struct Fly {
    XWindow window;
    platform::Point pos;
    platform::Size size{1, 1};
    bool mapped = false;
    bool topmost = false;
    std::uint64_t order = 0;
    const Surface* shown = nullptr;
    std::uint64_t shape = 0;       // the serial of its input shape; 0: the empty one
    std::unique_ptr<Surface> own;  // for images that come without a key
    // The surfaces this fly showed last, found without the shared table: a
    // walk comes round to the same six frames, a grooming spell to five.
    std::array<std::pair<SurfaceKey, const Surface*>, 8> recent{};
    std::uint8_t nextRecent = 0;
  };

  // Every call of a tick names the same fly: the last one found is kept at hand.
  Fly* Find(platform::WindowId id) const;
  const Surface& SurfaceFor(Fly& fly, const platform::LayeredImage& image, std::uint8_t alpha);
  void Move(Fly& fly, platform::Point topLeft);
  void Resize(Fly& fly, platform::Size size);
  // `shared`: the region may serve other surfaces with the same shape, and
  // is kept for them.
  std::unique_ptr<Surface> MakeSurface(const platform::LayeredImage& image, std::uint8_t alpha,
                                       bool shared);
  Shape RegionFromMask(int width, int height, const std::vector<std::uint8_t>& inside, bool shared);
  void PutImage(xcb_drawable_t target, xcb_gcontext_t gc, std::uint8_t format, std::uint8_t depth,
                int width, int height, int stride, const std::vector<std::uint8_t>& data);
  void Show(Fly& fly, const Surface& surface);
  void OnButtonPress(const xcb_button_press_event_t& event);

  xcb_connection_t* c_;
  const xcb_setup_t* setup_;
  xcb_screen_t* screen_ = nullptr;
  Input input_;
  bool composited_ = false;
  std::uint8_t depth_ = 0;
  xcb_visualid_t visual_ = 0;
  xcb_visualtype_t visualType_{};
  XColormap colormap_;
  XGC pictureGc_;
  XGC maskGc_;
  XRegion emptyRegion_;
  std::unordered_map<std::string_view, xcb_atom_t> atoms_;
  xcb_atom_t atomNetWmName_ = 0, atomUtf8_ = 0, atomStacking_ = 0, atomActive_ = 0;

  // By window id: ids are handed out one after another, and a tick finds its
  // fly with one index rather than a hash lookup.
  std::vector<std::unique_ptr<Fly>> flies_;
  std::unordered_map<xcb_window_t, std::uint32_t> byWindow_;
  std::unordered_map<SurfaceKey, std::unique_ptr<Surface>, SurfaceKeyHash> surfaces_;
  // Shapes by their bitmap (width and height first), for the surfaces of surfaces_.
  std::unordered_map<std::string, Shape> shapes_;
  std::uint64_t nextShape_ = 1;
  mutable std::uint32_t lastId_ = 0;
  mutable Fly* lastFly_ = nullptr;
  std::uint64_t nextOrder_ = 0;
  bool restackWanted_ = false;

  // The last left press, for telling a double click.
  xcb_window_t lastPressWindow_ = 0;
  xcb_timestamp_t lastPressTime_ = 0;
  int lastPressX_ = 0, lastPressY_ = 0;
};

}  // namespace buzzmote::x11
