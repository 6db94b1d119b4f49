/*
 * Sets up two kinds of self-running battle world, a crowd flying between markers and fleets that
 * fight, and steps them so that runs from the same seed can be compared checksum by checksum. Both
 * constructors set the world's bounds, then place the ships around home points with offsets drawn
 * from the game's random stream. A tick hands out missions first and steps the world after, and
 * Run repeats that same tick through CollectChecksums. Placement and retargeting draw from one
 * shared stream, so adding, dropping or reordering a draw shifts the results that follow it.
 */
#include "game/world/testing/scenario.h"

#include <algorithm>

#include <cstring>

#include "game/behaviour/attack.h"
#include "game/world/testing/armed.h"

#include "game/foundation/random.h"
#include "platform/math/detm.h"

// TestUnitType starts both turning values at 90, so they are lowered here before a ship is built.
// The ships and m_ShipSites grow together, one entry per ship, so an index into one is valid for
// the other.
CrowdScenario::CrowdScenario(int players, int shipsPerPlayer, int32_t seed)
    : world(players, seed),
      m_Fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f),
      m_Destroyer(SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f) {
    // Turning rates a ship's steering can settle on (degrees per tick).
    m_Fighter.engine.fRotSpeed = 4.0f;
    m_Fighter.engine.fRotThrust = 1.0f;
    m_Destroyer.engine.fRotSpeed = 1.5f;
    m_Destroyer.engine.fRotThrust = 2.0f;
    m_Model.name = "crowd";
    m_Model.fRadius = 8.0f;
    m_Model.nodes.push_back(MakeNode("BOOS01", MESHALIAS_GLOW, {}, {}));
    // With zero players the sites are still laid out for one, but the loop over players below then
    // builds no ship.
    m_Sites.players = players > 0 ? players : 1;
    // The bounds must hold the outermost nav ring, which reaches kNavRing past its site's centre,
    // with 3000 units to spare. With a half width of 148000 the bound is 154000; for a small field
    // the floor of 150000 applies.
    const float bound = std::max(150000.0f, m_Sites.fHalfWidth() + kNavRing + 3000.0f);
    world.vSetBounds(D3DVECTOR(-bound, -2000, -bound), D3DVECTOR(bound, 2000, bound));
    // Markers are added site by site, 16 to a site, and pNavPoint computes its index from exactly
    // this order.
    for (int site = 0; site < m_Sites.iSites(); ++site) {
        const D3DVECTOR centre = m_Sites.rSiteCentre(site);
        for (int i = 0; i < kNavPerSite; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(kNavPerSite);
            navPoints.push_back(world.pAddMarker(
                TRANSFORMTYPE_NAVPOINT, 20.0f,
                centre + D3DVECTOR(kNavRing * detm::cosf(a), 0.0f, kNavRing * detm::sinf(a))));
        }
    }
    for (int p = 0; p < players; ++p) {
        for (int s = 0; s < shipsPerPlayer; ++s) {
            const int squadron = m_Sites.iSquadronOfSlot(s);
            const D3DVECTOR at = m_Sites.rHome(p, squadron) + rGetRandomD3DVECTOR<D3DVECTOR>(-600.0f, 600.0f);
            // Slots 0, 5, 10 and so on are destroyers: ten ships per player give two destroyers
            // and eight fighters.
            TestUnitType& type = (s % 5 == 0) ? m_Destroyer : m_Fighter;
            cssShip* ship = world.pAddShip(&m_Model, &type.type, p, at, at + D3DVECTOR(0, 0, 1));
            ships.push_back(ship);
            // Must come before the pNavPoint call below, which looks up the site of the ship just
            // added.
            m_ShipSites.push_back(m_Sites.iSite(p, squadron));
            // A move to a point faces the point too (as the player's move orders give it).
            cssBody* nav = pNavPoint(ships.size() - 1, iGetRandomInt(0, kNavPerSite - 1));
            ship->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
    }
}

// The unit types are declared after the world and so are destroyed before it. Clearing here
// removes the ships while the types they point to still exist.
CrowdScenario::~CrowdScenario() { world.vClear(); }

// The ship is an index into ships, and index runs from 0 to kNavPerSite - 1. A ship of site 2 with
// index 5 gets navPoints[2 * 16 + 5], which is entry 37.
cssBody* CrowdScenario::pNavPoint(size_t ship, int index) const {
    return navPoints[static_cast<size_t>(m_ShipSites[ship] * kNavPerSite + index)];
}

// The counter is read before the world steps, so new orders already count in the tick that
// follows. The second draw is made only for a ship that the first one picked, so the number of
// draws varies from round to round. The ships are plain pointers used without a check, which
// relies on none of them leaving the world.
void CrowdScenario::vTick() {
    if (world.iUpdateCounter % 100 == 0) {
        for (size_t i = 0; i < ships.size(); ++i)
            if (iGetRandomInt(0, 9) == 0) {
                cssBody* nav = pNavPoint(i, iGetRandomInt(0, kNavPerSite - 1));
                ships[i]->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
            }
    }
    world.vTick();
}

// The tick is passed in as a callback so that the retargeting runs too; stepping the world alone
// would leave the ships with their first orders.
std::vector<uint64_t> CrowdScenario::Run(int ticks) { return CollectChecksums(world, ticks, [this] { vTick(); }); }

// --- Fights -----------------------------------------------------------------------------------

namespace {
// Makes a node whose box is a unit cube centred on the z axis at z: for 4 it reaches from 3.5 to
// 4.5. The alias type is looked up from the name, so the name decides what the node counts as.
BodyNode MountNode(const char* name, float z) {
    return MakeNode(name, cssBodyModel::iAliasTypeForName(name), D3DVECTOR(-0.5f, -0.5f, z - 0.5f),
                    D3DVECTOR(0.5f, 0.5f, z + 0.5f));
}
}  // namespace

// The unit types point at the weapon, shield and sensor rows inside this same object, so a copy
// would still refer to the original's rows. FightScenario declares its types before its world,
// which keeps them alive until the world is gone.
CombatUnitTypes::CombatUnitTypes()
    : fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f),
      destroyer(SHIP_CAPITAL, DESTROYER, 200.0f, 2.0f, 2.5f, 6.0f, 8.0f) {
    vSetWeaponRow(blaster, "BLASTER", WEAPON_PARTICLE, 10.0f, 0.1f, 0.5f);
    blaster.fEfficiency = 1.0f;
    blaster.fMaxSpeed = 14.0f;
    blaster.fMaxAccel = 14.0f;
    blaster.fMinRange = 150.0f;
    blaster.fMaxRange = 700.0f;
    vSetWeaponRow(missile, "MISSILE", WEAPON_MISSILE, 25.0f, 0.02f, 1.0f);
    missile.fEfficiency = 1.0f;
    missile.fMaxSpeed = 10.0f;
    missile.fMaxAccel = 1.0f;
    missile.fMinRange = 50.0f;
    // Twice the blaster's 700, so between the two ranges only a destroyer has a weapon that
    // reaches.
    missile.fMaxRange = 1400.0f;
    std::strcpy(shield.acName, "SHIELD");
    shield.iType = DEFENSE_SHIELD;
    shield.iClass = 0;
    shield.fEnergy = 20.0f;
    shield.fEfficiency = 1.0f;
    shield.fRecharge = 0.002f;
    std::strcpy(sensor.acName, "RADAR");
    sensor.fRange = 3000.0f;
    for (TestUnitType* t : {&fighter, &destroyer}) {
        t->type.apDefense[0] = &shield;
        t->type.apSensor[0] = &sensor;
        t->type.aWeaponSlots[0].pWeapon = &blaster;
        t->type.aWeaponSlots[1].pWeapon = &blaster;
    }
    // Slots 2 and 3 are filled for the destroyer alone, matching the two MISS nodes that only its
    // model has.
    destroyer.type.aWeaponSlots[2].pWeapon = &missile;
    destroyer.type.aWeaponSlots[3].pWeapon = &missile;
    // Turning in degrees per tick (and its thrust): a fighter turns fast, a destroyer slowly.
    fighter.engine.fRotSpeed = 4.0f;
    fighter.engine.fRotThrust = 1.0f;
    destroyer.engine.fRotSpeed = 1.5f;
    destroyer.engine.fRotThrust = 2.0f;
    // A plant that keeps the blasters charged while they fire.
    for (TestUnitType* t : {&fighter, &destroyer}) {
        t->plant.fGeneratorCharge = 200.0f;
        t->plant.fRegenRate = 5.0f;
    }
    destroyer.frame.iMissiles = 6;
    destroyer.frame.iNumberOfMissiles = 6;
    fighterModel.name = "fighter";
    fighterModel.fRadius = 8.0f;
    fighterModel.nodes = {MountNode("GUN01", 4.0f), MountNode("GUN02", 4.0f)};
    destroyerModel.name = "destroyer";
    destroyerModel.fRadius = 20.0f;
    destroyerModel.nodes = {MountNode("GUN01", 10.0f), MountNode("GUN02", 10.0f), MountNode("MISS01", 5.0f),
                            MountNode("MISS02", 5.0f)};
}

