// The fly windows on a Wayland compositor that offers layer surfaces: each
// fly a subsurface of a clear layer surface that covers its output, on the
// top layer while the fly is topmost (over the windows, and under a
// full-screen one, which the compositor sees to) and on the bottom layer
// (over the wallpaper, under the windows) while not, with no exclusive zone and never
// the keyboard. (A layer surface per fly, placed by its margins, makes the
// compositor lay out every layer surface of the output at every move: on
// sway, program and compositor time per move grew with the count of flies.)
// A fly's input region is its sprite's shown pixels (input_shape.h), so that a click on a clear
// pixel reaches the window below, which no X request can ask of Xwayland.
//
// The connection is the program's own (Qt keeps its own for the shell), its
// socket watched by the Qt loop. Every sprite is one wl_shm buffer, written
// once and attached again whenever a fly shows that frame; a buffer is never
// written after it is made, so one in the compositor's hands is never
// touched. Desktop pixels are the outputs' device pixels with each output's
// corner at its logical position, as the toolkit gives screens elsewhere:
// a fly's buffer is the sprite at the output's scale, and wp_viewporter
// makes it the logical size, for crisp flies at any scale.
//
// Leaves out: raising one fly above another (they keep the order they
// were made in), a fly's title (layer surfaces have none), and the work
// area's corner (the protocol tells only the size that other clients' panels
// leave: each output's work area starts at its corner).
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/x11/fly_surfaces.h"
#include "backends/x11/wayland_outputs.h"
#include "platform/platform.h"

struct wl_buffer;
struct wl_compositor;
struct wl_cursor_theme;
struct wl_display;
struct wl_output;
struct wl_pointer;
struct wl_region;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
class QSocketNotifier;

namespace buzzmote::x11 {

class WaylandFlies final : public QObject, public FlySurfaces {
 public:
  struct Input {
    std::function<void(platform::WindowId)> mouseMove;
    std::function<void(platform::WindowId)> doubleClick;
    std::function<void()> monitorsChanged;
    bool verbose = false;  // say on standard error how the flies are shown
  };

  // Connects to the compositor of WAYLAND_DISPLAY and learns what it
  // offers; null when there is none to connect to. Nothing of Qt is
  // touched, so this can decide how the toolkit is to start.
  static std::unique_ptr<WaylandFlies> Connect();
  ~WaylandFlies() override;

  bool HasLayerShell() const { return layerShell_ != nullptr; }
  // Once the toolkit's application exists: from now on the compositor's
  // events come in through its loop.
  void Start(Input input);

  void Create(platform::WindowId id) override;
  void Destroy(platform::WindowId id) override;
  bool Has(platform::WindowId id) const override { return flies_.count(id.value) != 0; }
  void SetText(platform::WindowId, std::string_view) override {}
  void Show(platform::WindowId id, bool visible) override;
  void Move(platform::WindowId id, platform::Point topLeft) override;
  void Resize(platform::WindowId id, platform::Size size) override;
  void Raise(platform::WindowId) override {}
  void SetTopmost(platform::WindowId id, bool topmost) override;
  bool Update(platform::WindowId id, platform::Point topLeft, const platform::LayeredImage& image,
              std::uint8_t constantAlpha) override;
  void Flush() override;

  // The outputs, the one at the desktop's origin first.
  std::vector<platform::MonitorInfo> Monitors() const;

