// What a screen reader reads of a control of the settings window: the
// system's own accessible object for the control's window, with the name and
// role that the program gives it. The window classes alone say too little: a
// static drawn by the program is a picture, a button or a link, and an edit
// field is named by the label beside it.
#pragma once

#include <string>

#include "backends/win32/system.h"

namespace buzzmote::win32 {

// The answer to WM_GETOBJECT for the client area of `control` (`wParam` as
// the message has it): the system's object, named `name`, in the role `role`
// (ROLE_SYSTEM_...). 0 when the system has no object to give, which leaves
// the reader the system's default.
LRESULT AccessibleClientOf(HWND control, WPARAM wParam, const std::wstring& name, long role);

}  // namespace buzzmote::win32
