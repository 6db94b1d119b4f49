// The campaign state: what a campaign carries from one scenario into the
// next. SET NEXT SCENARIO writes it beside the next scenario (its name with
// the extension ".prv" in the scenarios folder); GET PREVIOUS INFO of that
// scenario reads it back. The file holds, in order: the version (6), the ten
// campaign switches, the player count, the first player's persistent-fleet
// flag and, when set, its fleet's units; the first player's heroes, its log
// and the flags of its research items.
//
// The file's frame, the switches, the heroes, the log and the research flags
// are kept here; the fleet's unit records need the world's bodies (a ship's
// model, frame, weapons and groups, and making ships and their escort
// formation on reading), so the world answers them through
// CampaignFleetServices.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "game/scripting/timers.h"  // the campaign switches

class cssStream;
class cssPlayer;

inline constexpr int kCampaignStateVersion = 6;
// The most units one persistent fleet may hold (the reader's table of 1024
// keeps its last entry for the end mark).
inline constexpr int kCampaignMaxFleet = 1023;
// The most heroes and research items one file may name.
inline constexpr int kCampaignMaxHeroes = 1024;
inline constexpr int kCampaignMaxResearch = 1 << 16;

// What the campaign state asks of the world: the persistent fleet.
class CampaignFleetServices {
public:
    virtual ~CampaignFleetServices() = default;
    // The player's ships that join the fleet: alive, with a unit type and
    // marked persistent, in the order of its ship list.
    virtual int iCountFleetUnits(cssPlayer& player) { return 0; }
    // Writes one unit record per such ship, in the same order.
    virtual void vSaveFleetUnits(cssPlayer& player, cssStream& s) {}
    // Reads `count` unit records of a file of `version` and makes the fleet
    // for the first player at the fleet lot of player `lotPlayer`. False (the
    // stream failed, naming why) when the records cannot be read whole or the
    // ships cannot be made; nothing is made then.
    virtual bool bLoadFleetUnits(cssStream& s, int version, int count, int lotPlayer);
};
inline CampaignFleetServices& Campaign_FleetServices() { return qel::Installed<CampaignFleetServices>::get(); }

// Writes the campaign state of the running world. False (nothing written)
// when the world has no first player.
bool bSaveCampaignState(cssStream& s);
inline void vSaveCampaignState(cssStream& s) { (void)bSaveCampaignState(s); }

// Reads a campaign state into the running world. A file of another version
// raises the once-per-run warning and is read by its version's layout
// (switches from version 4 on, the unit's capture state from 5, names from
// 3, labels, groups and researchable flags from 6). False (the stream failed,
// naming why) when the file is short, broken or out of range; then neither
// the switches, the heroes, the log nor the research flags are changed.
bool bLoadCampaignState(cssStream& s);
inline void vLoadCampaignState(cssStream& s) { (void)bLoadCampaignState(s); }
