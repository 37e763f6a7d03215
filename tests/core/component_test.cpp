// Components: names unique within an owner, and owners that destroy what they own.
#include <gtest/gtest.h>

#include "backends/sim/desktop.h"
#include "core/component/application.h"
#include "core/component/error.h"
#include "core/component/form.h"
#include "core/component/timer.h"

namespace buzzmote {
namespace {

// A component that notes its destruction in a shared log.
class Noted : public Component {
 public:
  // The log is held by reference and must outlive every Noted that writes to it.
  Noted(Component* owner, std::string label, std::vector<std::string>& log)
      : Component(owner), label_(std::move(label)), log_(log) {}
  ~Noted() override { log_.push_back(label_); }

 private:
  std::string label_;
  std::vector<std::string>& log_;
};

// Names clash only within one owner and regardless of case. The error message repeats the spelling
// that was asked for.
TEST(ComponentNames, UniqueWithinOneOwnerWithoutRegardToCase) {
  std::vector<std::string> log;
  Noted owner(nullptr, "owner", log);
  Noted other(nullptr, "other", log);
  auto* a = new Noted(&owner, "a", log);
  auto* b = new Noted(&owner, "b", log);
  auto* c = new Noted(&other, "c", log);
  a->SetName("Timer1");
  struct Case {
    Component* who;
    const char* name;
    const char* error;
  } cases[] = {
      {b, "Timer1", "A component named Timer1 already exists"},
      {b, "TIMER1", "A component named TIMER1 already exists"},
      {a, "Timer1", ""},  // its own name again
      {a, "timer1", ""},  // a new spelling of its own name
      {c, "timer1", ""},  // another owner
      {b, "", ""},        // unnamed components do not clash
  };
  // A rename that throws Error leaves its message; an empty message means it was accepted.
  for (const Case& k : cases) {
    std::string error;
    try {
      k.who->SetName(k.name);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, k.error) << k.name;
  }
  // Setting its own name in a new spelling replaces the stored spelling, and FindComponent matches
  // regardless of case.
  EXPECT_EQ(a->Name(), "timer1");
  EXPECT_EQ(owner.FindComponent("TIMER1"), a);
  EXPECT_EQ(b->Name(), "");
}

TEST(ComponentOwnership, DestroyingAnOwnerDestroysWhatItOwnsInListOrder) {
  std::vector<std::string> log;
  auto* owner = new Noted(nullptr, "owner", log);
  auto* a = new Noted(owner, "a", log);
  new Noted(a, "a1", log);
  auto* b = new Noted(owner, "b", log);
  new Noted(owner, "c", log);
  // Destroying b removes it from the owner's list at once, leaving a and c.
  Destroy(b);  // leaves the list at once
  EXPECT_EQ(owner->Components().size(), 2u);
  Destroy(owner);
  // "owner" is logged before "a" because the derived destructor body runs before the Component
  // base destroys what it owns. The owned components then go in list order, each with its own
  // children: a, a1, then c.
  EXPECT_EQ(log, (std::vector<std::string>{"b", "owner", "a", "a1", "c"}));
}

TEST(ComponentOwnership, AFormTakesItsWindowAndTimersWithIt) {
  sim::Desktop desk;
  Application app(desk);
  auto* form = new Form(app, &app, platform::WindowKind::Fly);
  form->SetName("frmPngFly1");
  auto* timer = new Timer(app, form);
  // The handler is set because a system timer exists only once there is one, and TimerCount checks
  // for it.
  timer->SetOnTimer([] {});
  platform::WindowId window = form->Handle();
  ASSERT_NE(desk.FindWindow(window), nullptr);
  // The form's name becomes its window's text.
  EXPECT_EQ(desk.FindWindow(window)->text, "frmPngFly1");
  EXPECT_EQ(desk.TimerCount(), 1u);
  Destroy(form);
  EXPECT_EQ(desk.FindWindow(window), nullptr);
  EXPECT_EQ(desk.TimerCount(), 0u);
  // Destroying the form also takes its window, its timer and its place in the application's list.
  EXPECT_TRUE(app.Components().empty());
}

TEST(ComponentOwnership, TheApplicationDestroysEveryFormAtTheEnd) {
  sim::Desktop desk;
  {
    Application app(desk);
    auto* main = new Form(app, &app, platform::WindowKind::MainForm);
    new Form(app, &app, platform::WindowKind::Fly);
    EXPECT_EQ(app.MainForm(), main);       // the first form made
    // Three windows: the two forms and the application's own window.
    EXPECT_EQ(desk.Windows().size(), 3u);  // with the application's own window
  }
  // Leaving the scope destroys the application, and with it every window.
  EXPECT_TRUE(desk.Windows().empty());
}

}  // namespace
}  // namespace buzzmote
