/*
 * Lays out and fills a world in which computer-run fleets meet. AIBattleTypes prepares the extra
 * models and unit types on top of the armed ones, then AIBattle_vBuild sets up the players and
 * places each fleet around the points that rHome and rOut give. The players come first because an
 * owned rock copies its owner's team. Ships point at the unit types and players at the
 * personalities, so both must outlive their use in the world; AIBattle_vClearWorld drops the
 * players' pointers before it clears.
 */
#include "game/world/testing/aibattle.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>

#include "game/bodies/asteroid.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/vecmath.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "platform/math/detm.h"

namespace {

constexpr float kBattleRockResources = 20000.0f;

cssAsteroid* pBattleRock(WorldHarness& world, AIBattleTypes& types, const D3DVECTOR& at, int cls, int owner) {
    return AIBattle_pRock(world, &types.rockModel, &types.rock.type, at, cls, kBattleRockResources, owner);
}

cssShip* pBattleShip(WorldHarness& world, const cssBodyModel* model, cssUnitType* type, int owner,
                     const D3DVECTOR& at, const D3DVECTOR& facing) {
    cssShip* s = world.pAddShip(model, type, owner, at, facing);
    // All 32 bits are set, so no team has to find the ship before it can act on it.
    s->iFogowar = 0xFFFFFFFFu;
    return s;
}

// A ship that keeps to itself: a role the planning leaves alone, and its doctrine.
void vStanding(cssShip* s, int doctrine) {
    stcAIOrder& o = AIBattle_rOrder(*s);
    o.iTypeBuilt = kAIBattleStandingRole;
    o.iAction = kAIBattleStandingAction;
    s->pComputer->iDoctrine = doctrine;
}

}  // namespace

D3DVECTOR AIBattle_rRingHome(int p, int players, float ring) {
    // Equal steps around a full turn, measured from +z towards +x: with 4 homes, number 0 is at
    // (0, 0, ring) and number 1 at about (ring, 0, 0).
    const float a = static_cast<float>(p) * (6.2831853f / static_cast<float>(players));
    return D3DVECTOR(ring * detm::sinf(a), 0.0f, ring * detm::cosf(a));
}

D3DVECTOR AIBattle_rFleetSlot(const D3DVECTOR& home, int k, bool capital, float spacing) {
    // The column runs from -8 to 7 and the row grows along +z whichever way home lies. With a
    // spacing of 300, fighter slot 10 is 600 to the side and 150 up, slot 16 starts the next row
    // at -2400, and capital slot 0 is at -7200. Only the columns are widened for capital ships,
    // not the rows.
    return home + D3DVECTOR(static_cast<float>(k % 16 - 8) * spacing * (capital ? 3.0f : 1.0f),
                            capital ? 0.0f : 150.0f, static_cast<float>(k / 16) * spacing);
}

void AIBattle_vSetUpComputerPlayer(cssPlayer& p, int team, AIPersonality* temper, cssUnitType* threat,
                                   AIPersonality* typeZero) {
    // The doctrine table comes from typeZero even when temper is another personality: in the
    // battle, player 1 is seeded from tempers[0] but keeps tempers[1].
    p.vSeedDoctrines(typeZero);
    p.bIsAI = 1;
    p.bCanBuild = 0;
    p.iTeamId = team;
    p.prPersonality = temper;
    p.prThreatUnitType = threat;
}

void AIBattle_vClearWorld(WorldHarness& world) {
    for (int i = 0; i < world.players.iCount(); ++i) {
        world.players[i].prPersonality = nullptr;
        world.players[i].prThreatUnitType = nullptr;
    }
    world.vClear();
}

void AIBattle_vMakeJumper(cssUnitType& type) {
    type.bJump = 1;
    type.iPortalID = 0;
    type.fJumpGrowth = 10.0f;
    type.lJumpRecharge = 1000;
    type.fJumpTime = -1.0f;
}

cssAsteroid* AIBattle_pRock(WorldHarness& world, const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& at,
                            int cls, float resources, int owner) {
    auto* a = new cssAsteroid(model, type, at, D3DVECTOR(0, 0, 0), nullptr, nullptr);
    a->iAsteroidClass = cls;
    a->vSetResources(resources);
    a->iFogowar = 0xFFFFFFFFu;
    std::fill(std::begin(a->aiScanned), std::end(a->aiScanned), 1);
    // With a negative owner the rock keeps the owner and team its constructor gave it and is filed
    // with no player.
    if (owner >= 0) {
        a->iOwner = owner;
        a->iTeamId = world.players[owner].iTeamId;
        world.players[owner].vAddBodyTransform(a);
    }
    return a;
}

