// The navigation point's making with and without registering, and its
// records with the body it rides with, in both stream forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/bodies/navpoint.h"
#include "game/bodies/satellite.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/worldharness.h"

namespace {

cssBodyModel NavMarkerModel() {
    cssBodyModel m;
    m.name = "marker";
    m.fRadius = 5.0f;
    return m;
}

template <class T>
bool bListed(const std::vector<T*>& list, const void* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

std::string NavStreamText(const cssStream& s) {
    std::string t(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    if (!s.bIsCompact())
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

}  // namespace

// A registered point is made like any body: its unit type's components and a
// serial among the world's bodies. An unregistered one (the loader's, a
// marker's) has no components and takes no serial, yet enters the world's
// lists by itself and is updated like any body: unused, it goes.
TEST(NavPointMaking, TheRegisterFlagDecidesComponentsAndSerialsNotTheLists) {
    WorldHarness world(1);
    cssBodyModel m = NavMarkerModel();
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    auto* registered = new cssNavPoint(0, &m, &type.type, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    auto* loose = new cssNavPoint(0, &m, &type.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    for (cssNavPoint* p : {registered, loose}) {
        EXPECT_TRUE(bListed(cssBodyTransform::AllBodyTransforms(), p));
        EXPECT_TRUE(bListed(cssBody::AllBodies(), p));
        EXPECT_TRUE(bListed(cssNavPoint::NavPoints(), p));
        EXPECT_EQ(p->IsCollidable, 0);
        EXPECT_EQ(p->iTransformType, TRANSFORMTYPE_NAVPOINT);
    }
    EXPECT_NE(registered->pEngine, nullptr);
    EXPECT_EQ(loose->pEngine, nullptr);
    EXPECT_GT(registered->iIdentity, 0);
    EXPECT_EQ(loose->iIdentity, 0);
    // The name ends in the class serial.
    const std::string suffix = "_" + std::to_string(loose->iClassSerial);
    EXPECT_EQ(loose->name.substr(loose->name.size() - suffix.size()), suffix);
    world.vTick();
    EXPECT_TRUE(registered->bDestroyed);
    EXPECT_TRUE(loose->bDestroyed);
    EXPECT_FALSE(bListed(cssNavPoint::NavPoints(), loose));
}

// Class serials start again with every world: the first nav point and the
// first satellite of a world are number 0 and named so, whatever the worlds
// before it made.
TEST(NavPointMaking, ANewWorldsFirstPointAndSatelliteAreNumberedZero) {
    cssBodyModel m = NavMarkerModel();
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    for (int worldIndex = 0; worldIndex < 2; ++worldIndex) {
        WorldHarness world(1);
        std::vector<cssNavPoint*> points;
        std::vector<cssSatellite*> satellites;
        for (int i = 0; i < 3; ++i) {
            const D3DVECTOR at(10.0f * static_cast<float>(i), 0, 0);
            points.push_back(new cssNavPoint(0, &m, &type.type, 1, at, at + D3DVECTOR(0, 0, 1)));
            satellites.push_back(new cssSatellite(&m, &type.type, 0, at, at + D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0)));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(points[static_cast<size_t>(i)]->iClassSerial, i) << "world " << worldIndex;
            EXPECT_EQ(satellites[static_cast<size_t>(i)]->iClassSerial, i) << "world " << worldIndex;
        }
        const std::string& name = points[0]->name;
        EXPECT_EQ(name.substr(name.size() - 2), "_0") << "world " << worldIndex << ": " << name;
        world.vClear();
    }
}

// A point riding a ship keeps its flags, its offset and the ship through
// its record and its references, in the text and the compact form, and
// rides on after loading.
TEST(NavPointMaking, ARidingPointsRecordsKeepItsFlagsAndItsBodyInBothForms) {
    for (const int form : {0, static_cast<int>(STREAM_COMPACT)}) {
        SCOPED_TRACE(form);
        WorldHarness world(1);
        cssBodyModel m = NavMarkerModel();
        TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
        cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        auto* nav = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(30, 0, 0), D3DVECTOR(30, 0, 1));
        nav->bIsRallyPoint = 1;
        nav->bRetreatable = 0;
        nav->bNavPointVisible = 1;
        nav->bIsMissilePoint = 1;
        nav->vAttachTo(ship);
        cssStream out(1 << 16);
        out.bOpen(form, nullptr, STREAM_SEPARATORS);
        nav->vDump(out);
        nav->vSaveReferences(out);
        const std::string data = NavStreamText(out);
        if (form == 0) {
            // The point's own fields come first, in their order and spelling.
            const size_t rally = data.find(" bIsRallyPoint: 1"), retreat = data.find(" bRetreatable: 0"),
                         visible = data.find(" bNavPointVisible: 1"), offset = data.find(" rRelativePos: "),
                         missile = data.find(" bIsMissilePoint: 1"), ride = data.find(" prRelativeToBody: ");
            EXPECT_EQ(data.rfind("3\n", 0), 0u) << data;
            ASSERT_NE(ride, std::string::npos) << data;
            EXPECT_TRUE(rally < retreat && retreat < visible && visible < offset && offset < missile) << data;
        }
        nav->bDestroy(true);
        auto* loaded = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssStream in(16);
        in.bOpenBuffer(form, data.data(), data.size(), STREAM_SEPARATORS);
        loaded->vLoad(in);
        ASSERT_FALSE(in.bFailed()) << data;
        loaded->vLoadReferences(in);
        ASSERT_FALSE(in.bFailed()) << data;
        EXPECT_EQ(loaded->bIsRallyPoint, 1);
        EXPECT_EQ(loaded->bRetreatable, 0);
        EXPECT_EQ(loaded->bNavPointVisible, 1);
        EXPECT_EQ(loaded->bIsMissilePoint, 1);
        EXPECT_EQ(loaded->rRelativePos.x, 30.0f);
        EXPECT_EQ(loaded->prRelativeToBody.get(), ship);
        // The loaded point is newer than the ship: it moves first in a tick,
        // to where the ship stood.
        ship->rTranslationSpeed = D3DVECTOR(0, 0, 4);
        const D3DVECTOR before = ship->TranslationVector;
        world.vTick();
        ASSERT_FALSE(loaded->bDestroyed);
        EXPECT_GT(ship->TranslationVector.z, before.z);
        EXPECT_NEAR(Magnitude(loaded->TranslationVector - (before + D3DVECTOR(30, 0, 0))), 0.0f, 1e-4f);
        world.vClear();
    }
}
