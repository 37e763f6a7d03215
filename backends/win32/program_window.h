// Finding the settings window of a running buzzmote.exe from another
// process. user32 only: buzzmote-post.exe uses it too.
#pragma once

#include "backends/win32/system.h"

#include <vector>

namespace buzzmote::win32 {

// Marks `window` as this process's settings window; Unmark before it goes.
void MarkProgramWindow(HWND window);
void UnmarkProgramWindow(HWND window);

// Whether `window` is a running buzzmote's settings window: its class, and
// the mark naming the process that owns the window.
bool IsProgramWindow(HWND window);

// Every running buzzmote's settings window on this desktop, skipping other
// programs' windows of the same class.
std::vector<HWND> FindProgramWindows();

}  // namespace buzzmote::win32
