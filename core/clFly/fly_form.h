// One fly on the desktop: its window, its timer, its position and its
// behaviour. The object is not a window itself; it refers to one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/component/application.h"
#include "core/component/form.h"
#include "core/component/timer.h"

namespace buzzmote::clFly {

class SpritePresenter;

// What a fly reads of the settings while it runs (the settings window
// implements it).
class FlySettings {
 public:
  virtual bool FlyFromCursor() const = 0;

 protected:
  ~FlySettings() = default;
};

// The numbers are fixed: traces and recordings carry them.
enum FlyMode : std::int32_t {
  fmCrawl = 0,  // crawling, grooming and pausing
  fmEnter = 1,  // coming back in from a screen edge
  fmAway = 2,   // off the screen, parked at (-50, -50)
  fmFlee = 3,   // flying off from the cursor
};

class TFlyForm {
 public:
  // Builds the fly and shows its window; the fly object lives exactly as long
  // as its window (it is released when the window is destroyed, by the roster
  // or at exit). A clash of window names destroys what was built and throws
  // "A component named ... already exists".
  static TFlyForm* Create(Application& app, SpritePresenter& presenter,
                          const FlySettings& settings);
  // Frees Timer, then Window, unless the window is gone already. Destroying
  // the window is the usual way to end a fly; never delete a fly from inside
  // one of its own handlers.
  ~TFlyForm();
  TFlyForm(const TFlyForm&) = delete;
  TFlyForm& operator=(const TFlyForm&) = delete;

  // Into or out of the topmost band; while a full-screen window covers the
  // fly's monitor the fly stays below it, and takes the band again when it
  // leaves.
  void SetTopmost(bool topmost);

  // Handlers: the window's show, double-click and mouse-move events and the
  // timer's event lead here.
  void FlyShow();
  void FlyDblClick();
  void FlyMouseMove();
  void FlyTimer();

  // Plans the next run or grooming spell and starts the timer with the pause.
  // The timer must be disabled, so that enabling it starts a full countdown.
  void PlanRun(bool newHeading);
  void StartRun(int steps, int heading, int groom, int pauseMs);
  // Puts Sprite on the window, at the window's current place.
  void DrawFly();

  // False once the window has been destroyed: the fly is then inert.
  bool HasWindow() const { return Window != nullptr; }

  // Fields, in the program's order.
  Form* Window = nullptr;
  ::buzzmote::Timer* Timer = nullptr;
  std::uint8_t Alpha = 0;
  std::string Sprite = "1_1";
  std::int32_t Frame = 1;
  double PosX = 0.0;
  double PosY = 0.0;
  std::int32_t BaseDirection = 0;
  std::int32_t StepsLeft = 0;
  std::int32_t Heading = 0;
  std::int32_t GroomLeft = 0;
  FlyMode Mode = fmCrawl;
  std::int32_t EnterLeft = 0;
  std::int32_t AwayLeft = 0;
  std::int32_t WobbleCount = 0;
  // The monitor the fly lives on (0 is the primary); PosX and PosY are in
  // its logical pixels, from its top-left corner.
  std::int32_t Monitor = 0;

 private:
  TFlyForm(Application& app, SpritePresenter& presenter, const FlySettings& settings);

  // Marks a handler of this fly as running. A message box inside a handler
  // runs a loop in which the fly's window may be destroyed; the fly object
  // then outlives it until the outermost handler has returned.
  class Running {
   public:
    explicit Running(TFlyForm& fly) : fly_(fly) { ++fly_.running_; }
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    TFlyForm& fly_;
  };

  static constexpr int kNameDraws = 8;
  std::string NewWindowName();
  void Tick();
  void WindowDestroying();
  // Finds the fly's monitor again after the layout changed; false when it
  // is gone, and the fly has left to come back on one that is left.
  bool FindOwnMonitor();
  void MoveToMonitor(int index);
  // Places the window as the topmost setting and the fly's monitor say.
  void PlaceInBand();
  // A full-screen window came to or left the fly's monitor, or the fly moved
  // to another: the window changes place only when that changes what covers it.
  void FollowFullScreen();
  int Random(int n) { return static_cast<int>(app_.Random(static_cast<std::uint32_t>(n))); }

  void SetSprite(bool grooming, int heading, int frame);

  void TraceFly();
  void TracePlan(bool newHeading, int pauseMs);
  void TraceTick();
  void TraceDraw();
  void TraceFlee();
  void TraceMonitor();

  Application& app_;
  SpritePresenter& presenter_;
  const FlySettings& settings_;
  int running_ = 0;
  // The number of Sprite (sprite_slot.h) as the tick set it; -1: look it up.
  int spriteSlot_ = 0;
  // Where the fly's monitor was when the fly moved onto it, in desktop
  // pixels: a monitor keeps its corner when resized or rescaled, and the
  // list of monitors may be in a new order after a change.
  platform::Point monitorCorner_;
  // What the program asked of the topmost band, and the corner of the
  // monitor whose full-screen window the fly's window stands below, if any.
  bool wantTopmost_ = false;
  std::optional<platform::Point> belowOn_;
};

}  // namespace buzzmote::clFly
