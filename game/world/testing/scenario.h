// The crowded scenario of the determinism checks and the benchmark: players
// x ships of two unit types, flying between nav points and retargeted from
// the game random stream. The ships gather in squadrons at the engagement
// sites of a 300,000-unit field (BattleSites: two squadrons a site, the sites
// farther apart than the collision range), each site with its own ring of
// nav points, so that a ship's collision lists hold its own site's ships.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/world/testing/battlesites.h"
#include "game/world/testing/worldharness.h"

class CrowdScenario {
public:
    // Builds the world: nav points on a ring round each site, ships around
    // their squadron's home.
    CrowdScenario(int players, int shipsPerPlayer, int32_t seed);
    ~CrowdScenario();
    // One tick; every 100 ticks a drawn tenth of the ships gets a new nav point.
    void vTick();
    // Runs n ticks and returns the checksum of each.
    std::vector<uint64_t> Run(int ticks);

    WorldHarness world;
    std::vector<cssShip*> ships;
    // kNavPerSite per site, site by site.
    std::vector<cssBody*> navPoints;
    static constexpr int kNavPerSite = 16;
    static constexpr float kNavRing = 3000.0f;

private:
    // Nav point `index` of the ship's site.
    cssBody* pNavPoint(size_t ship, int index) const;
    BattleSites m_Sites;
    std::vector<int> m_ShipSites;  // per ship
    TestUnitType m_Fighter;
    TestUnitType m_Destroyer;
    cssBodyModel m_Model;
};

// Armed unit types for fights: a fighter with two blasters and a destroyer
// with two blasters and two missile tubes, both shielded and with sensors;
// their models carry the mount nodes.
struct CombatUnitTypes {
    cssWeaponStats blaster, missile;
    cssDefenseStats shield;
    cssSensorStats sensor;
    TestUnitType fighter;
    TestUnitType destroyer;
    cssBodyModel fighterModel;
    cssBodyModel destroyerModel;
    CombatUnitTypes();
};

// Two or more owners' fleets that fight: every ship attacks its nearest
// enemies (an attack mission with up to four listed targets) and chooses,
// closes in and fires on its own; a ship whose attack ended gets the next
// nearest enemies. Everything is known to everyone (no fog of war).
class FightScenario {
public:
    // players x ships (every fourth a destroyer) on a ring of the radius.
    FightScenario(int players, int shipsPerPlayer, int32_t seed, float ringRadius);
    // players x ships in squadrons at the engagement sites of a 300,000-unit
    // battlefield (the nearest enemies are then those of the ship's own site).
    FightScenario(int shipsPerPlayer, const BattleSites& sites, int32_t seed);
    ~FightScenario();
    void vTick();
    std::vector<uint64_t> Run(int ticks);
    // Ships of the owner still in play.
    int iLiving(int owner) const;
    int iLivingAll() const;
    // Set: every ship lost is replaced, before each tick, by a new one of
    // the same owner and kind at its owner's home (a steady battle).
    bool bReplaceLosses = false;

    CombatUnitTypes types;
    WorldHarness world;
    // Every ship built, held weakly enough to see it go: a handle reads null
    // once the ship has been deleted.
    std::vector<cssHandle<cssShip>> ships;

private:
    void vGiveAttacks();
    void vReplaceLosses();
    cssShip* pNewShip(int owner, int slot);  // slot among the owner's ships
    void vAddShips(int shipsPerPlayer);
    std::vector<D3DVECTOR> m_Homes;  // per owner and squadron
    int m_iPlayers = 0, m_iSquadrons = 1;
};
