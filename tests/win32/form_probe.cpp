// form_probe focus | names: the running program's settings window, looked at
// from another process as a keyboard user and a screen reader meet it.
//   focus: one line "INDEX VISIBLE INSIDE" for the control with the keyboard
//          focus (INDEX its place in the control table, -1 for the window
//          itself or none; VISIBLE 1 when shown; INSIDE 1 when some of it
//          lies in the window's client area).
//   names: one line "INDEX ROLE STATE NAME" for each control window, as
//          Active Accessibility reads its client area (ROLE and STATE in hex).
// Exit status 1 when no settings window is shown.
#include "backends/win32/system.h"
// after the system header it needs
#include <oleacc.h>

#include <cstdio>
#include <string>

#include "backends/win32/message.h"

namespace {

constexpr int kFirstControlId = 100;  // the form's first control's id

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The control a window belongs to: an arrow belongs to its field.
int IndexOf(HWND form, HWND window) {
  for (HWND w = window; w && w != form; w = GetParent(w)) {
    if (GetParent(w) == form) return GetDlgCtrlID(w) - kFirstControlId;
  }
  return -1;
}

int Focus(HWND form) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info)) return 1;
  HWND focus = info.hwndFocus;
  const int index = focus ? IndexOf(form, focus) : -1;
  RECT client{}, at{};
  GetClientRect(form, &client);
  bool inside = false;
  if (index >= 0) {
    GetWindowRect(focus, &at);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&at), 2);
    RECT common{};
    inside = IntersectRect(&common, &client, &at) != FALSE;
  }
  std::printf("%d %d %d\n", index, focus && IsWindowVisible(focus) ? 1 : 0, inside ? 1 : 0);
  return 0;
}

void PrintName(int index, HWND window) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) ||
      !object) {
    std::printf("%d none\n", index);
    return;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::string text;
  if (object->get_accName(self, &name) == S_OK && name) text = Utf8(name);
  SysFreeString(name);
  long role = 0, state = 0;
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4) role = v.lVal;
  VariantClear(&v);
  if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4) state = v.lVal;
  VariantClear(&v);
  object->Release();
  std::printf("%d %lx %lx %s\n", index, role, state, text.c_str());
}

int Names(HWND form) {
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int index = IndexOf(form, child);
    PrintName(index, child);
    // The count field's arrows live inside it.
    for (HWND inner = GetWindow(child, GW_CHILD); inner; inner = GetWindow(inner, GW_HWNDNEXT))
      PrintName(index, inner);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc == 2 ? argv[1] : L"";
  if (what != L"focus" && what != L"names") {
    std::fputs("usage: form_probe focus|names\n", stderr);
    return 2;
  }
  HWND form = FindWindowW(buzzmote::win32::kMainFormClass, nullptr);
  if (!form || !IsWindowVisible(form)) {
    std::fputs("form_probe: no settings window shown\n", stderr);
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = what == L"focus" ? Focus(form) : Names(form);
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
