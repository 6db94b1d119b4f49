// The saved form of the blocks of the body records: a carrier's body record
// (the computer's rows, the parkings with their formation records, the
// door's parkings, the build queue, the AI order, the trail, the model
// instance and the label) and its bays record, and an armed destroyer's
// torpedo tubes, write the bytes saved games hold in both stream forms, load
// back into another body of the kind that saves the same bytes, and a record
// refused part-way leaves the body it was loaded into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "game/bodies/bodysaved.h"
#include "game/bodies/computer.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/weapons.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/savedbytes.h"

namespace bodyblocks {

using Writer = std::function<void(cssBodyTransform*, cssStream&)>;

std::string Saved(cssBodyTransform* b, const Writer& save, bool compact) {
    return sSavedBytes(compact, [&](cssStream& s) { save(b, s); });
}

bool bLoaded(cssBodyTransform* b, const Writer& load, const std::string& data, bool compact) {
    return bLoadedBytes(compact, data, [&](cssStream& s) { return load(b, s), true; });
}

// The body record (trail, camera, body transform, model, docked-in, label)
// and the references record (the bays among them).
const Writer kSaveBody = [](cssBodyTransform* b, cssStream& s) { static_cast<cssBody*>(b)->cssBody::vDump(s); };
const Writer kLoadBody = [](cssBodyTransform* b, cssStream& s) { static_cast<cssBody*>(b)->cssBody::vLoad(s); };
const Writer kSaveRefs = [](cssBodyTransform* b, cssStream& s) { b->cssBodyTransform::vSaveReferences(s); };
const Writer kLoadRefs = [](cssBodyTransform* b, cssStream& s) { b->cssBodyTransform::vLoadReferences(s); };

// A carrier of two doors, two berths and two interiors of two plots, with
// its sub-system's parkings, and an armed destroyer, in one world.
class BodyBlocksSavedForm : public ::testing::Test {
public:
    CarrierWorld w{CarrierSpecOf(2, 0, 2, 2, 2)};
    ArmedTypes types;

    ~BodyBlocksSavedForm() override { w.world.vClear(); }

    cssShip* pCarrier(float x) {
        cssShip* c = w.world.pAddShip(&w.carrierModel, &w.carrierType.type, 0, D3DVECTOR(x, 0, 0),
                                      D3DVECTOR(x, 0, 1));
        c->pDoor->vInitBodyDoors(c);
        c->vBindSubSystem();
        return c;
    }
    cssShip* pDestroyer(float x) {
        return w.world.pAddShip(&types.destroyerModel, &types.destroyer.type, 1, D3DVECTOR(x, 0, 3000),
                                D3DVECTOR(x, 0, 3001));
    }
    cssShip* pBody(const std::string& kind, float x) { return kind == "carrier" ? pCarrier(x) : pDestroyer(x); }

