// Unit specifiers (parse and match), the zone test, and the parsed forms the
// script classes keep beside their unit texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <cstring>
#include <string>

#include "game/bodies/bodykinds.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/world/testing/worldharness.h"

namespace {

// The rules are tried in a fixed order and at most one field ends up other than -1. A text that
// fits no rule, such as a unit name, leaves all five at -1, and the match then has only the text
// itself to go by.
TEST(UnitSpecifier, ParsesTheFirstRuleThatFits) {
    struct Case {
        const char* text;
        // The expected values stand in the order iAll, iClass, iType, iDetected, iAttacked; -1
        // means the rule did not fit. Zero is a real result: WORLD_OBJECT is class 0 and NAVPOINT
        // is type 0, so a check for "set" must compare with -1 and not with zero.
        stcUnitSpecifier want;
    };
    const Case cases[] = {
        {"all", {1, -1, -1, -1, -1}},
        {"allied fleet", {1, -1, -1, -1, -1}},      // any text beginning with the three letters
        {"All", {-1, -1, -1, -1, -1}},              // a capital A names a unit
        {"al", {-1, -1, -1, -1, -1}},
        {"detected ship", {-1, -1, -1, 1, -1}},
        {"detected ships", {-1, -1, -1, -1, -1}},
        {"attacked ship", {-1, -1, -1, -1, 1}},
        {"WORLD_OBJECT", {-1, 0, -1, -1, -1}},
        {"SHIP_CAPITAL", {-1, 4, -1, -1, -1}},
        {"FRAME_WEAPON", {-1, 10, -1, -1, -1}},
        {"ship_capital", {-1, -1, -1, -1, -1}},     // exact case only
        {"NAVPOINT", {-1, -1, 0, -1, -1}},
        {"DESTROYER", {-1, -1, 90, -1, -1}},
        {"DREADNAUGHT", {-1, -1, 97, -1, -1}},
        {"DESTROYER ", {-1, -1, -1, -1, -1}},
        {"Red Leader", {-1, -1, -1, -1, -1}},
        {"", {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        stcUnitSpecifier got;
        // 7 is a value no case expects, so a field the parser leaves unwritten fails the
        // comparison instead of passing on leftover content.
        got.iAll = got.iClass = got.iType = got.iDetected = got.iAttacked = 7;
        vParseUnitSpecifier(c.text, got);
        EXPECT_EQ(got.iAll, c.want.iAll) << c.text;
        EXPECT_EQ(got.iClass, c.want.iClass) << c.text;
        EXPECT_EQ(got.iType, c.want.iType) << c.text;
        EXPECT_EQ(got.iDetected, c.want.iDetected) << c.text;
        EXPECT_EQ(got.iAttacked, c.want.iAttacked) << c.text;
    }
    // The five out values of the plain form, in the parser's order.
    int all = 0, cls = 0, type = 0, detected = 0, attacked = 0;
    vParseUnitSpecifier("SHIP_FIGHTER", &all, &cls, &type, &detected, &attacked);
    EXPECT_EQ(cls, 2);
    // The class was the one rule that fitted, so the other four must each be -1. One left at its
    // starting 0 would make the sum -3.
    EXPECT_EQ(all + type + detected + attacked, -4);
    // A null text parses like an empty one. The class still holds 2 from the call before, so the
    // sum of -5 also shows that old results are overwritten; with the 2 left in place it would be
    // -2.
    vParseUnitSpecifier(nullptr, &all, &cls, &type, &detected, &attacked);
    EXPECT_EQ(all + cls + type + detected + attacked, -5);
}

// A small world: a capital ship of type 90, a fighter of type 75, a planet
// and a body without a unit type.
class SpecifierWorld : public ::testing::Test {
protected:
    WorldHarness world{2};
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel model;
    cssShip* capital = nullptr;
    cssShip* fighter = nullptr;
    cssBody* planet = nullptr;
    cssBody* rock = nullptr;

    // Stands in for the service that gives planets their special names. It compares addresses only
    // and does not look at the kind of body, so a test can make it answer for a body that is no
    // planet.
    class Planets : public PlanetNames {
    public:
        const cssBodyTransform* pPlanet = nullptr;
        const char* pcSpecialName(const cssBodyTransform* p) override { return p == pPlanet ? "Earth" : nullptr; }
    } planets;
    // Declared after the service object and therefore destroyed before it, so the installed
    // pointer does not outlast what it points to.
    qel::Installed<PlanetNames>::Scope planetsScope{&planets};

    // Places the four bodies far apart and gives each its own name. The planet is named "P-17"
    // while the service calls it "Earth", so a match by own name and one by special name can be
    // told apart.
    SpecifierWorld() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        capital = world.pAddShip(&model, &capitalType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        fighter = world.pAddShip(&model, &fighterType.type, 1, D3DVECTOR(100, 0, 0), D3DVECTOR(0, 0, 1));
        planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 500.0f, D3DVECTOR(0, 5000, 0));
        rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 50.0f, D3DVECTOR(0, -5000, 0));
        std::snprintf(capital->acName, sizeof capital->acName, "Red Leader");
        std::snprintf(fighter->acName, sizeof fighter->acName, "Blue Two");
        std::snprintf(planet->acName, sizeof planet->acName, "P-17");
        std::snprintf(rock->acName, sizeof rock->acName, "Rock");
        planets.pPlanet = planet;
        // These two names are shared state outside the fixture. Both must start empty, because the
        // matching tests expect "attacked ship" and "detected ship" to fit nobody until a test
        // writes a name.
        acAttackedShip[0] = 0;
        acDetectedShip[0] = 0;
    }
    ~SpecifierWorld() override {
        acAttackedShip[0] = 0;
        acDetectedShip[0] = 0;
        // The ships hold pointers to the model and the unit types, which are members declared
        // after the world and so destroyed before it. Clearing the world here, while they still
        // exist, keeps the bodies from outliving them.
        world.vClear();
    }
    // Parses and matches in one go. The text is handed on beside the parsed form because a unit
    // name parses to five times -1, and only the text can then decide.
    bool bMatches(const cssBodyTransform* body, const char* text) {
        stcUnitSpecifier parsed;
        vParseUnitSpecifier(text, parsed);
        return bMatchUnitSpecifier(body, text, parsed);
    }
};

TEST_F(SpecifierWorld, MatchesByAllClassTypeAndName) {
    struct Case {
        const char* text;
        bool capital, fighter, planet, rock;
    };
    const Case cases[] = {
        {"all", true, true, true, true},
        {"allies", true, true, true, true},
        {"SHIP_CAPITAL", true, false, false, false},
        {"SHIP_FIGHTER", false, true, false, false},
        {"DESTROYER", true, false, false, false},
        {"LIGHT_FIGHTER", false, true, false, false},
        {"CARRIER", false, false, false, false},
        {"Red Leader", true, false, false, false},
        {"Blue Two", false, true, false, false},
        {"P-17", false, false, true, false},
        {"Earth", false, false, true, false},        // the planet's special name
        {"Rock", false, false, false, true},
        {"rock", false, false, false, false},
        {"Nobody", false, false, false, false},
        {"", false, false, false, false},
        {"attacked ship", false, false, false, false},  // no attack seen yet
        {"detected ship", false, false, false, false},
    };
    // Every text is tried on all four bodies, so a rule that matches too much fails just as one
    // that matches too little.
    for (const Case& c : cases) {
        EXPECT_EQ(bMatches(capital, c.text), c.capital) << c.text;
        EXPECT_EQ(bMatches(fighter, c.text), c.fighter) << c.text;
        EXPECT_EQ(bMatches(planet, c.text), c.planet) << c.text;
        EXPECT_EQ(bMatches(rock, c.text), c.rock) << c.text;
    }
}

TEST_F(SpecifierWorld, SpecialNameCountsOnlyForPlanets) {
    // The same special name answered for a body of another kind is not looked at.
    planets.pPlanet = rock;
    EXPECT_FALSE(bMatches(rock, "Earth"));
    // The planet loses "Earth" as well, since the service now answers null for it and its own name
    // is "P-17".
    EXPECT_FALSE(bMatches(planet, "Earth"));
}

TEST_F(SpecifierWorld, AttackedAndDetectedShipFollowTheirNames) {
    std::snprintf(acAttackedShip, sizeof acAttackedShip, "Blue Two");
    std::snprintf(acDetectedShip, sizeof acDetectedShip, "Red Leader");
    EXPECT_TRUE(bMatches(fighter, "attacked ship"));
    EXPECT_FALSE(bMatches(capital, "attacked ship"));
    EXPECT_TRUE(bMatches(capital, "detected ship"));
    EXPECT_FALSE(bMatches(fighter, "detected ship"));
    // The recorded name goes through the name rule in full: "Earth" is only the special name of
    // the planet, yet "attacked ship" finds it.
    std::snprintf(acAttackedShip, sizeof acAttackedShip, "Earth");
    EXPECT_TRUE(bMatches(planet, "attacked ship"));
}

TEST_F(SpecifierWorld, DeadBodiesMatchNothing) {
    capital->bDestroy(false);
    // Without the flag set the loop below would test a live ship, so the test stops here if
    // destroying did not mark it. The object itself can still be read at this point.
    ASSERT_TRUE(capital->bDestroyed);
    for (const char* text : {"all", "SHIP_CAPITAL", "DESTROYER", "Red Leader"})
        EXPECT_FALSE(bMatches(capital, text)) << text;
    // A null body is refused even under "all", the widest specifier there is.
    EXPECT_FALSE(bMatchUnitSpecifier(nullptr, "all", -1, -1, 1, -1, -1));
}

// The matcher takes attacked before detected, while the parser gives out detected before attacked.
// All are plain integers, so a swapped pair would compile without a word; this test pins the
// order. The second call also shows that the numbers choose the rule and not the text, which still
// says "attacked ship".
TEST_F(SpecifierWorld, TheLastTwoResultsArePassedAttackedFirst) {
    std::snprintf(acAttackedShip, sizeof acAttackedShip, "Blue Two");
    // attacked = 1 in the sixth place: the attacked ship.
    EXPECT_TRUE(bMatchUnitSpecifier(fighter, "attacked ship", -1, -1, -1, 1, -1));
    // detected = 1 in the seventh: the detected ship (none named).
    EXPECT_FALSE(bMatchUnitSpecifier(fighter, "attacked ship", -1, -1, -1, -1, 1));
}

// --- Zones ------------------------------------------------------------------------------------------

class ZoneWorld : public SpecifierWorld {
protected:
    // Makes a zone in the given list and names it. The tests do not delete zones made here;
    // clearing the world does away with them, which the destructor checks.
    cssZone* Zone(const char* name, float radius, const D3DVECTOR& at, cssZoneList* list = &ZoneList) {
        auto* zone = new cssZone(&model, nullptr, radius, at, list);
        zone->vSetName(name);
        return zone;
    }
    // Runs before the base fixture's destructor, which clears the world a second time. The lists
    // are shared between tests, so a zone left behind could be found by name in a later one.
    ~ZoneWorld() override {
        world.vClear();
        EXPECT_TRUE(ZoneList.bEmpty());
        EXPECT_TRUE(SystemZoneList.bEmpty());
    }
};

TEST_F(ZoneWorld, InsideIsTheEllipsoidWithItsSurface) {
    cssZone* zone = Zone("Box", 100.0f, D3DVECTOR(1000, 0, 0));
    // The three values are the radii along x, y and z. A place is inside when the squares of
    // offset / radius add up to at most 1: at y = 51 that is (51 / 50)^2 = 1.0404, just outside.
    zone->vSetScaleXYZ(100.0f, 50.0f, 25.0f);
    // Without this flag the ship would be outside everywhere, whatever its place.
    capital->IsCollidable = 1;
    struct Case {
        D3DVECTOR at;
        bool inside;
    };
    const Case cases[] = {
        {D3DVECTOR(1000, 0, 0), true},     // the centre
        {D3DVECTOR(1100, 0, 0), true},     // on the surface, each axis
        {D3DVECTOR(1000, 50, 0), true},
        {D3DVECTOR(1000, 0, -25), true},
        {D3DVECTOR(1100.5f, 0, 0), false},
        {D3DVECTOR(1000, 51, 0), false},
        {D3DVECTOR(1070, 30, 10), false},  // 0.49 + 0.36 + 0.16 > 1
        {D3DVECTOR(1050, 25, 10), true},   // 0.25 + 0.25 + 0.16 <= 1
    };
    for (const Case& c : cases) {
        capital->TranslationVector = c.at;
        EXPECT_EQ(bIsInZone(capital, zone), c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
}

TEST_F(ZoneWorld, OnlyCollidableBodiesAndMinesCanBeInside) {
    cssZone* zone = Zone("Here", 100.0f, D3DVECTOR(0, 0, 0));
    capital->TranslationVector = D3DVECTOR(0, 0, 0);
    capital->IsCollidable = 0;
    EXPECT_FALSE(bIsInZone(capital, zone));  // even at the centre
    // Only the type field changes, so the ship now passes as a mine although its collidable flag
    // is still 0.
    capital->iTransformType = TRANSFORMTYPE_MINE;
    EXPECT_TRUE(bIsInZone(capital, zone));
    capital->iTransformType = TRANSFORMTYPE_SHIP;
    capital->IsCollidable = 1;
    EXPECT_TRUE(bIsInZone(capital, zone));
    EXPECT_FALSE(bIsInZone(capital, nullptr));
    EXPECT_FALSE(bIsInZone(nullptr, zone));
}

TEST_F(ZoneWorld, TheRotationTurnsTheBodysPositionBeforeTheCentreIsTakenOff) {
    // A quarter turn about z (rows (0, 1, 0), (-1, 0, 0), (0, 0, 1)); the
    // zone stretched along its x axis.
    cssZone* zone = Zone("Turned", 100.0f, D3DVECTOR(0, 0, 0));
    // The thin y and z radii make the turn matter. Unturned, a body at (0, 90, 0) would give (90 /
    // 10)^2 = 81 and lie outside; turned, it gives (90 / 100)^2 = 0.81 and lies inside.
    zone->vSetScaleXYZ(100.0f, 10.0f, 10.0f);
    D3DMATRIX& R = zone->RotationMatrix;
    R = D3DMatrixIdentity();
    R._11 = 0.0f, R._12 = 1.0f, R._21 = -1.0f, R._22 = 0.0f;
    capital->IsCollidable = 1;
    capital->TranslationVector = D3DVECTOR(0, 90, 0);  // R.p = (90, 0, 0): inside
    EXPECT_TRUE(bIsInZone(capital, zone));
    capital->TranslationVector = D3DVECTOR(90, 0, 0);  // R.p = (0, -90, 0): outside
    EXPECT_FALSE(bIsInZone(capital, zone));
    // The centre is taken off after the turn: q = R.p - c.
    zone->TranslationVector = D3DVECTOR(50, 0, 0);
    // The place tells the two orders apart. Taking the centre off first gives (-50, 140, 0), which
    // turns into (140, 50, 0) and lies outside, so the test fails if the steps are swapped.
    capital->TranslationVector = D3DVECTOR(0, 140, 0);  // R.p - c = (90, 0, 0)
    EXPECT_TRUE(bIsInZone(capital, zone));
}

// The zone test as written out plainly: every axis divided, the root taken.
bool bInsideByTheFormula(const D3DVECTOR& p, const cssZone& zone) {
    // Serves as the reference for the real zone test, so it favours plainness over speed. It looks
    // at geometry alone and knows nothing of the collidable flag or of mines.
    const D3DMATRIX& R = zone.RotationMatrix;
    const D3DVECTOR& c = zone.rCentre();
    const D3DVECTOR& r = zone.rRadii();
    const float q[3] = {R._11 * p.x + R._12 * p.y + R._13 * p.z - c.x, R._21 * p.x + R._22 * p.y + R._23 * p.z - c.y,
                        R._31 * p.x + R._32 * p.y + R._33 * p.z - c.z};
    const float radii[3] = {r.x, r.y, r.z};
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A zero radius cannot be divided by: 0 / 0 would give NaN and spoil the sum. Such an axis
        // adds nothing when the offset is exactly 0 and otherwise puts the point outside.
        if (radii[i] == 0.0f) {
            if (q[i] != 0.0f) return false;
            continue;
        }
        // Squaring drops the sign, so a negative radius acts like its positive value.
        const float t = q[i] / radii[i];
        sum += t * t;
    }
    // The root matters at the very edge. A sum one float above 1 has a root that rounds back to 1
    // and counts as inside, while comparing the sum itself with 1 would call it outside.
    return std::sqrt(sum) <= 1.0f;
}

TEST_F(ZoneWorld, BodiesAFewUlpsAroundTheSurfaceAreJudgedAsByTheFormula) {
    // Zones of awkward radii (negative, tiny, huge), some turned; bodies on
    // each axis at the radius and a few floats either side of it, and on
    // random points just around the surface.
    struct Shape {
        D3DVECTOR radii;
        bool turned;
    };
    // The odd radii break tempting shortcuts. The reciprocal of 1e-40 overflows a float to
    // infinity, and the square of 1e-30 underflows to 0, so neither multiplying by 1 / r nor
    // comparing against r * r holds for all of these shapes. The last one has a flat axis and is
    // turned as well.
    const Shape shapes[] = {{D3DVECTOR(100, 50, 25), false},   {D3DVECTOR(3.3f, 7.1f, 0.7f), true},
                            {D3DVECTOR(-40, 40, 12.5f), false}, {D3DVECTOR(1e-30f, 1e-3f, 1e6f), true},
                            {D3DVECTOR(1e-40f, 1, 1), false},   {D3DVECTOR(250, 0, 90), true}};
    capital->IsCollidable = 1;
    // The fixed seed gives the same points on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int inside = 0, checked = 0;
    cssZone* zone = Zone("Edge", 1.0f, D3DVECTOR(10, -20, 5));
    for (const Shape& shape : shapes) {
        zone->vSetScaleXYZ(shape.radii.x, shape.radii.y, shape.radii.z);
        D3DMATRIX& R = zone->RotationMatrix;
        // The same zone serves all shapes, so the turn of the shape before must be wiped first.
        // The 0.6 and 0.8 then set form a true rotation, as 0.36 + 0.64 = 1.
        R = D3DMatrixIdentity();
        if (shape.turned) R._11 = 0.6f, R._12 = 0.8f, R._21 = -0.8f, R._22 = 0.6f;
        // Puts the ship at the place and holds both forms of the zone test against the reference,
        // then counts the answer for the balance check at the end.
        auto check = [&](const D3DVECTOR& at) {
            capital->TranslationVector = at;
            const bool want = bInsideByTheFormula(at, *zone);
            EXPECT_EQ(bIsInZone(capital, zone), want) << at.x << " " << at.y << " " << at.z;
            // The zone read once for a walk answers alike.
            EXPECT_EQ(ZonePointTest(*zone).bHolds(at), want) << at.x << " " << at.y << " " << at.z;
            inside += want;
            ++checked;
        };
        // With the identity the body's place is q + c: walk q along each axis
        // across the radius, a float at a time.
        const float radii[3] = {shape.radii.x, shape.radii.y, shape.radii.z};
        for (int axis = 0; axis < 3 && !shape.turned; ++axis) {
            float q = std::fabs(radii[axis]);
            // Steps 8 floats below the radius. The 16 steps that follow then cover 8 floats below
            // it, the radius itself at k = 8, and 7 floats above.
            for (int k = 0; k < 8; ++k) q = std::nextafter(q, 0.0f);
            for (int k = 0; k < 16; ++k, q = std::nextafter(q, 1e38f)) {
                float at[3] = {0, 0, 0};
                at[axis] = q;
                // Adding the centre rounds, so neighbouring values of q may fall on one place;
                // with a radius of 1e-40 the sum is simply 10. That does no harm, as the reference
                // judges the same rounded place.
                check(D3DVECTOR(at[0] + 10, at[1] - 20, at[2] + 5));
            }
        }
        // Points at 0.999 to 1.001 of the surface along random directions.
        for (int k = 0; k < 400; ++k) {
            D3DVECTOR d(unit(rng), unit(rng), unit(rng));
            const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float s = 1.0f + 0.001f * unit(rng);
            // d / n lies on the unit sphere, and scaling it by the radii puts it on the ellipsoid.
            // The squares then add up to s * s, so s decides the side, up to rounding.
            const D3DVECTOR q(d.x / n * shape.radii.x * s, d.y / n * shape.radii.y * s, d.z / n * shape.radii.z * s);
            // Undo the turn: p = R^T (q + c).
            const D3DVECTOR qc(q.x + 10, q.y - 20, q.z + 5);
            check(D3DVECTOR(R._11 * qc.x + R._21 * qc.y + R._31 * qc.z, R._12 * qc.x + R._22 * qc.y + R._32 * qc.z,
                            R._13 * qc.x + R._23 * qc.y + R._33 * qc.z));
        }
    }
    // Both answers are common among them.
    EXPECT_GT(inside, checked / 5);
    // The 3 unturned shapes give 3 * 3 * 16 = 144 checks and the 6 shapes 6 * 400 = 2400 more,
    // 2544 in all. The count inside must lie above 508 and below 2035, or the sample would say
    // little about one of the two answers.
    EXPECT_LT(inside, checked * 4 / 5);
}

TEST_F(ZoneWorld, AFlatAxisHoldsOnlyItsOwnPlane) {
    cssZone* zone = Zone("Disc", 100.0f, D3DVECTOR(0, 0, 0));
    zone->vSetScaleXYZ(100.0f, 100.0f, 0.0f);
    capital->IsCollidable = 1;
    capital->TranslationVector = D3DVECTOR(50, 50, 0);
    EXPECT_TRUE(bIsInZone(capital, zone));
    // There is no tolerance on a flat axis. In the plane the sum is 0.25 + 0.25 = 0.5, well
    // inside, yet a thousandth off the plane is already out.
    capital->TranslationVector = D3DVECTOR(50, 50, 0.001f);
    EXPECT_FALSE(bIsInZone(capital, zone));
}

TEST_F(ZoneWorld, NamesAreFoundNewestFirstAndExactly) {
    cssZone* first = Zone("Alpha", 100.0f, D3DVECTOR(0, 0, 0));
    cssZone* second = Zone("Alpha", 100.0f, D3DVECTOR(0, 0, 0));
    cssZone* sun = Zone("SunZoneLv1", 100.0f, D3DVECTOR(0, 0, 0), &SystemZoneList);
    EXPECT_EQ(cssZone::pFindByName(ZoneList, "Alpha"), second);
    EXPECT_EQ(cssZone::pFindByName(ZoneList, "alpha"), nullptr);
    // Each search covers one list only, so a system zone stays hidden from a search of the
    // ordinary ones.
    EXPECT_EQ(cssZone::pFindByName(ZoneList, "SunZoneLv1"), nullptr);
    EXPECT_EQ(cssZone::pFindByName(SystemZoneList, "SunZoneLv1"), sun);
    // A destroyed zone still listed is found.
    second->bDestroy(false);
    EXPECT_EQ(cssZone::pFindByName(ZoneList, "Alpha"), second);
    // Destroying only marks the zone; it leaves the list as the world ticks. After two ticks the
    // older zone of the same name comes to light.
    world.vTick();
    world.vTick();
    EXPECT_EQ(cssZone::pFindByName(ZoneList, "Alpha"), first);
    // A long name is cut to the field.
    first->vSetName(std::string(300, 'z').c_str());
    // The field keeps its last character for the closing zero.
    EXPECT_EQ(std::strlen(first->ZoneName), size_t(cssZone::kNameSize - 1));
}

TEST_F(ZoneWorld, AZoneFollowsItsBodyAndLetsGoOrDiesWithIt) {
    cssZone* kept = Zone("Kept", 100.0f, D3DVECTOR(0, 0, 0));
    cssZone* lost = Zone("Lost", 100.0f, D3DVECTOR(0, 0, 0));
    // This flag decides what happens when the followed body dies: set, the zone lets go and stays;
    // clear, as in the other zone, it is destroyed too.
    kept->PresFlag = 1;
    EXPECT_EQ(kept->iAttachToBodyNamed("red leader"), 1);  // case ignored
    EXPECT_EQ(lost->iAttachToBodyNamed("BLUE TWO"), 1);
    // A name nobody bears returns 0 and leaves the earlier attachment in place, as the next line
    // shows.
    EXPECT_EQ(kept->iAttachToBodyNamed("Nobody"), 0);
    EXPECT_EQ(kept->pGetAttachedObject(), capital);
    // The centre jumps to the body on attaching, without waiting for an update; the fighter stands
    // at x = 100.
    EXPECT_FLOAT_EQ(lost->rCentre().x, 100.0f);
    capital->TranslationVector = D3DVECTOR(7, 8, 9);
    kept->vUpd(1.0f, nullptr);
    EXPECT_FLOAT_EQ(kept->rCentre().z, 9.0f);
    capital->bDestroy(false);
    fighter->bDestroy(false);
    // The zones learn of the deaths in their own update, so both must be updated before the
    // outcome is checked.
    kept->vUpd(1.0f, nullptr);
    lost->vUpd(1.0f, nullptr);
    EXPECT_FALSE(kept->bDestroyed);
    EXPECT_EQ(kept->pGetAttachedObject(), nullptr);
    EXPECT_FLOAT_EQ(kept->rCentre().y, 8.0f);  // stays where the body was
    EXPECT_TRUE(lost->bDestroyed);
}

TEST_F(ZoneWorld, SunZonesNeedALiveSun) {
    vCreateSunZones();
    EXPECT_TRUE(SystemZoneList.bEmpty());
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 1000.0f, D3DVECTOR(10, 20, 30));
    sun->fRadiusMax = 1000.0f;
    vCreateSunZones();
    cssZone* outer = cssZone::pFindByName(SystemZoneList, "SunZoneLv1");
    cssZone* inner = cssZone::pFindByName(SystemZoneList, "SunZoneLv2");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    // The outer zone has the sun's full radius and the inner one 0.8 of it, so 1000 gives 800.
    EXPECT_FLOAT_EQ(outer->rRadii().x, 1000.0f);
    EXPECT_FLOAT_EQ(inner->rRadii().y, 800.0f);
    EXPECT_FLOAT_EQ(inner->rCentre().z, 30.0f);
    EXPECT_EQ(outer->pGetAttachedObject(), sun);
    EXPECT_EQ(cssZone::pFindByName(ZoneList, "SunZoneLv1"), nullptr);
    // Made again, the old ones go first.
    vCreateSunZones();
    // Two and not four: creating the zones replaces the earlier pair instead of adding to it.
    EXPECT_EQ(SystemZoneList.Zones().size(), 2u);
}

TEST_F(ZoneWorld, TheRecordKeepsNameFlagColourAndTheBodyItFollows) {
    g_Settings.Bodies.flag_view_zones = 0;
    cssZone* zone = Zone("Gate \"North\"", 250.0f, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(zone->iDisplayFlag, 0);  // "flag_view_zones" is off
    zone->PresFlag = 1;
    zone->vSetColor(D3DVECTOR(1.0f, 0.0f, 0.5f));
    zone->vSetAttachedObject(fighter);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssStream out(1 << 14);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        // The references follow the record in the same stream, so the load below must read them in
        // the same order.
        zone->vDump(out);
        zone->vSaveReferences(out);
        const std::string data = sStreamWritten(out);
        if (!compact) {
            // The quote inside the name is written as a single quote.
            EXPECT_NE(data.find("ZoneName: \"Gate 'North'\" PresFlag: 1 Color: "), std::string::npos) << data;
            EXPECT_NE(data.find("AttachedObject: "), std::string::npos) << data;
        }
        // What the loader makes before it reads the record.
        g_Settings.Bodies.flag_view_zones = 1;
        // Made while the setting is on, so the display flag of 0 expected after loading cannot
        // simply be left over from a zone built with the setting off.
        auto* loaded = new cssZone(&model, nullptr, cssZone::kLoadedRadius, D3DVECTOR(0, 0, 1), &ZoneList);
        g_Settings.Bodies.flag_view_zones = 0;
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        loaded->vLoad(in);
        loaded->vLoadReferences(in);
        ASSERT_FALSE(in.bFailed());
        EXPECT_STREQ(loaded->ZoneName, "Gate 'North'");
        EXPECT_EQ(loaded->PresFlag, 1);
        EXPECT_EQ(loaded->rGetColor().z, 0.5f);
        // The reference comes back as the very same body, which is still alive in the world.
        EXPECT_EQ(loaded->pGetAttachedObject(), fighter);
        EXPECT_FLOAT_EQ(loaded->rCentre().x, 100.0f);
        EXPECT_FLOAT_EQ(loaded->rRadii().y, 250.0f);
        // Loading restores the three radii but not this field, which keeps the value given at
        // construction.
        EXPECT_EQ(loaded->fRadius, cssZone::kLoadedRadius);
        EXPECT_EQ(loaded->iDisplayFlag, 0);
        // On the second round the zone loaded in the first is still listed under this name, and
        // the newest must win. The source zone does not interfere, as its own name still has
        // double quotes.
        EXPECT_EQ(cssZone::pFindByName(ZoneList, "Gate 'North'"), loaded);
    }
    // A name longer than the field is refused, and the zone keeps its own.
    cssStream out(1 << 14);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    zone->vSetName("Short");
    zone->vDump(out);
    std::string data = sStreamWritten(out);
    // 7 counts the five letters and both quotes, so the whole quoted name is exchanged.
    data.replace(data.find("\"Short\""), 7, "\"" + std::string(200, 'n') + "\"");
    auto* refused = Zone("Mine", 10.0f, D3DVECTOR(0, 0, 0));
    cssStream in(16);
    in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
    refused->vLoad(in);
    EXPECT_TRUE(in.bFailed());
    EXPECT_STREQ(refused->ZoneName, "Mine");
    // The record says 1 here. Reading stops at the refused name, which comes before the flag, so
    // nothing after it is taken over.
    EXPECT_EQ(refused->PresFlag, 0);
}

namespace {
// The world's bodies for the script actions: every live body transform.
class ZoneActionWorld : public RunnerServices {
public:
    // Replaces whatever the caller's vector held. Destroyed bodies can still be among all
    // transforms, so they are filtered out here.
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override {
        out.clear();
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            if (!t->bDestroyed) out.push_back(t);
    }
};
}  // namespace

TEST_F(ZoneWorld, DamageInZoneHurtsOwnedUnitsInsideByItsFormula) {
    ZoneActionWorld services;
    qel::Installed<RunnerServices>::Scope scope{&services};
    // Both ships must be collidable, or the zone test would count neither as inside and no damage
    // would be dealt.
    capital->IsCollidable = fighter->IsCollidable = 1;
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 50.0f, D3DVECTOR(0, 0, 0));
    sun->fRadiusMax = 50.0f;
    cssZone* hot = Zone("Hot", 300.0f, D3DVECTOR(0, 0, 0), &SystemZoneList);
    // The formula needs the sun the zone follows: the 50 in its divisor is the sun's radius.
    // Damage grows with the square of f, so the fighter at d = 100 has f = 200 / 250 = 0.8 and
    // loses 40 * 0.64 = 25.6, while the capital loses 40 * 1.44 = 57.6.
    hot->vSetAttachedObject(sun);
    auto* action = static_cast<cssDamageUnitInZoneAction*>(pNewAction(ACTION_DAMAGE_UNIT_IN_ZONE));
    std::snprintf(action->Zone, sizeof action->Zone, "%s", "Hot");
    action->Damage = 40.0f;
    struct Case {
        int formula;
        float capitalLoss, fighterLoss;
    } cases[] = {
        // Plain: the same to every owned unit inside (the capital at the
        // centre, the fighter 100 out; the planet and the rock lie outside).
        {0, 40.0f, 40.0f},
        // By the formula: f = (300 - d) / (300 - 50); the capital at the
        // centre lies under the sun's surface (f = 1.2).
        {1, 40.0f * 1.2f * 1.2f, 40.0f * 0.8f * 0.8f},
    };
    for (const Case& c : cases) {
        action->Formula = c.formula;
        // Read anew for each case, because the damage of the earlier one stays on the hulls.
        const float before[2] = {capital->fHull(), fighter->fHull()};
        action->bExecute(nullptr);
        EXPECT_NEAR(before[0] - capital->fHull(), c.capitalLoss, 1e-3f) << c.formula;
        EXPECT_NEAR(before[1] - fighter->fHull(), c.fighterLoss, 1e-3f) << c.formula;
    }
    // A zone of the zone list of that name comes first; an unknown name and
    // a destroyed zone hurt nobody.
    cssZone* cold = Zone("Hot", 1.0f, D3DVECTOR(9000, 0, 0));
    const float before = capital->fHull();
    action->Formula = 0;
    // The small zone far away now answers to "Hot" before the system zone does, and no ship is in
    // it.
    action->bExecute(nullptr);
    EXPECT_EQ(capital->fHull(), before);
    cold->bDestroy(false);
    std::snprintf(action->Zone, sizeof action->Zone, "%s", "Nowhere");
    action->bExecute(nullptr);
    EXPECT_EQ(capital->fHull(), before);
    // An invincible unit is spared.
    std::snprintf(action->Zone, sizeof action->Zone, "%s", "Hot");
    // Takes the far zone off the list so that "Hot" means the sun's zone again. Otherwise the
    // capital would be spared merely for being outside, and the invincible flag would go untested.
    ZoneList.bRemove(cold);
    capital->bIsInvincible = 1;
    action->bExecute(nullptr);
    EXPECT_EQ(capital->fHull(), before);
    delete action;
}

