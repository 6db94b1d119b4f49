// The table of the players of a world: eight slots, the number of players,
// the viewing player, and the operations that build, free and view them.
#pragma once

#include "game/players/player.h"

constexpr int kMaxPlayers = 8;

// Slot i holds the player whose iPlayerId is i; null when empty.
extern cssPlayer* aprPlayers[kMaxPlayers];
// Players of the world, 1..8: every loop over players runs 0..iNumPlayers-1.
extern int iNumPlayers;
extern int iViewingPlayer;
extern cssPlayer* prViewingPlayer;  // null between worlds
// The number the next constructed player takes.
extern int iNextPlayerNumber;

// Sets the number of players of a world; a count outside 1..8 is refused
// (false, nothing changed) with a report naming the source.
bool bSetNumPlayers(int count, const char* source);

// Builds the players of a new world (iNumPlayers set before); with
// readTrees the research trees are read for them.
void vAllocatePlayers(bool readTrees);
// Frees every player; with the research dump switch on, first writes the
// trees of players 0 and 1 to "default.rst" and their texts to
// "restree.txt" in the temporary folder (each through a temporary file).
void vDestroyPlayers();
void vSetViewingPlayer(int player);
void vCycleViewingPlayer();
// Gives every player its key body: the last living satellite of unit type
// 32 of its race and team in the world's satellite list.
void vAssignKeyBodies();
