// The Movie Scripter: a developer window over the game that records a movie
// script while the game runs, pauses it, adds and edits presentation
// commands at chosen frames, and loads and saves ".mvs" files.
#pragma once

#include "platform/ui/ui.h"

// Opens the window (recording starts and the script is rewound); nothing
// when it is open. The paused form also pauses the game.
void vOpenMovieScripter();
void vOpenMovieScripterPaused();
// Closes the window and clears the script.
void vCloseMovieScripter();
bool bMovieScripterOpen();
// Refills the command list without a selection (after the interface
// recorded a command); nothing while the window is closed.
void vRefreshMovieScripterList();

INT_PTR MovieScripterDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
