/*
 * Builds a simulated desktop with a sprite presenter, an application and a main form, and gives
 * the fly tests ways to set a fly's state and read back what it wrote. The trace is a list of flat
 * JSON lines. Events keeps the lines from the mark onward that carry a given "ev" value, Drawn
 * takes the sprite field of the draw lines, and Field pulls one value out of a line. Put writes a
 * state straight into a fly's fields without running a tick.
 */
#include "tests/clFly/fly_world.h"

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/component/form.h"

namespace buzzmote::clFly::testing {

namespace {

constexpr platform::FormLayout kMainLayout{.name = "frmMain",
                                           .caption = "Buzzmote",
                                           .position = {100, 100},
                                           .clientSize = {300, 200},
                                           .icon = {},
                                           .controls = {},
                                           .stepUpName = {},
                                           .stepDownName = {}};

sim::DesktopOptions Sized(platform::Size screen, platform::Size workArea) {
  sim::DesktopOptions options;
  options.screen = screen;
  options.workArea = workArea;
  return options;
}

}  // namespace

// BaseDirection is not part of the state, so tests that need it set it themselves.
void Put(TFlyForm& fly, const FlyState& s) {
  fly.Mode = s.mode;
  fly.PosX = s.x;
  fly.PosY = s.y;
  fly.Heading = s.heading;
  fly.Frame = s.frame;
  fly.StepsLeft = s.steps;
  fly.GroomLeft = s.groom;
  fly.EnterLeft = s.enter;
  fly.AwayLeft = s.away;
  fly.WobbleCount = s.wobble;
}

FlyWorld::FlyWorld(sim::DesktopOptions options, SpritePresenter::Keep keep)
    : desk(options), presenter(desk, keep), app(desk) {
  app.SetTitle("Buzzmote");
  // Tracing is on by default; tests that do not want it turn it off afterwards.
  desk.KeepTrace();
  MakeMainForm(app);
}

Form* MakeMainForm(Application& app) {
  auto* main = new Form(app, &app, platform::WindowKind::MainForm, &kMainLayout);
  main->SetName("frmMain");
  return main;
}

FlyWorld::FlyWorld(platform::Size screen, platform::Size workArea)
    : FlyWorld(Sized(screen, workArea)) {}

FlyWorld::~FlyWorld() = default;

const sim::Window& FlyWorld::WindowOf(const TFlyForm& fly) const {
  return *desk.FindWindow(fly.Window->Handle());
}

std::vector<std::string> FlyWorld::Events(std::string_view ev) const {
  // The quotes and colon in the tag make the match exact, so "plan" matches "ev":"plan" but not a
  // longer event name. Lines before mark_ are skipped.
  const std::string tag = "\"ev\":\"" + std::string(ev) + "\"";
  std::vector<std::string> out;
  const auto& lines = desk.TraceLines();
  for (std::size_t i = mark_; i < lines.size(); ++i) {
    if (lines[i].find(tag) != std::string::npos) out.push_back(lines[i]);
  }
  return out;
}

std::vector<std::string> FlyWorld::Drawn() const {
  std::vector<std::string> out;
  for (const auto& line : Events("draw"))
    out.push_back(Field(line, "sprite"));
  return out;
}

std::string Field(std::string_view line, std::string_view key) {
  // Matching on the quoted key followed by a colon keeps "x" from matching "wx". A quoted value
  // runs to the next quote; any other value runs to the next comma or closing brace. A missing key
  // gives an empty string.
  const std::string tag = "\"" + std::string(key) + "\":";
  auto at = line.find(tag);
  if (at == std::string_view::npos) return {};
  at += tag.size();
  if (line[at] == '"') {
    const auto end = line.find('"', at + 1);
    return std::string(line.substr(at + 1, end - at - 1));
  }
  const auto end = line.find_first_of(",}", at);
  return std::string(line.substr(at, end - at));
}

RandomGenerator ReseedAlike(FlyWorld& world) {
  // The copy is seeded with b + (b − a) from two counter reads before app.Randomize runs; the
  // planner test needs this copy to draw the same numbers as the fly.
  const std::uint64_t a = world.desk.PerformanceCounter();
  const std::uint64_t b = world.desk.PerformanceCounter();
  world.app.Randomize();
  RandomGenerator copy;
  copy.Seed(b + (b - a));
  return copy;
}

std::vector<std::uint8_t> Expected(platform::Platform& os, std::string_view sprite) {
  SpriteDecoder decoder;
  decoder.Load(os, sprite);
  SpriteBitmap bitmap;
  bitmap.Build(decoder);
  return {bitmap.Pixels().begin(), bitmap.Pixels().end()};
}

std::span<const std::uint8_t> ResourceOverlay::FindResource(std::string_view name) {
  // Resources named in the overlay win; any other name goes to the desktop.
  if (auto it = resources.find(name); it != resources.end()) return it->second;
  return desk_.FindResource(name);
}

}  // namespace buzzmote::clFly::testing