    // Values a fresh body of the kind does not have, in every block (the
    // serials that depend on what ran before set to fixed values).
    void vTint(cssShip* b) {
        b->vSetBodyId(70);
        if (cssBodyComputer* c = b->pComputer.get()) {
            c->iDoctrine = 3;
            c->afRetreatAtDamage[2] = 0.5f;
            c->aiRefit[4] = 1;
            c->prOrgDocPosition = D3DVECTOR(1, 2, 3);
            c->fAIRange = 77.0f;
            c->abBeCaptured[1] = 1;
            c->aiIsAttacked[2] = 1;
            c->afPowerUpBonus[4] = 1.5f;
            auto order = std::make_unique<stcAIOrder>();
            order->iAction = 4;
            order->iMembers = 2;
            order->rDest = D3DVECTOR(10, 20, 30);
            c->pAIOrder = std::move(order);
        }
        b->aiScanned[3] = 1;
        b->iAfterBurner = 3;
        b->pSetLabel("Ark");
        auto trail = std::make_unique<cssParticleTrail>();
        trail->vInit(b);
        trail->numParticles = 2;
        trail->particles[1].size = 4.0f;
        trail->followT = 0.25f;
        b->prSpermy = std::move(trail);
        b->fRotAccOrg = 0.125f;
        b->TranslationVector = b->TranslationVector + D3DVECTOR(0, 40, 0);
        int32_t formationId = 500;
        auto name = [&formationId](cssFormation* f) {
            if (f) f->iFormationId = formationId++;
        };
        if (cssBodyDoor* door = b->pDoor) {
            for (int i = 0; i < static_cast<int>(door->ppDockFormations.size()); ++i) name(door->pGetDockFormation(i));
            for (int i = 0; i < door->iInteriorCount(); ++i)
                for (int j = 0; j < door->iPlotCount(i); ++j) name(door->pGetPlotFormation(i, j));
            if (cssDockManager* bays = door->pDockManager.get()) {
                cssShip* docked = w.Fighter(D3DVECTOR(0, 500, 0));
                cssShip* coming = w.Fighter(D3DVECTOR(0, 600, 0));
                docked->vSetBodyId(71);
                coming->vSetBodyId(72);
                bays->vInsertBody(docked);
                bays->iReserveDoorSlot(coming, 1, 1);
            }
            BuildOrder o;
            o.fTime = 2.5f;
            o.iPlayer = 0;
            std::snprintf(o.acUnitType, sizeof o.acUnitType, "%s", "fighter");
            o.iTypeToBuild = 3;
            door->queue.push_back(o);
            door->ppfPlotLength[1][0] = 12.0f;
            door->fMaxPlotLength = 44.0f;
            door->pGetDockFormation(1)->fRadiusFactor = 3.0f;
            door->pGetPlotFormation(1, 1)->iFormationSpecials = 5;
        }
        if (cssBodySubSystem* sub = b->pSubSystem.get()) {
            for (auto& f : sub->ppExternalParkings) name(f.get());
            name(sub->pAttackParking.get());
            if (!sub->ppExternalParkings.empty()) sub->ppExternalParkings[0].get()->fRadiusFactor = 6.0f;
            if (cssFormation* f = sub->pAttackParking.get()) f->fFormRadiusMax = 9.0f;
        }
        if (cssBodyWeapon* wpn = b->pWeapon.get())
            if (wpn->iTorpedoMounts > 0) wpn->ppMounts.back()->uDrawFlags &= ~1u;
    }
};

// The body record of a carrier and of a destroyer and the carrier's
// references record (its bays) write the bytes saved games hold, and load
// back into another body of the kind, which then saves the same bytes.
TEST_F(BodyBlocksSavedForm, BodyRecordsWriteTheBytesSavedGamesHoldAndReadThemBack) {
    struct Pin {
        const char* kind;
        const char* record;
        Writer save, load;
        uint64_t text, compact;
    };
    const Pin pins[] = {
        {"carrier", "body", kSaveBody, kLoadBody, 5281695135895601988ull, 5490130363725804071ull},
        {"destroyer", "body", kSaveBody, kLoadBody, 14766832918170716657ull, 5155069405750645691ull},
        {"carrier", "references", kSaveRefs, kLoadRefs, 2356523306024703397ull, 7525422342382437294ull},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(std::string(p.kind) + " " + p.record);
        cssShip* source = pBody(p.kind, 0);
        vTint(source);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const std::string bytes = Saved(source, p.save, compact);
            EXPECT_EQ(uSavedChecksum(bytes), compact ? p.compact : p.text);
            // With an AI order, whose references the references record holds.
            cssShip* fresh = pBody(p.kind, 4000);
            fresh->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
            EXPECT_TRUE(Saved(fresh, p.save, compact) != bytes);
            EXPECT_TRUE(bLoaded(fresh, p.load, bytes, compact));
            EXPECT_TRUE(Saved(fresh, p.save, compact) == bytes);
        }
    }
}

