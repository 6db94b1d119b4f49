// Stand-in for the pools of commands, orders and missions until unit
// behaviour is built.
#pragma once
void vCreateItemServers();
void vDestroyItemServers();
void vCreateSharedAIObjects();
void vDestroySharedAIObjects();
