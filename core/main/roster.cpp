#include "core/main/roster.h"

#include <string_view>

#include "core/component/form.h"
#include "core/desktop/desktop.h"

namespace buzzmote::main {

namespace {

constexpr std::string_view kFlyPrefix = "frmPngFly";

// Walks the application's list from the last component to the first, so
// that destroying one (which takes it off the list) leaves the indices still
// to visit where they were.
template <typename F>
void ForEachFlyDownward(Application& app, F&& f) {
  for (std::size_t i = app.Components().size(); i-- > 0;) {
    if (i >= app.Components().size()) continue;
    Component* component = app.Components()[i];
    if (IsFlyWindow(*component)) f(static_cast<Form&>(*component));
  }
}

}  // namespace

bool IsFlyWindow(const Component& component) {
  return dynamic_cast<const Form*>(&component) != nullptr &&
         std::string_view(component.Name()).starts_with(kFlyPrefix);
}

void CreateStartFlies(Application& app, const FlyFactory& makeFly,
                      const clFly::FlySettings& settings, int count,
                      const std::function<bool()>& onTop) {
  // A close taken between two flies ends the start as Exit does: the flies
  // not made yet would only be destroyed again.
  for (int i = 0; i < count && !app.Terminated(); ++i) {
    makeFly(settings, onTop());
    app.ProcessMessages();
  }
}

void AddFlies(const FlyFactory& makeFly, const clFly::FlySettings& settings, int count) {
  for (int i = 0; i < count; ++i)
    makeFly(settings, true);
}

void CloseAllFlies(Application& app) {
  ForEachFlyDownward(app, [](Form& fly) { Destroy(&fly); });
}

void ApplyTopmostToAll(Application& app, bool topmost) {
  platform::Platform& os = app.Os();
  ForEachFlyDownward(app, [&](Form& fly) {
    // A fly that keeps out of the way of full-screen windows places itself.
    if (fly.onTopmost) {
      fly.onTopmost(topmost);
      return;
    }
    desktop::SetDesktopOwner(os, fly.Handle());
    desktop::SetTopmost(os, fly.Handle(), topmost);
  });
}

}  // namespace buzzmote::main