// Spreads one home per player evenly on the ring: with four players, player 1 stands a quarter
// turn from player 0. m_iSquadrons keeps its default of 1, so a home's index is simply its owner.
FightScenario::FightScenario(int players, int shipsPerPlayer, int32_t seed, float ringRadius)
    : world(players, seed), m_iPlayers(players) {
    const float bound = ringRadius * 2.0f + 2000.0f;
    world.vSetBounds(D3DVECTOR(-bound, -2000, -bound), D3DVECTOR(bound, 2000, bound));
    for (int p = 0; p < players; ++p) {
        const float a = 6.2831853f * static_cast<float>(p) / static_cast<float>(players);
        m_Homes.push_back(D3DVECTOR(ringRadius * detm::cosf(a), 0.0f, ringRadius * detm::sinf(a)));
    }
    vAddShips(shipsPerPlayer);
}

// At least one squadron is kept because pNewShip takes the slot modulo that count. Homes are
// listed owner by owner and by squadron within each owner, the order pNewShip's index expects.
FightScenario::FightScenario(int shipsPerPlayer, const BattleSites& sites, int32_t seed)
    : world(sites.players, seed), m_iPlayers(sites.players), m_iSquadrons(std::max(1, sites.squadrons)) {
    const float bound = std::max(150000.0f, sites.fHalfWidth() + 3000.0f);
    world.vSetBounds(D3DVECTOR(-bound, -2000, -bound), D3DVECTOR(bound, 2000, bound));
    for (int p = 0; p < sites.players; ++p)
        for (int q = 0; q < m_iSquadrons; ++q) m_Homes.push_back(sites.rHome(p, q));
    vAddShips(shipsPerPlayer);
}

