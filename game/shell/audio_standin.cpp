#include "game/shell/standins.h"
// No sound system yet: initialisation fails and the game runs silent.
int Audio_iInitialize() { return -1; }
void Audio_vApplySettings() {}
void Audio_vUpdate() {}
void Audio_vRelease() {}
int Music_iEnable(int) { return 0; }
