#include "game/behaviour/itemservers_standin.h"
void vCreateItemServers() {}
void vDestroyItemServers() {}
void vCreateSharedAIObjects() {}
void vDestroySharedAIObjects() {}