// A body record or a references record refused part-way (a bad count or
// value in one of its blocks, a record cut short) leaves the body it was
// loaded into as it was: nothing read before the fault is taken.
TEST_F(BodyBlocksSavedForm, ARefusedRecordLeavesTheBodyAsItWas) {
    struct Damage {
        const char* kind;
        const char* record;
        Writer save, load;
        // Text form: the last `find` is replaced by `put` (an empty `put` cuts
        // the record there); compact form: the record is cut at `cut` of its length.
        const char* find;
        const char* put;
        double cut;
    };
    const Damage damages[] = {
        {"carrier", "body", kSaveBody, kLoadBody, "numParticles: 2", "numParticles: 999", 0.02},
        {"carrier", "body", kSaveBody, kLoadBody, " DOCTRINENUMBER: 10\n afRetreatAtDamage: 0. aiRefit: 0",
         " DOCTRINENUMBER: 11\n afRetreatAtDamage: 0. aiRefit: 0", 0.05},
        {"carrier", "body", kSaveBody, kLoadBody, " PLAYER_NUM_MAX: 8\n abBeCaptured: 0 aiIsAttacked: 0 aiScanned: 1",
         " PLAYER_NUM_MAX: 99\n abBeCaptured: 0 aiIsAttacked: 0 aiScanned: 1", 0.1},
        {"carrier", "body", kSaveBody, kLoadBody, " rSize:  ( 200. , 200.", " rSize:  ( 200. , x", 0.15},
        {"carrier", "body", kSaveBody, kLoadBody, "========   End WorldTransform\n Parkings: 3",
         "========   End WorldTransform\n Parkings: 7", 0.2},
        {"carrier", "body", kSaveBody, kLoadBody, " Parkings: 0\n AttackParking: 0\n Detachable: 0\n AIVar: 0", "",
         0.4},
        {"carrier", "body", kSaveBody, kLoadBody, " DoorParkings: 2", " DoorParkings: 9999", 0.6},
        {"carrier", "body", kSaveBody, kLoadBody, " iInteriorPlots: 2", " iInteriorPlots: -1", 0.8},
        {"carrier", "body", kSaveBody, kLoadBody, " MaxMaxRadius: 44.", " MaxMaxRadius: x", 0.9},
        {"carrier", "body", kSaveBody, kLoadBody, " Detachable: 0", " Detachable: 7", 0.93},
        {"carrier", "body", kSaveBody, kLoadBody, " Queue: 1", " Queue: 99999", 0.95},
        {"carrier", "body", kSaveBody, kLoadBody, " fTime: ", "", 0.96},
        {"carrier", "body", kSaveBody, kLoadBody, " AIVar: 1", " AIVar: 2", 0.97},
        {"carrier", "body", kSaveBody, kLoadBody, " prHoleScript: 0", " prHoleScript: 1", 0.98},
        {"carrier", "body", kSaveBody, kLoadBody, "\"EOJ\"", "\"EOX\"", 0.99},
        {"carrier", "body", kSaveBody, kLoadBody, "customName: ", "", 0.999},
        {"destroyer", "body", kSaveBody, kLoadBody, " visible: 0", " visible: x", 0.97},
        {"destroyer", "body", kSaveBody, kLoadBody, "dockedInBody: ", "", 0.995},
        {"carrier", "references", kSaveRefs, kLoadRefs, "numDockedBodies : 1", "numDockedBodies : -4", 0.5},
        {"carrier", "references", kSaveRefs, kLoadRefs, " parent: ", "", 0.95},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(std::string(d.kind) + " " + d.record + ": " + d.find);
        cssShip* source = pBody(d.kind, 0);
        vTint(source);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            std::string bytes = Saved(source, d.save, compact);
            if (compact) {
                bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * d.cut));
            } else {
                const size_t at = bytes.rfind(d.find);
                ASSERT_NE(at, std::string::npos);
                if (*d.put)
                    bytes.replace(at, std::strlen(d.find), d.put);
                else
                    bytes.resize(at + std::strlen(d.find));
            }
            cssShip* target = pBody(d.kind, 4000);
            target->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
            const std::string before = Saved(target, d.save, compact);
            const std::string beforeBody = Saved(target, kSaveBody, compact);
            EXPECT_FALSE(bLoaded(target, d.load, bytes, compact));
            EXPECT_TRUE(Saved(target, d.save, compact) == before);
            EXPECT_TRUE(Saved(target, kSaveBody, compact) == beforeBody);
        }
    }
}

}  // namespace bodyblocks