// --- Parsed forms of the script classes -------------------------------------------------------------

TEST(UnitSpecifierFields, ParsedOnReadAndOnCloneNeverSaved) {
    // Starts from an empty set of script objects, so nothing left by another test can interfere.
    vFreeAllTriggers();
    auto* c = static_cast<cssCommandCondition*>(pNewCondition(CONDITION_COMMAND));
    EXPECT_EQ(c->UnitParsed.iClass, -1);
    // The record holds only the unit text and no parsed value; the class checked below can come
    // only from parsing that text during the load.
    const std::string record = " VersionID: 1 \n Player: 0 \n Amount: 2 \n iDisabled: 0 \n Unit: \"SHIP_CAPITAL\" \n"
                               " iActive: 1 \n nextid: -1 \n";
    cssStream s(16);
    s.bOpenBuffer(0, record.data(), record.size(), STREAM_SEPARATORS);
    ASSERT_TRUE(c->bLoad(s));
    EXPECT_EQ(c->UnitParsed.iClass, 4);
    EXPECT_EQ(c->UnitParsed.iAll, -1);
    // A clone parses its own copy of the text.
    std::snprintf(c->Unit, sizeof c->Unit, "all");
    // The text was changed directly, without parsing, so the source still holds class 4 from the
    // load. A plain copy of the parsed form would carry that over; the clone shows all = 1 and
    // class -1 instead. The unit orders match with text and parsed form together, so the two must
    // agree.
    auto* copy = static_cast<cssCommandCondition*>(c->pClone());
    EXPECT_EQ(copy->UnitParsed.iAll, 1);
    EXPECT_EQ(copy->UnitParsed.iClass, -1);
    // Two specifiers of one class, and one read from version 2 on.
    auto* moved = static_cast<cssMoveUnitsAction*>(pNewAction(ACTION_MOVE_UNIT));
    std::snprintf(moved->Unit, sizeof moved->Unit, "DESTROYER");
    std::snprintf(moved->TargetUnit, sizeof moved->TargetUnit, "detected ship");
    auto* movedCopy = static_cast<cssMoveUnitsAction*>(moved->pClone());
    // Each text has its own parsed form, and cloning must fill both: 90 is the type of DESTROYER,
    // and the target text sets only the detected mark.
    EXPECT_EQ(movedCopy->UnitParsed.iType, 90);
    EXPECT_EQ(movedCopy->TargetUnitParsed.iDetected, 1);
    auto* builder = static_cast<cssBuildUnitAction*>(pNewAction(ACTION_BUILD_UNIT));
    // A new build action accepts any builder by default, so its clone must parse to "all" although
    // no text was ever written.
    EXPECT_STREQ(builder->acBuildUnit, "all");
    auto* builderCopy = static_cast<cssBuildUnitAction*>(builder->pClone());
    EXPECT_EQ(builderCopy->acBuildUnitParsed.iAll, 1);
    delete c;
    delete moved;
    delete builder;
    vFreeAllTriggers();
}

}  // namespace
