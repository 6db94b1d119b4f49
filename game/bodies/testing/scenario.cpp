/*
 * Fills a world with ships that keep flying between random nav points. The constructor seeds the
 * world and then draws each ship's place and first target; vTick now and then draws new targets
 * before it moves the world on. Since all draws share one random stream, their order is part of
 * the result: an added or moved draw changes the checksums for the same seed.
 */
#include "game/bodies/testing/scenario.h"

#include "game/foundation/random.h"
#include "platform/math/detm.h"

CrowdScenario::CrowdScenario(int players, int shipsPerPlayer, int32_t seed)
    : world(players, seed),
      m_Fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f),
      m_Destroyer(SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f) {
    m_Model.name = "crowd";
    m_Model.fRadius = 8.0f;
    BodyNode boost;
    boost.name = "BOOS01";
    boost.iAliasType = MESHALIAS_GLOW;
    m_Model.nodes.push_back(boost);
    world.collisions.fProximityRange = 60.0f;
    world.vSetBounds(D3DVECTOR(-6000, -2000, -6000), D3DVECTOR(6000, 2000, 6000));
    for (int i = 0; i < 16; ++i) {
        // Steps of 22.5 degrees: point 0 lies at x = 4000 and point 4 at z = 4000, well inside the
        // bounds.
        const float a = 6.2831853f * static_cast<float>(i) / 16.0f;
        navPoints.push_back(world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 20.0f,
                                             D3DVECTOR(4000.0f * detm::cosf(a), 0.0f, 4000.0f * detm::sinf(a))));
    }
    for (int p = 0; p < players; ++p) {
        const float a = 6.2831853f * static_cast<float>(p) / static_cast<float>(players);
        const D3DVECTOR home(3000.0f * detm::cosf(a), 0.0f, 3000.0f * detm::sinf(a));
        for (int s = 0; s < shipsPerPlayer; ++s) {
            const D3DVECTOR at = home + rGetRandomD3DVECTOR<D3DVECTOR>(-600.0f, 600.0f);
            // One ship in five is a destroyer: with ten ships per player, numbers 0 and 5.
            TestUnitType& type = (s % 5 == 0) ? m_Destroyer : m_Fighter;
            cssShip* ship = world.pAddShip(&m_Model, &type.type, p, at, at + D3DVECTOR(0, 0, 1));
            ships.push_back(ship);
            ship->prGiveMission(MISSION_REACHNAVPOINT,
                                navPoints[static_cast<size_t>(iGetRandomInt(0, 15))]);
        }
    }
}

// The world is declared first and so destroyed last; clearing it here removes the ships while the
// unit types they point to still exist.
CrowdScenario::~CrowdScenario() { world.vClear(); }

void CrowdScenario::vTick() {
    if (world.iUpdateCounter % 100 == 0) {
        for (cssShip* s : ships)
            if (iGetRandomInt(0, 9) == 0)
                s->prGiveMission(MISSION_REACHNAVPOINT, navPoints[static_cast<size_t>(iGetRandomInt(0, 15))]);
    }
    world.vTick();
}

// Passes this class's vTick, not the world's, so the retargeting is part of the checksummed run.
std::vector<uint64_t> CrowdScenario::Run(int ticks) { return CollectChecksums(world, ticks, [this] { vTick(); }); }