// Fills the list owner by owner, so a ship's place gives its owner and slot; vReplaceLosses works
// both out again from the index.
void FightScenario::vAddShips(int shipsPerPlayer) {
    for (int p = 0; p < m_iPlayers; ++p)
        for (int s = 0; s < shipsPerPlayer; ++s)
            ships.emplace_back(cssHandle<cssShip>::Weak).vSet(pNewShip(p, s));
}

// Slots take the owner's squadrons in turn. With three squadrons, slot 7 of owner 1 goes to home 1
// * 3 + 7 % 3 = 4, and as 7 % 4 is 3 it is a destroyer.
cssShip* FightScenario::pNewShip(int owner, int slot) {
    const bool big = slot % 4 == 3;
    const D3DVECTOR at = m_Homes[static_cast<size_t>(owner * m_iSquadrons + slot % m_iSquadrons)] +
                         rGetRandomD3DVECTOR<D3DVECTOR>(-150.0f, 150.0f);
    cssShip* ship = world.pAddShip(big ? &types.destroyerModel : &types.fighterModel,
                                   big ? &types.destroyer.type : &types.fighter.type, owner, at, D3DVECTOR(0, 0, 0));
    // Every bit is set, so the ship is known to every player and can be chosen as a target from
    // the start.
    ship->iFogowar = 0xFFFFFFFFu;
    return ship;
}

