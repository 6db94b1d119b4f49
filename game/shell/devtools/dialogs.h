// Shared dialog functions of the editor and tools: opening and closing
// resource dialogs over the game window, keeping an edit box and a scroll
// bar in step, tree view filling, the cull-mode radio buttons and tooltips.
#pragma once

#include "platform/ui/ui.h"

// Opens a resource dialog owned by the framework's window. Modeless: made
// only while the program runs in a window; the result is 1 either way.
// Modal: 0 in full screen (nothing opens); in a window the dialog runs to its
// end and its result is returned.
int Dlg_iOpenDialog(const char* templateName, DLGPROC proc, int modeless);
// The same with an initial parameter (WM_INITDIALOG's lParam), without the
// full-screen test.
int Dlg_iOpenDialogParam(const char* templateName, DLGPROC proc, int modeless, LPARAM param);
// Hides the cursor and closes the dialog: a modal one ends with the low byte
// of the result, a modeless one is destroyed.
void Dlg_vCloseDialog(HWND dialog, int result);
// The number of modal dialogs open through these functions.
int Dlg_iModalNesting();

// Clamps the value into [minimum, maximum] (a minimum above the maximum
// yields the maximum), writes it into the edit box as "%d" and makes it the
// scroll bar's position; returns it.
int Dlg_iSetScrollValue(HWND scrollBar, int value, int minimum, int maximum, HWND edit);
int Dlg_iStepScrollValue(HWND scrollBar, int value, int step, int minimum, int maximum, HWND edit);
// value + step clamped the same way, written as "%f".
float Dlg_fStepFloatValue(float value, float step, float minimum, float maximum, HWND edit);

// Parameter 0 makes a root item; any other makes the last child of parent.
HTREEITEM Dlg_hInsertTreeItem(HWND tree, const char* text, LPARAM param, HTREEITEM parent);

// Gives a list view full-row selection and the columns `headers`, as wide as
// `widths` (pixels), in order.
void Dlg_vSetListColumns(HWND list, const char* const* headers, const int* widths, int count);

// Cull modes and the radio buttons 400 "CW", 401 "CCW", 402.
int Dlg_iRadioIdFromType(int cullMode);
int Dlg_iTypeFromRadioId(int controlId);

// Tooltips for every child control (but statics) of the tooltip dialog, the
// texts asked of its procedure through TTN_GETDISPINFO.
void Dlg_vSetToolTipDialog(HWND dialog, HINSTANCE instance);
int Dlg_bInitToolTips();
int Dlg_vFreeToolTips();
// The tooltip window while tooltips are set up (null otherwise).
HWND Dlg_hToolTipWindow();
