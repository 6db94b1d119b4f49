// Stand-ins: the settings record and the world's texture loading own these.
// Delete this file when they define them.
#include "game/shell/dibimage.h"

bool DibSeekHardDrive = false;
std::string CurrentTextureFolder;