// A loss is a handle that reads null or a ship marked destroyed. With 2 players and 8 ships each,
// entry 11 belongs to owner 1, slot 3, so a destroyer comes back in the same place and the list
// keeps its length.
void FightScenario::vReplaceLosses() {
    const int perOwner = static_cast<int>(ships.size() / static_cast<size_t>(std::max(1, m_iPlayers)));
    for (size_t i = 0; i < ships.size(); ++i) {
        cssShip* s = ships[i].pGet();
        if (s && !s->bDestroyed) continue;
        const int owner = perOwner > 0 ? static_cast<int>(i) / perOwner : 0;
        ships[i].vSet(pNewShip(owner, perOwner > 0 ? static_cast<int>(i) % perOwner : 0));
    }
}

int FightScenario::iLivingAll() const {
    int n = 0;
    for (int p = 0; p < m_iPlayers; ++p) n += iLiving(p);
    return n;
}

FightScenario::~FightScenario() {
    // The handles are let go before the bodies they refer to are torn down.
    ships.clear();
    world.vClear();
}

// Goes by the ship's present owner and not by its place in the list, so a ship that changed hands
// would count for its new owner.
int FightScenario::iLiving(int owner) const {
    int n = 0;
    for (const auto& h : ships)
        if (cssShip* s = h.pGet(); s && !s->bDestroyed && s->iOwner == owner) ++n;
    return n;
}

// Ships that still have an active attack are left alone, so targets don't change in mid-fight. The
// living are gathered once, and each idle ship is then measured against all of them.
void FightScenario::vGiveAttacks() {
    std::vector<cssShip*> living;
    for (const auto& h : ships)
        if (cssShip* s = h.pGet(); s && !s->bDestroyed) living.push_back(s);
    constexpr int kListed = 4;
    for (cssShip* s : living) {
        if (cssCommandAttack::pFindActive(s)) continue;
        // The nearest enemies, nearest first (the first found on a tie).
        cssShip* best[kListed] = {};
        float dist[kListed] = {};
        for (cssShip* e : living) {
            if (e->iTeamId == s->iTeamId) continue;
            const D3DVECTOR d = e->TranslationVector - s->TranslationVector;
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            // An insertion into a short sorted list: the entries from k on move down one and the
            // last falls off. Squared distances 9, 4, 4 arriving in that order end as 4, 4, 9,
            // with the earlier 4 in front. A null entry takes whatever comes, so its distance is
            // never read.
            for (int k = 0; k < kListed; ++k) {
                if (best[k] && d2 >= dist[k]) continue;
                for (int j = kListed - 1; j > k; --j) {
                    best[j] = best[j - 1];
                    dist[j] = dist[j - 1];
                }
                best[k] = e;
                dist[k] = d2;
                break;
            }
        }
        if (!best[0]) continue;
        s->prGiveMission(MISSION_ATTACK, best[0], best[0]);
        // The mission itself names only the nearest enemy; the further ones are added to the
        // attack command once it is found active.
        if (cssCommandAttack* attack = cssCommandAttack::pFindActive(s))
            for (int k = 1; k < kListed; ++k) attack->bAddTarget(best[k]);
    }
}

// Losses are replaced before attacks are handed out, so on a tenth tick a new ship gets its
// targets at once; otherwise it waits for the next multiple of ten.
void FightScenario::vTick() {
    if (bReplaceLosses) vReplaceLosses();
    if (world.iUpdateCounter % 10 == 0) vGiveAttacks();
    world.vTick();
}

std::vector<uint64_t> FightScenario::Run(int ticks) { return CollectChecksums(world, ticks, [this] { vTick(); }); }
