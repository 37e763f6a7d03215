// The Windows headers as this backend uses them: wide calls only, no
// min/max macros, and none of the macros that would rename the platform
// interface's own calls (CreateWindow, PostMessage, ...) where both meet.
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
