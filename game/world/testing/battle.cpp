/*
 * Plays a scripted battle on a harness world. The constructors lay out homes and sites, then fill
 * the ship slots; a slot keeps its index for good, and targets, site lists, owner and kind are all
 * looked up by it. Each tick may refill empty slots, gives ships without a target a new one, fires
 * their mounts and then advances the world once. Random draws share the game's stream, so changing
 * their order changes the battle.
 */
#include "game/world/testing/battle.h"

#include <algorithm>

#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"

BattleScenario::BattleScenario(int players, int fighters, int destroyers, float ring, int32_t seed)
    : world(players, seed) {
    const float bound = ring + 3000.0f;
    world.vSetBounds(D3DVECTOR(-bound, -2000, -bound), D3DVECTOR(bound, 2000, bound));
    for (int p = 0; p < players; ++p) {
        // Players stand evenly round the circle: with 4 players and a ring of 1000, player 1 gets
        // a quarter turn and a home at about (0, 0, 1000).
        const float a = 6.2831853f * static_cast<float>(p) / static_cast<float>(players);
        m_Homes.push_back(D3DVECTOR(ring * detm::cosf(a), 0.0f, ring * detm::sinf(a)));
    }
    // One site: every ship of every player.
    m_SiteSlots.resize(1);
    vAddShips(players, fighters, destroyers);
}

BattleScenario::BattleScenario(int fighters, int destroyers, const BattleSites& sites, int32_t seed)
    : world(sites.players, seed) {
    // The default sites make 20 sites in 5 columns, a half width of 121500; with the margin that
    // is 124500, so the 150000 floor decides.
    const float bound = std::max(150000.0f, sites.fHalfWidth() + 3000.0f);
    world.vSetBounds(D3DVECTOR(-bound, -2000, -bound), D3DVECTOR(bound, 2000, bound));
    m_iSquadrons = std::max(1, sites.squadrons);
    m_SiteSlots.resize(static_cast<size_t>(sites.iSites()));
    // Player by player, then squadron, because pNewShip reads index owner * m_iSquadrons +
    // squadron.
    for (int p = 0; p < sites.players; ++p)
        for (int q = 0; q < m_iSquadrons; ++q) m_Homes.push_back(sites.rHome(p, q));
    m_SlotSites.reserve(static_cast<size_t>(sites.players * (fighters + destroyers)));
    // Same order as the slots vAddShips makes. This must be filled before it runs, since SiteOf
    // answers site 0 while the list is empty.
    for (int p = 0; p < sites.players; ++p)
        for (int s = 0; s < fighters + destroyers; ++s)
            m_SlotSites.push_back(sites.iSite(p, s % m_iSquadrons));
    vAddShips(sites.players, fighters, destroyers);
}

// Sets the per-owner counts first, because pNewShip reads them. Ships are appended owner by owner,
// so a slot's index is owner * m_iPerOwner + s.
void BattleScenario::vAddShips(int players, int fighters, int destroyers) {
    m_iPerOwner = fighters + destroyers;
    m_iDestroyers = destroyers;
    for (int p = 0; p < players; ++p) {
        for (int s = 0; s < fighters + destroyers; ++s) {
            const size_t slot = ships.size();
            m_SiteSlots[SiteOf(slot)].push_back(static_cast<int>(slot));
            ships.emplace_back();
            ships.back().vSet(pNewShip(p, s));
        }
    }
    m_Targets.resize(ships.size());
}

// An owner's first m_iDestroyers slots are destroyers and the rest fighters, so a replacement made
// from the same slot has the same kind.
cssShip* BattleScenario::pNewShip(int owner, int slot) {
    const bool big = slot < m_iDestroyers;
    const int squadron = slot % m_iSquadrons;
    // Rounds up to count the slots that fall to this squadron: 12 ships in 5 squadrons give
    // squadron 1 (12 - 1 + 4) / 5 = 3 and squadron 2 14 / 5 = 2.
    const int perSquadron = (m_iPerOwner - squadron + m_iSquadrons - 1) / m_iSquadrons;
    const float spread = 40.0f * detm::sqrtf(static_cast<float>(perSquadron));
    const D3DVECTOR at = m_Homes[static_cast<size_t>(owner * m_iSquadrons + squadron)] +
                         rGetRandomD3DVECTOR<D3DVECTOR>(-spread, spread);
    return world.pAddShip(big ? &types.destroyerModel : &types.fighterModel,
                          big ? &types.destroyer.type : &types.fighter.type, owner, at, D3DVECTOR(0, 0, 0));
}

