#include "game/effects/effects_standin.h"
void vFadeStub() {}
void ResetBodyEffectSlots() {}
void ResetPortalSlots() {}
