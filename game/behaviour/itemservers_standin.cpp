/*
 * Gives the create and destroy calls empty bodies, so they allocate and release nothing and may
 * run in any order.
 */
#include "game/behaviour/itemservers.h"
void vCreateItemServers() {}
void vDestroyItemServers() {}
void vCreateSharedAIObjects() {}
void vDestroySharedAIObjects() {}
