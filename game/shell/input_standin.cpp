/*
 * Gives the shell an input layer that reads no device: creation succeeds and no command is ever
 * pressed, while the virtual key table is real shared state.
 */
#include "game/shell/standins.h"

#include <cstring>

stcWinKey g_aWinKeys[256];
stcMouseState g_MouseState;

bool DI_bCreate(HINSTANCE, HWND) { return true; }
void DI_vPoll() {}
void DI_vRelease() {}
bool Keys_bCommandPressed(int) { return false; }
bool Keys_bCommandTriggered(int) { return false; }

// Shift (16) and Ctrl (17) follow their left and right keys (160..163).
void Keys_vUpdateVirtualModifiers() {
    // Overwrites the old value, so this has to run after the left and right keys are updated.
    g_aWinKeys[16].bDown = g_aWinKeys[160].bDown | g_aWinKeys[161].bDown;
    g_aWinKeys[17].bDown = g_aWinKeys[162].bDown | g_aWinKeys[163].bDown;
}

void Keys_vResetVirtualKeys() { std::memset(g_aWinKeys, 0, sizeof g_aWinKeys); }

void Keys_vToggleLatchKeys() {}