 private:
  // One layer surface per output and layer, clear and taking no input,
  // that the flies on it are subsurfaces of: a fly moves by its place on
  // the canvas, which the compositor takes without laying out the output's
  // layers again, as it does for every layer surface whose margins change.
  struct Canvas {
    WaylandFlies* owner = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* role = nullptr;
    wp_viewport* viewport = nullptr;
    wl_buffer* clear = nullptr;
    platform::Size clearSize;
    platform::Size size;       // the output's logical size, as configured
    platform::Size shownSize;  // the size committed
    bool configured = false;
    bool closed = false;
    bool dirty = false;  // flies moved, or the size changed: the next pass commits it
    std::optional<std::uint32_t> unanswered;  // the last configure since the last commit
  };
  struct Output {
    WaylandFlies* owner = nullptr;
    std::uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    // Never shown: the compositor's configures tell the size panels leave.
    wl_surface* probe = nullptr;
    zwlr_layer_surface_v1* probeLayer = nullptr;
    std::uint64_t order = 0;
    std::unique_ptr<Canvas> canvases[2];  // the bottom layer's, the top layer's
    OutputFacts facts;
    bool done = false;
    platform::MonitorInfo Info() const { return MonitorOfOutput(facts); }
  };
  // One sprite frame on the compositor's side. Never written again once made.
  struct Buffer {
    wl_buffer* buffer = nullptr;
    platform::Size size;
    std::vector<platform::Rect> input;  // in buffer pixels
    // The input region for each scale it was shown at (in 120ths): a
    // region's contents are copied when it is set, so one serves every fly.
    std::unordered_map<std::uint32_t, wl_region*> regions;
    bool released = true;
  };
  struct Fly {
    WaylandFlies* owner = nullptr;
    platform::WindowId id;
    wl_surface* surface = nullptr;
    wl_subsurface* sub = nullptr;
    Canvas* canvas = nullptr;  // the canvas it is on, while it has a surface
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    std::uint32_t outputName = 0;  // the output it is on; 0: none yet
    std::uint32_t preferred120 = 0;
    platform::Point pos;
    platform::Size size{1, 1};
    bool visible = false;
    bool topmost = false;
    bool dirty = false;
    Buffer* shown = nullptr;      // what the fly shows, or is to show at the next commit
    Buffer* committed = nullptr;  // what it showed at the last commit
    std::uint32_t committedScale = 0;
    platform::Size committedLogical;
    platform::Point committedMargin{-1'000'000, -1'000'000};
    std::unique_ptr<Buffer> own;  // for images that come without a key
  };
  struct BufferKey {
    std::uint64_t key;
    std::uint8_t alpha;
    bool operator==(const BufferKey&) const = default;
  };
  struct BufferKeyHash {
    std::size_t operator()(const BufferKey& k) const {
      return std::hash<std::uint64_t>()(k.key) * 31 + k.alpha;
    }
  };

  explicit WaylandFlies(wl_display* display);

  // Listeners: the compositor's events, by libwayland's C callbacks.
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  void AddOutput(std::uint32_t name, std::uint32_t version);
  void WatchXdgOutput(Output& output);
  void ProbeWorkArea(Output& output);
  void DropOutput(Output& output);
  void OutputsChanged();
  void OnPreferredScale(Fly& fly, std::uint32_t scale120);
  void OnSeatCapabilities(std::uint32_t caps);
  void OnPointerEnter(wl_surface* surface, std::uint32_t serial);
  // A surface has no pointer image of its own: the arrow, at the fly's scale.
  void ShowArrow(std::uint32_t serial, int scale);
  void OnPointerMotion();
  void OnPointerButton(std::uint32_t time, std::uint32_t button, std::uint32_t state);

  Fly* Find(platform::WindowId id);
  Fly* FindSurface(wl_surface* surface);
  Output* OutputFor(const Fly& fly);
  Output* OutputNamed(std::uint32_t name);
  std::unique_ptr<Buffer> MakeBuffer(const platform::LayeredImage& image, std::uint8_t alpha);
  void DestroyBuffer(Buffer& buffer);
  wl_region* RegionFor(Buffer& buffer, std::uint32_t scale120);
  Canvas& CanvasFor(Output& output, bool topmost);
  void DropCanvas(Output& output, int index);
  void CommitCanvas(Canvas& canvas);
  void MakeRole(Fly& fly, Output& output);
  void DropRole(Fly& fly);
  void Commit(Fly& fly);
  void ReadEvents();
  void Failed();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  std::uint32_t compositorVersion_ = 0;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_cursor_theme* cursorTheme_ = nullptr;
  int cursorThemeScale_ = 0;
  wl_surface* cursorSurface_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  std::uint32_t layerShellVersion_ = 0;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::uint64_t nextOutputOrder_ = 0;

  Input input_;
  QSocketNotifier* readable_ = nullptr;
  QSocketNotifier* writable_ = nullptr;
  bool failed_ = false;

  std::unordered_map<std::uint32_t, std::unique_ptr<Fly>> flies_;
  std::unordered_map<BufferKey, std::unique_ptr<Buffer>, BufferKeyHash> buffers_;
  // Own buffers that the compositor still reads from, after their fly moved on.
  std::vector<std::unique_ptr<Buffer>> retired_;

  // The fly under the pointer, and the last left press, for a double click.
  platform::WindowId pointerFly_;
  double pointerX_ = 0, pointerY_ = 0;  // surface-local
  platform::WindowId lastPressFly_;
  std::uint32_t lastPressTime_ = 0;
  double lastPressX_ = 0, lastPressY_ = 0;  // the output's logical pixels
  bool havePress_ = false;
};

}  // namespace buzzmote::x11
