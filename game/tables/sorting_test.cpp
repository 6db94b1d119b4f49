// Sorting the tools' table lists by a column code.
#include "game/tables/sorting.h"

#include "game/tables/records.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

struct FrameList {
    cssNode* list = nullptr;
    ~FrameList() { vFreeDataList(list, DATA_FRAMES); }
    cssFrameStats* add(const char* name, float hull, int bindable = 0) {
        cssFrameStats* f = new cssFrameStats();
        qel::copyText(f->acName, sizeof f->acName, name);
        f->Hull = hull;
        f->iBuildOrder = bindable;
        new cssNode(list, f, true);
        return f;
    }
    std::string names() const {
        std::string out;
        for (cssNode* n = list; n; n = n->pNext) out += std::string(static_cast<cssFrameStats*>(n->pData)->acName) + ",";
        return out;
    }
};

TEST(Sorting, TextsIgnoreCaseNumbersCompareByValueAndEqualRecordsKeepTheirOrder) {
    FrameList f;
    f.add("delta", 5);
    f.add("Bravo", 1);
    f.add("alpha", 5);
    f.add("Charlie", 3);
    vSortNodeList(f.list, 0, false);
    EXPECT_EQ(f.names(), "alpha,Bravo,Charlie,delta,");
    vSortNodeList(f.list, 2, true);  // hull, descending; alpha stays before delta
    EXPECT_EQ(f.names(), "alpha,delta,Charlie,Bravo,");
    vSortNodeList(f.list, 2, false);
    EXPECT_EQ(f.names(), "Bravo,Charlie,alpha,delta,");
    // The back links follow the new order.
    cssNode* last = f.list;
    while (last->pNext) last = last->pNext;
    EXPECT_STREQ(static_cast<cssFrameStats*>(last->pPrev->pData)->acName, "alpha");
    // A code without a column, or of another kind of record, changes nothing.
    for (int code : {81, 125, 127, 152, -1}) {
        vSortNodeList(f.list, code, false);
        EXPECT_EQ(f.names(), "Bravo,Charlie,alpha,delta,");
    }
    // Values that are not numbers compare equal to everything: the sort
    // still ends and loses no node.
    f.add("nan", std::numeric_limits<float>::quiet_NaN());
    vSortNodeList(f.list, 2, false);
    EXPECT_EQ(iCountNodes(f.list), 5);
    EXPECT_EQ(f.list->pPrev, nullptr);
    cssNode* empty = nullptr;
    vSortNodeList(empty, 0, false);
    EXPECT_EQ(empty, nullptr);
}

TEST(Sorting, ColumnsOfEachKindOfRecord) {
    cssWeaponStats w1, w2;
    w1.fMaxRange = 100;
    w2.fMaxRange = 250;
    EXPECT_EQ(iCompareByColumn(&w1, &w2, 42), -150.0f);
    qel::copyText(w1.acCode, sizeof w1.acCode, "b1");
    qel::copyText(w2.acCode, sizeof w2.acCode, "A2");
    EXPECT_GT(iCompareByColumn(&w1, &w2, 31), 0.0f);

    // Bindable and solar sort in reverse: set before unset.
    cssDefenseStats d1, d2;
    d1.iSolar = 1;
    EXPECT_LT(iCompareByColumn(&d1, &d2, 59), 0.0f);
    EXPECT_EQ(iCompareByColumn(&d1, &d2, 58), 0.0f);

    cssEngineStats e1, e2;
    e1.iEndWave = 4;
    EXPECT_EQ(iCompareByColumn(&e1, &e2, 76), 4.0f);
    cssPowerPlantStats p1, p2;
    p2.fRegenRate = 2;
    EXPECT_EQ(iCompareByColumn(&p1, &p2, 80), -2.0f);
    cssSensorStats s1, s2;
    s1.fJammingRange = 3;
    EXPECT_EQ(iCompareByColumn(&s1, &s2, 62), 3.0f);

    // Unit types: references compare by the referenced name; none sorts first.
    cssUnitType u1, u2;
    cssWeaponStats gunA, gunB;
    qel::copyText(gunA.acCode, sizeof gunA.acCode, "ALPHA");
    qel::copyText(gunB.acCode, sizeof gunB.acCode, "beta");
    EXPECT_EQ(iCompareByColumn(&u1, &u2, 124), 0.0f);
    u2.aWeaponSlots[15].pWeapon = &gunA;
    EXPECT_LT(iCompareByColumn(&u1, &u2, 124), 0.0f);
    u1.aWeaponSlots[15].pWeapon = &gunB;
    EXPECT_GT(iCompareByColumn(&u1, &u2, 124), 0.0f);
    u1.afLOD[7] = 8;
    EXPECT_EQ(iCompareByColumn(&u1, &u2, 106), 8.0f);
    cssDefenseStats shield;
    u2.apDefense[0] = &shield;
    EXPECT_LT(iCompareByColumn(&u1, &u2, 130), 0.0f);
    u1.lJumpRecharge = -1;  // an unsigned column: 4294967295
    EXPECT_GT(iCompareByColumn(&u1, &u2, 86), 0.0f);

    // Heroes: the last bonus is code 151.
    cssHero h1, h2;
    h1.afBonus[17] = 1.5f;
    EXPECT_EQ(iCompareByColumn(&h1, &h2, 151), 1.5f);
    h2.iGroup = 2;
    EXPECT_EQ(iCompareByColumn(&h1, &h2, 133), -2.0f);

    // Frames: hardpoint counts 7-11 and the build order 30.
    cssFrameStats f1, f2;
    f1.aiHardpoints[8] = 2;
    f1.iBuildOrder = 9;
    f2.fCloakingRadius = 1;
    EXPECT_EQ(iCompareByColumn(&f1, &f2, 11), 2.0f);
    EXPECT_EQ(iCompareByColumn(&f1, &f2, 29), -1.0f);
    EXPECT_EQ(iCompareByColumn(&f1, &f2, 30), 9.0f);
}

}  // namespace