stcAIOrder& AIBattle_rOrder(cssBodyTransform& b) {
    // Made on first use, so a caller can fill in fields without knowing whether an order exists.
    // The body must already have its pComputer.
    if (!b.pComputer->pAIOrder) b.pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    return *b.pComputer->pAIOrder;
}

// Keeps the address of the armed sensor and changes the armed fighter type, so the ArmedTypes must
// outlive this object, and fighters elsewhere that share that type see the change too.
AIBattleTypes::AIBattleTypes(ArmedTypes& armed) {
    // The carrier: two doors, three berths and two interiors; it sees as far
    // as the destroyer and jumps.
    CarrierSpec spec = CarrierSpecOf(2, 0, 3, 2, 2);
    spec.fSize = 200.0f;
    carrierModel = CarrierModel(spec);
    carrierModel.name = "battlecarrier";
    carrier.type.apSensor[0] = &armed.armoury.sensor;
    AIBattle_vMakeJumper(carrier.type);
    carrier.engine.fRotSpeed = 1.0f;
    carrier.engine.fRotThrust = 0.5f;
    cargo.frame.fCargoCapacity = 250.0f;
    for (auto [model, name, h] : {std::tuple{&cargoModel, "battlecargo", 30.0f}, {&rockModel, "battlerock", 150.0f}}) {
        model->name = name;
        model->fRadius = h;
        model->nodes = {MakeNode("HULL01", MESHALIAS_NONE, D3DVECTOR(-h, -h, -h), D3DVECTOR(h, h, h))};
    }
    // A fighter called in to dock takes one berth's worth of the carrier's room.
    armed.fighter.type.iSU = 1;
}

// Players 0 and 2 meet on the first field, 1 and 3 on the second, 4 and 6
// on the third, 5 and 7 on the fourth (teams of two neighbours).
D3DVECTOR AIBattleLayout::rHome(int p) const {
    // Holds for players 0 to 7: player 6 gives 0 + 2 * 1 = field 2. Player 8 would give field 4, a
    // full turn round, and land on player 0's home.
    const int field = p % 2 + 2 * (p / 4);
    const D3DVECTOR centre = AIBattle_rRingHome(field, 4, fFieldRing);
    return centre + rOut(p) * fFieldHalf;
}

D3DVECTOR AIBattleLayout::rOut(int p) const {
    const int field = p % 2 + 2 * (p / 4);
    const float a = static_cast<float>(field) * 1.5707964f;
    // Out runs at a right angle to the line from the ring's middle to the field, and the sign puts
    // the two opponents on opposite sides. On field 0 player 0 gets (1, 0, 0) and player 2 gets
    // (-1, 0, 0), so their homes are at x = 9000 and x = -9000.
    const float side = (p / 2) % 2 ? -1.0f : 1.0f;
    return D3DVECTOR(side * detm::cosf(a), 0.0f, -side * detm::sinf(a));
}

void AIBattle_vSetUpPlayers(WorldHarness& world, ArmedTypes& armed, const AIBattleLayout& layout,
                            AIPersonality (&tempers)[3]) {
    // Teams come from whole division, so players 0 and 1 are team 0 and players 2 and 3 team 1.
    // The personalities repeat every three players, and the build relies on the same p % 3 when it
    // copies the cargo quota.
    for (int i = 0; i < layout.iPlayers; ++i)
        AIBattle_vSetUpComputerPlayer(world.players[i], i / layout.iPerTeam, &tempers[i % 3], &armed.destroyer.type,
                                      &tempers[0]);
}

