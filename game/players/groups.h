// The saved records of a player's groups, pings and log, each written after
// the players in the player member of a saved game or scenario:
//  - groups (version 1): "PLAYER_NUM_GROUPS: " 10, the ten body sets, then the
//    current body as an object reference;
//  - pings (version 1): "iNumPings: " n, then each ping as its own record;
//  - log (version 1): " iNumLogEntries: " n, then each entry's type, time and
//    two texts.
// Every record is read whole before anything is taken: a bad count, a ping
// naming no player, a text past its bound or a short read fails the stream
// with the cause and leaves the player as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/players/player.h"

// A body set as the interface saves it: " " 1, "  numBodies : " n, and n
// references, each after "  body : ".
struct stcSavedBodySet {
    std::vector<cssObjectRef> aRefs;
};
constexpr int kBodySetCapacity = 512;
// Groups a saved record may hold: the ten and, from an older writer, a few
// more that are read and dropped.
constexpr int kMaxSavedGroups = 64;
// Log entries a saved record may hold: the 128 kept and more that are read
// and dropped.
constexpr int kMaxSavedLogEntries = 1024;
// Bounds of a log entry's texts, terminator included.
constexpr size_t kLogNameCapacity = 5000;
constexpr size_t kLogDescCapacity = 10000;
// The sequence number a loaded entry may carry; above it the time is 0.
constexpr uint32_t kLogMaxSequence = 100;
constexpr int kEventLogEntryReceived = 49;
constexpr int kEventGroupEmpty = 56;

// Reads a saved count after its label and checks it against 0..most; false,
// with the cause in the stream, for anything else. Every count of the
// players' records goes through it.
bool bReadSavedCount(cssStream& s, const char* label, const char* what, int most, int32_t& count);

const qel::RecordDescription<stcSavedBodySet>& SavedBodySetRecord();
const qel::RecordDescription<stcPing>& PingRecord();
// One log entry's fields (no version line of their own).
const qel::RecordDescription<stcLogEntry>& LogEntryRecord();
const qel::RecordDescription<cssPlayer>& PlayerGroupsRecord();
const qel::RecordDescription<cssPlayer>& PlayerPingsRecord();
const qel::RecordDescription<cssPlayer>& PlayerLogRecord();
