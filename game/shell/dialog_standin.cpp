#include "game/shell/standins.h"
// No dialog runtime yet: dialogs do not open (as in full-screen mode).
int Dlg_iOpenDialog(const char*, DLGPROC, int) { return 0; }
int Dlg_iOpenDialogParam(const char*, DLGPROC, int, LPARAM) { return 0; }