void AIBattle_vBuild(WorldHarness& world, ArmedTypes& armed, AIBattleTypes& types, const AIBattleLayout& layout,
                     AIPersonality (&tempers)[3]) {
    AIBattle_vSetUpPlayers(world, armed, layout, tempers);
    // Patrols and home guard are counted in here: 250 - 1 - 6 - 8 - 10 = 225 fighters, of which 12
    // patrol, 24 guard and 189 join the main force. Below 25 ships the number is negative and no
    // fighter is made.
    const int fighters = layout.iShips - 1 - AIBattleLayout::kCargo - AIBattleLayout::kWing - AIBattleLayout::kDestroyers;
    for (int p = 0; p < layout.iPlayers; ++p) {
        const D3DVECTOR home = layout.rHome(p), out = layout.rOut(p);
        // Where a builder at home would have put the gather points.
        cssPlayer& owner = world.players[p];
        owner.prAIState = std::make_unique<stcAIState>();
        for (int g : {3, 5, 6}) owner.prAIState->rMainForceLocation[g] = home;
        // The cargo ships its plan wants (the cargo quota), as its planning
        // would have set them when it built.
        for (int l = 0; l < kManpowerLevels; ++l)
            for (int t : {CARGO1, CARGO2, CARGO3})
                owner.prAIState->aiWantedUnits[l][t - kManPlanFirstType] = tempers[p % 3].aiManPlan[l][t - kManPlanFirstType];
        // The destroyers and fighters facing the middle: patrols first, then
        // the home guard, then the main force.
        for (int k = 0; k < AIBattleLayout::kDestroyers; ++k) {
            // The last argument is a point to look at. Taking home away from the slot gives the
            // same grid laid about the origin, so the whole fleet faces the middle on parallel
            // headings.
            const D3DVECTOR at = AIBattle_rFleetSlot(home, k, true, layout.fSpacing);
            pBattleShip(world, &armed.destroyerModel, &armed.destroyer.type, p, at, at - home)->pComputer->iDoctrine =
                DOCTRINE_NONE;
        }
        for (int k = 0; k < fighters; ++k) {
            // Slot numbers go on from the destroyers, so the first fighter takes slot 10.
            const D3DVECTOR at = AIBattle_rFleetSlot(home, AIBattleLayout::kDestroyers + k, false, layout.fSpacing);
            cssShip* s = pBattleShip(world, &armed.fighterModel, &armed.fighter.type, p, at, at - home);
            if (k < AIBattleLayout::kPatrols) {
                stcAIOrder& o = AIBattle_rOrder(*s);
                o.iTypeBuilt = kRolePatrol;
                o.iAction = kAIPatrol;
                o.rOrigin = home;
            } else if (k < AIBattleLayout::kPatrols + AIBattleLayout::kGuard) {
                // Guards 12 to 35 take doctrines 0 to 5 in turn, four fighters to each.
                vStanding(s, (k - AIBattleLayout::kPatrols) % 6);
            } else {
                s->pComputer->iDoctrine = DOCTRINE_NONE;
            }
        }
        // The mine and a free rich rock beside home, the cargo ships between.
        const D3DVECTOR side(out.z, 0.0f, -out.x);
        // Side is out given a quarter turn in the plane. For player 0 it is (0, 0, -1), so the
        // mine is at z = 37500 and the free rock at z = 42500, with home at 40000 between them.
        pBattleRock(world, types, home + side * 2500.0f, cssAsteroid::MINE, p);
        pBattleRock(world, types, home - side * 2500.0f, cssAsteroid::RESOURCES, -1);
        for (int k = 0; k < AIBattleLayout::kCargo; ++k) {
            const D3DVECTOR at = home + side * (static_cast<float>(k - AIBattleLayout::kCargo / 2) * 300.0f) +
                                 out * 1500.0f;
            vStanding(pBattleShip(world, &types.cargoModel, &types.cargo.type, p, at, at + out), 1);
        }
        // The carrier far out with its wing, going to jump to the middle.
        const D3DVECTOR base = home + out * AIBattleLayout::kCarrierOut;
        cssShip* carrier = pBattleShip(world, &types.carrierModel, &types.carrier.type, p, base, base - out);
        if (carrier->pDoor) carrier->pDoor->vInitBodyDoors(carrier);
        stcAIOrder& o = AIBattle_rOrder(*carrier);
        o.iTypeBuilt = kAIBattleStandingRole;
        o.iAction = kAIConverge;
        // The origin is the middle of the ring of fields. The standing role is kept, but the
        // action differs from that of the wing.
        o.rDest = D3DVECTOR(0, 0, 0);
        carrier->pComputer->iDoctrine = 1;
        for (int k = 0; k < AIBattleLayout::kWing; ++k) {
            // The wing is a line from -320 to 240 along side, 600 further out than the carrier and
            // facing back towards home as it does.
            const D3DVECTOR at = base + side * (static_cast<float>(k - AIBattleLayout::kWing / 2) * 80.0f) + out * 600.0f;
            vStanding(pBattleShip(world, &armed.fighterModel, &armed.fighter.type, p, at, at - out), 1);
        }
    }
}

// Compares the address of the unit type, so it answers only for bodies built from this same types
// object; a null body gives false.
bool AIBattle_bIsCarrier(const cssBodyTransform* b, const AIBattleTypes& types) {
    return b && b->pUnitType == &types.carrier.type;
}
bool AIBattle_bIsCargo(const cssBodyTransform* b, const AIBattleTypes& types) {
    return b && b->pUnitType == &types.cargo.type;
}
