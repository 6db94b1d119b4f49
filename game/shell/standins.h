// Stand-ins for shell services that later work builds for real: music,
// movies and dialogs.
// Each group lives in its own source file and is replaced whole.
#pragma once

#include "platform/base/win32types.h"

// Music (the streams come with the music player).
int Music_iEnable(int on);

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

// Textures, fonts, logos: the real modules.
#include "game/shell/d3dtextr.h"
#include "game/shell/fonts.h"
#include "game/shell/logos.h"