// Recovers owner and slot from the index: with 12 ships per owner, index 17 is owner 1, slot 5.
// The old target is dropped so that vTick picks one and gives the new ship its mission.
void BattleScenario::vReplaceLosses() {
    for (size_t i = 0; i < ships.size(); ++i) {
        if (pShip(i)) continue;
        const int slot = m_iPerOwner > 0 ? static_cast<int>(i) % m_iPerOwner : 0;
        const int owner = m_iPerOwner > 0 ? static_cast<int>(i) / m_iPerOwner : 0;
        ships[i].vSet(pNewShip(owner, slot));
        m_Targets[i].vSet(nullptr);
    }
}

int BattleScenario::iAliveAll() const {
    int n = 0;
    for (size_t i = 0; i < ships.size(); ++i) n += pShip(i) ? 1 : 0;
    return n;
}

// The target references go before the world deletes its bodies. The types are declared ahead of
// the world and so outlive it.
BattleScenario::~BattleScenario() {
    m_Targets.clear();
    world.vClear();
}

// Ship i must be live, as self is read unchecked. Returns null when all four draws hit dead ships
// or its own team; the slot then stays without a target and vTick tries again next tick.
cssBodyTransform* BattleScenario::pPickTarget(size_t i) {
    // The nearest live enemy among a few drawn candidates (game stream).
    cssShip* self = pShip(i);
    cssBodyTransform* best = nullptr;
    float bestD2 = 0.0f;
    // Drawn from the ship's own site.
    const std::vector<int>& site = m_SiteSlots[SiteOf(i)];
    const int n = static_cast<int>(site.size());
    for (int k = 0; k < 4; ++k) {
        cssShip* c = pShip(static_cast<size_t>(site[static_cast<size_t>(iGetRandomInt(0, n - 1))]));
        if (!c || c->iTeamId == self->iTeamId) continue;
        const float d2 = SquareMagnitude(c->TranslationVector - self->TranslationVector);
        if (!best || d2 < bestD2) {
            best = c;
            bestD2 = d2;
        }
    }
    return best;
}

void BattleScenario::vTick() {
    if (bReplaceLosses) vReplaceLosses();
    for (size_t i = 0; i < ships.size(); ++i) {
        cssShip* s = pShip(i);
        if (!s) {
            m_Targets[i].vSet(nullptr);
            continue;
        }
        cssBodyTransform* t = m_Targets[i].pLive();
        if (!t) {
            t = pPickTarget(i);
            m_Targets[i].vSet(t);
            // Given only when a target is picked, so the mission is not issued again while that
            // target lives.
            if (t) s->prGiveMission(MISSION_REACH, t, t);
        }
        iGunnery(s, t);
    }
    world.vTick();
}

// The collector is handed the scenario's tick, so targeting and gunnery run as well as the world.
std::vector<uint64_t> BattleScenario::Run(int ticks) { return CollectChecksums(world, ticks, [this] { vTick(); }); }

int BattleScenario::iAlive(int player) const {
    int n = 0;
    for (size_t i = 0; i < ships.size(); ++i)
        if (const cssShip* s = pShip(i); s && s->iOwner == player) ++n;
    return n;
}

std::vector<cssBodyTransform*> BattleScenario::Targets() const {
    std::vector<cssBodyTransform*> out;
    for (const BodyRef<cssBodyTransform>& t : m_Targets) out.push_back(t.get());
    return out;
}

// The list is in slot order and needs an entry for every ship, since vTick indexes it by slot.
void BattleScenario::vSetTargets(const std::vector<cssBodyTransform*>& targets) {
    m_Targets.resize(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) m_Targets[i].vSet(targets[i]);
}

// Only the references are emptied; both lists keep their length, so slot indices still hold when
// handles are set again.
void BattleScenario::vForgetBodies() {
    for (BodyRef<cssBodyTransform>& t : m_Targets) t.vSet(nullptr);
    for (cssHandle<cssShip>& s : ships) s.vSet(nullptr);
}
