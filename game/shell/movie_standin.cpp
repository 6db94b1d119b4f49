#include "game/shell/standins.h"
// No movie player yet: nothing opens, so the intro is skipped.
MovieHandle* Movie_pOpen(const char*) { return nullptr; }
void Movie_vPlay(MovieHandle*) {}
void Movie_vSetEndCallback(MovieHandle*, void (*)()) {}
bool Movie_bIsPlaying() { return false; }
int Movie_bUpdate() { return 1; }
void Movie_vStop() {}
void Movie_vClose() {}
