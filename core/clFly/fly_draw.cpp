// DrawFly: the fly's current sprite becomes the whole content of its window.
#include <string>

#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_presenter.h"
#include "core/component/error.h"
#include "core/desktop/desktop.h"

namespace buzzmote::clFly {

void TFlyForm::DrawFly() {
  platform::Platform& os = app_.Os();

  // 1. Layered, on every draw. A refusal is told and the draw goes on. The
  // box runs a message loop, in which this fly's window may be destroyed.
  const bool styled = os.SetLayeredStyle(Window->Handle());
  if (styled) {
    app_.SpellOver(Application::Spell::LayeredStyle);
  } else {
    app_.TellInSpell(Application::Spell::LayeredStyle, SystemErrorText(os.LastErrorText()),
                     platform::MessageIcon::None);
    if (!Window) return;
  }

  // 2-6. Decoded and premultiplied, at the scale of the fly's monitor; a
  // missing or broken sprite ends the draw here, with the window as it was.
  const double scale = desktop::MonitorOf(os, Monitor).scale;
  SpritePresenter::Lease lease = presenter_.Acquire();
  const platform::LayeredImage image = lease.Load(Sprite, spriteSlot_, scale);

  // 7-8. Sized to the sprite, at the place the window already has.
  Window->SetSize(image.size);
  const platform::Point at{Window->Left(), Window->Top()};

  // 10. The lease is held while the box is open: draws that run inside its
  // loop get a decoder and a bitmap of their own.
  if (!os.UpdateLayeredWindow(Window->Handle(), at, image, Alpha)) {
    // A window never made layered cannot be updated: that is the refused
    // style's failure, told in its own spell.
    if (styled)
      app_.TellInSpell(Application::Spell::LayeredUpdate, "No!!!!!", platform::MessageIcon::None);
    return;
  }
  app_.SpellOver(Application::Spell::LayeredUpdate);
  TraceDraw();
}

}  // namespace buzzmote::clFly
