/*
 * Renders the simulated desktop into an RGBA Frame. Paint first makes sure the cached background
 * is current: black around the monitors, a vertical gradient on each monitor, and the primary's
 * taskbar with a tray square. It then copies that background into the output and walks the z-order
 * list from its end to its front, so windows at the front are painted last and cover the rest.
 * Layered windows are alpha-blended from their stored image, the settings window is drawn as boxes
 * for its controls, and any other window is a plain face-coloured rectangle. A Canvas shifts
 * desktop coordinates by the desktop's top-left corner and cuts every fill to the frame and to an
 * optional clip box.
 */
#include "backends/sim/compositor.h"

#include <algorithm>
#include <cstring>

namespace buzzmote::sim {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kSkyTop{46, 74, 98};
constexpr Rgb kSkyBottom{112, 146, 160};
constexpr Rgb kTaskbar{32, 36, 44};
constexpr Rgb kTray{222, 186, 90};
constexpr Rgb kFace{240, 240, 240};
constexpr Rgb kCaption{0, 84, 166};
constexpr Rgb kEdge{160, 160, 160};
constexpr Rgb kDark{64, 64, 64};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kLink{0, 102, 204};
constexpr Rgb kFocus{0, 120, 215};

constexpr int kCaptionHeight = 22;

// Drawing in desktop pixels onto a frame whose top-left corner is `origin`.
class Canvas {
 public:
  // The clip box is kept in frame pixels with exclusive right and bottom edges. It starts as the
  // whole frame.
  explicit Canvas(Frame& f, platform::Point origin = {})
      : f_(f), origin_(origin), clip_{0, 0, f.size.width, f.size.height} {}

  // Later drawing stays inside this rectangle (and the frame).
  void Clip(int x, int y, int w, int h) {
    // With origin (-1920, 0), Clip(0, 0, 100, 50) stores the box {1920, 0, 2020, 50}.
    x -= origin_.x;
    y -= origin_.y;
    clip_ = {x, y, x + w, y + h};
  }
  void Unclip() { clip_ = {0, 0, f_.size.width, f_.size.height}; }

