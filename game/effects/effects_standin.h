// Stand-in for the visual effects until they are built.
#pragma once
void vFadeStub();
void ResetBodyEffectSlots();
void ResetPortalSlots();
