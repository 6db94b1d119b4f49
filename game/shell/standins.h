// Stand-ins for shell services that later work builds for real: sound,
// keyboard and mouse, movies, dialogs, textures, fonts and player logos.
// Each group lives in its own source file and is replaced whole.
#pragma once

#include "platform/base/win32types.h"

// Sound (runs silent for now).
int Audio_iInitialize();
void Audio_vApplySettings();
void Audio_vUpdate();
void Audio_vRelease();
int Music_iEnable(int on);

// Keyboard and mouse.
bool DI_bCreate(HINSTANCE instance, HWND hwnd);
void DI_vPoll();
void DI_vRelease();
bool Keys_bCommandPressed(int command);
bool Keys_bCommandTriggered(int command);
void Keys_vUpdateVirtualModifiers();
void Keys_vResetVirtualKeys();
void Keys_vToggleLatchKeys();

// The window-message key table: one entry per virtual key.
struct stcWinKey {
    BYTE bDown;
    BYTE bLatch;
    BYTE bLatchedPress;
};
extern stcWinKey g_aWinKeys[256];

struct stcMouseState {
    int dx, dy;
    int aiButtons[3];
    int aiPrevButtons[3];
    int x, y;
};
extern stcMouseState g_MouseState;

// Movies.
struct MovieHandle;
MovieHandle* Movie_pOpen(const char* path);
void Movie_vPlay(MovieHandle* movie);
void Movie_vSetEndCallback(MovieHandle* movie, void (*callback)());
bool Movie_bIsPlaying();
int Movie_bUpdate();
void Movie_vStop();
void Movie_vClose();

// Dialogs from the program's resources.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
int Dlg_iOpenDialog(const char* templateName, DLGPROC proc, int modeless);
int Dlg_iOpenDialogParam(const char* templateName, DLGPROC proc, int modeless, LPARAM param);

// Textures, fonts, logos.
void Textr_vCreateTable();
int Font_iLoadFonts();
void Font_vFreeFonts();
bool Logos_bLoadAll();
void Logos_vFreeAll();
