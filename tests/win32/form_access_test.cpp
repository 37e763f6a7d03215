// The settings window for a keyboard user and a screen reader, under a real
// user32: no focus where nobody sees it, a control focused again when the
// window comes back, and a name and role for every control as Active
// Accessibility reads them.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "backends/win32/form.h"
// after the system header they need
#include <oleacc.h>

#include "backends/win32/text.h"
#include "core/main/face.h"
#include "core/main/main_form_layout.h"
#include "resources/resources.h"
#include "tests/win32/pump.h"

namespace buzzmote::win32 {
namespace {

using platform::ControlInputKind;
namespace m = main;

using win32test::Pump;

struct FaceCase {
  const char* what;
  m::Language language;
};

void PrintTo(const FaceCase& c, std::ostream* os) {
  *os << c.what;
}

class FormAccess : public testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MainFormWindow::Events events;
    events.input = [this](int control, const platform::ControlInput& input) {
      inputs.push_back({control, input.kind});
    };
    form = std::make_unique<MainFormWindow>(
        Layout(), std::move(events), [](std::string_view name) { return resources::Find(name); });
  }
  void TearDown() override {
    form.reset();
    CoUninitialize();
  }
  const platform::FormLayout& Layout() const { return m::FaceOf(GetParam().language).form; }
  HWND Window(int control) const { return form->Control(control); }

  // What the program does to show the window and to hide it with OK.
  void ShowAsTheProgramDoes(int focus) {
    SetFocus(form->Handle());
    form->Focus(focus);
    ShowWindow(form->Handle(), SW_SHOW);
    SetForegroundWindow(form->Handle());
    Pump(200);
  }
  void HideAsOkDoes() {
    ShowWindow(form->Handle(), SW_HIDE);
    Pump(200);
  }

  std::unique_ptr<MainFormWindow> form;
  std::vector<std::pair<int, ControlInputKind>> inputs;
};

// Button1 lies below the client area: it is neither shown nor a tab stop; every other
// control that the table makes a tab stop is one.
TEST_P(FormAccess, OnlyControlsThatCanBeSeenAreShownAndTabStops) {
  ShowAsTheProgramDoes(m::chbOnTop);
  for (int i = 0; i < m::kControlCount; ++i) {
    const platform::ControlSpec& spec = Layout().controls[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string(spec.name));
    const bool seen = platform::InClientArea(Layout(), static_cast<std::size_t>(i));
    EXPECT_EQ(IsWindowVisible(Window(i)) != FALSE, seen);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Window(i), GWL_STYLE));
    const bool stop = spec.tabOrder >= 0 && spec.kind != platform::ControlKind::GroupBox && seen;
    EXPECT_EQ((style & WS_TABSTOP) != 0, stop);
  }
}

// Hidden with OK while it was the active window and shown again, the window gave the
// focus to itself, where no key does anything: it goes to the control, and Tab reaches
// the program.
TEST_P(FormAccess, EachShowingPutsTheFocusOnAControl) {
  for (int focus : {m::chbOnTop, m::bOK, m::sedFly}) {
    SCOPED_TRACE(focus);
    ShowAsTheProgramDoes(focus);
    EXPECT_EQ(GetFocus(), Window(focus)) << "first showing";
    HideAsOkDoes();
    ShowAsTheProgramDoes(focus);
    ASSERT_EQ(GetFocus(), Window(focus)) << "showing again";
    inputs.clear();
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_TAB;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
    Pump(200);
    EXPECT_EQ(inputs,
              (std::vector<std::pair<int, ControlInputKind>>{{focus, ControlInputKind::KeyTab}}));
    HideAsOkDoes();
  }
}

struct Read {
  std::wstring name;
  long role = 0;
  long state = 0;
  HRESULT found = E_FAIL;  // of the object, then of its name and role
  HRESULT named = E_FAIL;
  HRESULT roled = E_FAIL;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << std::hex << "object 0x" << r.found << ", name 0x" << r.named << ", role 0x"
             << r.roled << std::dec;
}

Read ReadClient(HWND window) {
  Read out;
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) ||
      !object)
    return out;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  out.named = object->get_accName(self, &name);
  if (out.named == S_OK && name) out.name = name;
  SysFreeString(name);
  VARIANT v;
  VariantInit(&v);
  out.roled = object->get_accRole(self, &v);
  if (SUCCEEDED(out.roled) && v.vt == VT_I4) out.role = v.lVal;
  VariantClear(&v);
  if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4) out.state = v.lVal;
  VariantClear(&v);
  object->Release();
  return out;
}

std::wstring Trimmed(std::string_view text) {
  const std::wstring wide = Wide(text);
  const auto first = wide.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  return wide.substr(first, wide.find_last_not_of(L' ') - first + 1);
}

// Each control as a screen reader reads it: the count field and its arrows by the label's
// text, the picture and the like glyph by names of their own, the link as a link.
TEST_P(FormAccess, ScreenReadersReadEveryControlByNameAndRole) {
  ShowAsTheProgramDoes(m::chbOnTop);
  const auto& c = Layout().controls;
  const auto caption = [&](int i) { return Trimmed(c[static_cast<std::size_t>(i)].caption); };
  const auto spoken = [&](int i) { return Wide(c[static_cast<std::size_t>(i)].spokenName); };
  struct Case {
    int control;
    std::wstring name;
    long role;
  };
  const Case cases[] = {
      {m::lbHomePage, caption(m::lbHomePage), ROLE_SYSTEM_LINK},
      {m::Image1, spoken(m::Image1), ROLE_SYSTEM_GRAPHIC},
      {m::bLike, spoken(m::bLike), ROLE_SYSTEM_PUSHBUTTON},
      {m::Button1, L"Button1", ROLE_SYSTEM_PUSHBUTTON},
      {m::GroupBox1, caption(m::GroupBox1), ROLE_SYSTEM_GROUPING},
      {m::chbFlyFromCursor, caption(m::chbFlyFromCursor), ROLE_SYSTEM_CHECKBUTTON},
      {m::chbOnTop, caption(m::chbOnTop), ROLE_SYSTEM_CHECKBUTTON},
      {m::chbStartup, caption(m::chbStartup), ROLE_SYSTEM_CHECKBUTTON},
      {m::Label1, caption(m::Label1), ROLE_SYSTEM_STATICTEXT},
      {m::sedFly, caption(m::Label1), ROLE_SYSTEM_TEXT},
      {m::bOK, caption(m::bOK), ROLE_SYSTEM_PUSHBUTTON},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(c[static_cast<std::size_t>(k.control)].name));
    const Read read = ReadClient(Window(k.control));
    EXPECT_EQ(Utf8(read.name), Utf8(k.name)) << read;
    EXPECT_EQ(read.role, k.role) << read;
    // A reader skips what nobody can see.
    const bool seen = platform::InClientArea(Layout(), static_cast<std::size_t>(k.control));
    EXPECT_EQ((read.state & STATE_SYSTEM_INVISIBLE) == 0, seen);
  }
  const Read arrows = ReadClient(form->Arrows(m::sedFly));
  EXPECT_EQ(Utf8(arrows.name), Utf8(caption(m::Label1))) << arrows;
  EXPECT_EQ(arrows.role, ROLE_SYSTEM_SPINBUTTON) << arrows;
}

INSTANTIATE_TEST_SUITE_P(Win32, FormAccess,
                         testing::Values(FaceCase{"Chinese", m::Language::Chinese},
                                         FaceCase{"English", m::Language::English}),
                         [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace buzzmote::win32
