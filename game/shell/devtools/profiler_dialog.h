// The section profiler's modeless "PROFILE" dialog.
#pragma once

#include "platform/ui/ui.h"

// Opens the dialog owned by the framework's window and shows the cursor;
// nothing when it is open already.
void Profiler_ShowDialog();
// Called at the end of every profiling period: at most once per 1000 ms
// (multimedia time) the rows get the sections' times, shares and counts and
// the columns are sized to their contents and headers.
void Profiler_vRefreshDialog();
// The open dialog (null when closed).
HWND Profiler_hDialog();
INT_PTR CALLBACK_ProfileDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
