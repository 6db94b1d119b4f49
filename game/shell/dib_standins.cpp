// Stand-in: the world's texture loading owns this prefix. Delete this file
// when it defines it.
#include "game/shell/dibimage.h"

std::string CurrentTextureFolder;
