#include "game/editor/editor.h"
EditorStateRecord EditorState;
LRESULT ScenarioEditDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR BrushPaletteDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR TriggersDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void vLoadIconLists() {}
void vFreeIconLists() {}
void vDrawManeuverLines() {}