  void Fill(int x, int y, int w, int h, Rgb c) {
    x -= origin_.x;
    y -= origin_.y;
    // The rectangle is intersected with the frame and the clip box. An empty or negative width or
    // height gives x1 <= x0 or y1 <= y0, and then nothing is written.
    int x0 = std::max({x, 0, clip_.x0}), y0 = std::max({y, 0, clip_.y0});
    int x1 = std::min({x + w, f_.size.width, clip_.x1});
    int y1 = std::min({y + h, f_.size.height, clip_.y1});
    for (int yy = y0; yy < y1; ++yy) {
      std::uint8_t* p = Row(yy) + x0 * 4;
      for (int xx = x0; xx < x1; ++xx, p += 4) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        // Every filled pixel is opaque, so the frame's alpha stays 255 wherever something was
        // drawn.
        p[3] = 255;
      }
    }
  }
  // Four one-pixel strips, with the corners written twice.
  void Outline(int x, int y, int w, int h, Rgb c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
  // Premultiplied BGRA over what is there, scaled by a constant alpha.
  void Blend(const Window& w) {
    // Blend uses the stored contentSize, not the window's size. It ignores the clip box and checks
    // only the frame's bounds, pixel by pixel.
    platform::Size s = w.contentSize;
    unsigned ca = w.constantAlpha;
    for (int sy = 0; sy < s.height; ++sy) {
      int y = w.pos.y - origin_.y + sy;
      if (y < 0 || y >= f_.size.height) continue;
      const std::uint8_t* src = &w.content[static_cast<std::size_t>(sy) * s.width * 4];
      for (int sx = 0; sx < s.width; ++sx, src += 4) {
        int x = w.pos.x - origin_.x + sx;
        // Fully transparent source pixels are skipped, so the background under them stays
        // untouched.
        if (x < 0 || x >= f_.size.width || src[3] == 0) continue;
        std::uint8_t* d = Row(y) + x * 4;
        // The source is BGRA and the frame is RGBA, so channels 0 and 2 swap. For source alpha 128
        // at constant alpha 255, a = 128 and keep = 127. The destination alpha byte is not
        // written.
        unsigned a = Scale(src[3], ca);
        unsigned keep = 255 - a;
        d[0] = static_cast<std::uint8_t>(std::min(255u, Scale(src[2], ca) + Scale(d[0], keep)));
        d[1] = static_cast<std::uint8_t>(std::min(255u, Scale(src[1], ca) + Scale(d[1], keep)));
        d[2] = static_cast<std::uint8_t>(std::min(255u, Scale(src[0], ca) + Scale(d[2], keep)));
      }
    }
  }

 private:
  // Multiplies by a/255 and rounds to nearest. Scale(v, 255) returns v, and Scale(255, 128)
  // returns 128.
  static unsigned Scale(unsigned v, unsigned a) { return (v * a + 127) / 255; }
  // No bounds check is made here; every caller keeps y inside the frame first.
  std::uint8_t* Row(int y) { return &f_.rgba[static_cast<std::size_t>(y) * f_.size.width * 4]; }
  struct Box {
    int x0, y0, x1, y1;
  };
  Frame& f_;
  platform::Point origin_;
  Box clip_;
};

// Moves num/den of the way from a to b, per channel, with integer division truncating toward zero.
// Mix(kFace, kEdge, 1, 3) gives 240 + (-80)/3 = 214. A den of 0 is treated as 1.
Rgb Mix(Rgb a, Rgb b, int num, int den) {
  auto m = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(x + (y - x) * num / std::max(den, 1));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// The settings window as boxes: a caption bar, the face, and each control in
// a shape that tells its kind and state.
void PaintForm(Canvas& c, const Window& w) {
  // pos is the client area's top-left corner. The caption bar sits above it, and a 3-pixel kEdge
  // border goes round the caption and the client area together.
  int x = w.pos.x, y = w.pos.y;
  c.Fill(x - 3, y - kCaptionHeight - 3, w.size.width + 6, w.size.height + kCaptionHeight + 6,
         kEdge);
  c.Fill(x, y - kCaptionHeight, w.size.width, kCaptionHeight, kCaption);
  c.Fill(x, y, w.size.width, w.size.height, kFace);
  // A control placed outside the client area is not seen.
  c.Clip(x, y, w.size.width, w.size.height);
  for (std::size_t i = 0; i < w.controls.size(); ++i) {
    const Control& k = w.controls[i];
    // A control's place is its pos.x and top, plus the same values of each ancestor. The walk
    // stops at a negative or out-of-range parent index.
    int cx = x + k.pos.x, cy = y + k.top;
    for (int p = k.parent; p >= 0 && p < static_cast<int>(w.controls.size());
         p = w.controls[p].parent) {
      cx += w.controls[p].pos.x;
      cy += w.controls[p].top;
    }
    int cw = k.size.width, ch = k.size.height;
    using K = platform::ControlKind;
    switch (k.kind) {
      case K::GroupBox:
        c.Outline(cx, cy + 6, cw, ch - 6, kEdge);
        break;
      case K::CheckBox:
        c.Fill(cx, cy + 2, 13, 13, kWhite);
        c.Outline(cx, cy + 2, 13, 13, kDark);
        if (k.checked) c.Fill(cx + 3, cy + 5, 7, 7, kDark);
        // The label is a grey bar right of the 13-pixel box, and its width is held at zero or
        // more.
        c.Fill(cx + 18, cy + 6, std::max(cw - 22, 0), 4, kEdge);
        break;
      case K::SpinEdit:
        c.Fill(cx, cy, cw, ch, kWhite);
        c.Outline(cx, cy, cw, ch, kDark);
        c.Fill(cx + cw - 14, cy + 1, 13, ch - 2, kFace);
        // The text bar grows by 6 pixels for each byte of text and is capped at cw - 20.
        c.Fill(cx + 4, cy + ch / 2 - 2, std::min<int>(6 * static_cast<int>(k.text.size()), cw - 20),
               4, kDark);
        break;
      case K::Button:
      case K::FlatButton:
        c.Fill(cx, cy, cw, ch, Mix(kFace, kEdge, 1, 3));
        // A default button gets the dark outline; any other button gets the edge colour.
        c.Outline(cx, cy, cw, ch, k.isDefault ? kDark : kEdge);
        break;
      case K::Image:
        c.Outline(cx, cy, cw, ch, Mix(kFace, kEdge, 1, 2));
        break;
      case K::LinkLabel:
        c.Fill(cx, cy + ch - 3, cw, 2, kLink);
        break;
      case K::Label:
        c.Fill(cx, cy + ch / 2 - 2, cw, 4, kEdge);
        break;
    }
    // The focus ring lies 2 pixels outside the control.
    if (w.focusedControl == static_cast<int>(i)) c.Outline(cx - 2, cy - 2, cw + 4, ch + 4, kFocus);
  }
  // Unclip is needed so later windows are not cut to this form's client area.
  c.Unclip();
}

}  // namespace

// Each monitor with its own sky, black between and around them; the
// primary's taskbar below its work area, with the tray at its right end.
void Compositor::PaintBackground(const Desktop& desk, platform::Size canvas) {
  // The cached background is rebuilt only when the canvas size, the monitors, the work area or the
  // presence of the tray icon changes.
  platform::Size work = desk.WorkArea();
  bool tray = desk.Tray().has_value();
  const std::vector<MonitorSpec>& monitors = desk.Monitors();
  if (background_.size == canvas && backgroundMonitors_ == monitors && backgroundWork_ == work &&
      backgroundTray_ == tray) {
    return;
  }
  background_.size = canvas;
  // Zero-filled bytes would leave alpha at 0. The black fill below makes the space between
  // monitors opaque.
  background_.rgba.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0);
  const platform::Rect desktop = DesktopBounds(monitors);
  Canvas c(background_, {desktop.left, desktop.top});
  c.Fill(desktop.left, desktop.top, canvas.width, canvas.height, {0, 0, 0});
  for (const MonitorSpec& m : monitors) {
    const platform::Rect& r = m.bounds;
    // Row y takes y/height of the way down the gradient, so the last row stops just short of
    // kSkyBottom.
    for (int y = 0; y < r.height; ++y)
      c.Fill(r.left, r.top + y, r.width, 1, Mix(kSkyTop, kSkyBottom, y, r.height));
  }
  const platform::Rect& screen = monitors.front().bounds;
  // The bar's height is the primary's height minus the work area's height, held at zero or more. A
  // 1080-pixel screen with a 1040-pixel work area gives 40.
  int bar = std::max(screen.height - work.height, 0);
  const int barTop = screen.top + screen.height - bar;
  c.Fill(screen.left, barTop, screen.width, bar, kTaskbar);
  // The tray square has a side of bar - 8 and sits 4 pixels below the bar's top, at its right end.
  // A 40-pixel bar gives a 32x32 square starting 40 pixels from the right edge.
  if (tray && bar >= 8)
    c.Fill(screen.left + screen.width - bar, barTop + 4, bar - 8, bar - 8, kTray);
  // The cache keys are stored only after the picture is complete.
  backgroundMonitors_ = monitors;
  backgroundWork_ = work;
  backgroundTray_ = tray;
}

void Compositor::Paint(const Desktop& desk, platform::Size canvas, Frame& out) {
  PaintBackground(desk, canvas);
  out.size = canvas;
  // The output gets a copy of the background, so drawing windows never touches the cache.
  out.rgba = background_.rgba;
  const platform::Rect desktop = DesktopBounds(desk.Monitors());
  Canvas c(out, {desktop.left, desktop.top});
  const auto& z = desk.ZOrder();
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    const Window* w = desk.FindWindow(*it);
    if (!w || !w->visible) continue;
    if (w->layered) {
      // A layered window that has had no image yet draws nothing.
      if (w->HasContent()) c.Blend(*w);
    } else if (w->kind == platform::WindowKind::MainForm) {
      PaintForm(c, *w);
    } else {
      c.Fill(w->pos.x, w->pos.y, w->size.width, w->size.height, kFace);
    }
  }
}

}  // namespace buzzmote::sim
