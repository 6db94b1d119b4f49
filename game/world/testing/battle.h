// The fighting scenarios: ships of several owners with blasters, missiles,
// torpedoes, shields and sensors, each closing on an enemy and firing every
// mount in range (a scripted gunner until the attack commands drive the
// weapons). Used by the duel, the determinism check and the benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "game/behaviour/steering.h"
#include "game/foundation/reference.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/battlesites.h"

class BattleScenario {
public:
    // players x (fighters, destroyers), each player's group around its home
    // on a ring of the given radius, facing the centre.
    BattleScenario(int players, int fighters, int destroyers, float ring, int32_t seed);
    // players x (fighters, destroyers) in squadrons at the engagement sites of
    // a 300,000-unit battlefield: every ship draws its targets from its own
    // site, and a lost ship is replaced at its squadron's home.
    BattleScenario(int fighters, int destroyers, const BattleSites& sites, int32_t seed);
    ~BattleScenario();
    BattleScenario(const BattleScenario&) = delete;
    BattleScenario& operator=(const BattleScenario&) = delete;

    void vTick();
    std::vector<uint64_t> Run(int ticks);
    // Live ships of a player, and of all.
    int iAlive(int player) const;
    int iAliveAll() const;
    // Set: every ship lost is replaced, before each tick, by a new one of
    // the same owner and kind at its owner's home (a steady battle).
    bool bReplaceLosses = false;

    // The gunnery aims every ship itself: the ships move without waiting
    // to face their targets first (the "face_before_move" setting 0).
    cssScopedValue<int32_t> faceBeforeMove{g_SteeringTuning.iFaceBeforeMove, 0};
    ArmedTypes types;
    WorldHarness world;
    // Weak handles: a destroyed ship is deleted in the world's own time.
    std::vector<cssHandle<cssShip>> ships;
    cssShip* pShip(size_t i) const {
        cssShip* s = ships[i].pGet();
        return s && !s->bDestroyed ? s : nullptr;
    }

    // The target of each ship slot (a saved battle carries them), and their
    // restoring over a loaded world.
    std::vector<cssBodyTransform*> Targets() const;
    void vSetTargets(const std::vector<cssBodyTransform*>& targets);
    // Lets go of every ship and target (before the world is cleared for a load).
    void vForgetBodies();

private:
    std::vector<BodyRef<cssBodyTransform>> m_Targets;  // per ship
    cssBodyTransform* pPickTarget(size_t shooter);
    cssShip* pNewShip(int owner, int slot);  // slot among the owner's ships
    void vReplaceLosses();
    void vAddShips(int players, int fighters, int destroyers);
    std::vector<D3DVECTOR> m_Homes;  // per owner and squadron
    std::vector<int> m_SlotSites;    // per ship slot
    std::vector<std::vector<int>> m_SiteSlots;  // the ship slots of each site, ascending
    int m_iPerOwner = 0, m_iDestroyers = 0, m_iSquadrons = 1;
    size_t SiteOf(size_t slot) const { return m_SlotSites.empty() ? 0 : static_cast<size_t>(m_SlotSites[slot]); }
};
