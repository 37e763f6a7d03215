// The Windows headers, as every file of this backend includes them: wide
// calls only, and none of the macros that would rename the platform's own
// functions (CreateWindow, PostMessage, ...) behind the program's back.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

#undef CreateWindow
#undef PostMessage
#undef SetWindowText
#undef MessageBox
#undef FindResource
#undef RegCreateKey
#undef RegQueryValue
#undef RegSetValue
#undef RegDeleteValue
