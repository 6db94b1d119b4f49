#include "game/shell/framewrk.h"
// No device materials yet: they come with the render states.
int CreateMaterials() { return 1; }
void FreeMaterials() {}
