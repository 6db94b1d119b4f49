#include "game/bodies/orbitgroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/bodies/bodyworld.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/worldharness.h"

namespace {

// Groups made by a test leave the list and the counter as they found them.
class OrbitGroupRecord : public ::testing::Test {
protected:
    int32_t iCounter = OrbitGroup::s_iCounter;
    std::vector<OrbitGroup*> before = OrbitGroup::List();
    TestUnitType rockType{0, 19, 500.0f, 1.0f, 1.0f, 1.0f, 50.0f};
    cssBodyModel rockModel;
    // The world's models by name: only the debris model "LFGT1X1".
    struct DebrisModelNames final : BodyModelNames {
        const cssBodyModel* pModel = nullptr;
        const cssBodyModel* pFindModelByName(const char* name) override {
            return pModel && pModel->name == name ? pModel : nullptr;
        }
    } names;
    cssBodyModel debrisModel;
    qel::Installed<BodyModelNames>::Scope namesScope{&names};
    WorldHarness world{1, 5};
    ~OrbitGroupRecord() override {
        world.vClear();
        // A test that stopped early leaves no group of its own behind.
        for (OrbitGroup* g : std::vector<OrbitGroup*>(OrbitGroup::List()))
            if (std::find(before.begin(), before.end(), g) == before.end()) delete g;
        OrbitGroup::s_iCounter = iCounter;
    }
    OrbitGroupRecord() {
        rockModel.name = "rock";
        rockModel.fRadius = 10.0f;
        debrisModel.name = "LFGT1X1";
        names.pModel = &debrisModel;
    }

    // A group with every part of its record set to a value of its own.
    static void vFill(OrbitGroup& g) {
        std::snprintf(g.Name, sizeof g.Name, "Belt of Kaan");
        g.iIsOrbiting = 1;
        g.fMinOrbit = 1200.5f;
        g.fMaxOrbit = 8800.25f;
        g.rPos = D3DVECTOR(10.0f, -20.0f, 30.5f);
        g.Params = std::make_unique<OrbitParams>();
        // Every field of the block its own value: the ints count up, the
        // floats carry a quarter.
        OrbitParams& p = *g.Params;
        auto* words = reinterpret_cast<uint32_t*>(&p);
        const size_t used = sizeof(OrbitParams) / sizeof(uint32_t);  // every field four bytes
        for (size_t i = 0; i < used; ++i) {
            float f = static_cast<float>(i) + 0.25f;
            int32_t n = static_cast<int32_t>(i) + 3;
            std::memcpy(&words[i], (i % 2) ? static_cast<const void*>(&f) : static_cast<const void*>(&n), 4);
        }
        // Where the block holds ints, ints; floats where it holds floats.
        p.num_asteroid = 120, p.ast_mist = 2, p.ast_rand_seed = static_cast<int>(0xF0000001u), p.ast_rand_check = 1;
        p.ast_orbit = 1, p.ast_per_track_min = 3, p.ast_per_track_max = 7, p.ast_evenspread = 0, p.ast_relorbit = 1;
        p.Resource_Min = 100, p.Resource_Max = 5000, p.iSpare = 9;
        for (int i = 0; i < 5; ++i) p.aiNumberDebris[i] = 10 + i;
        for (int i = 0; i < 6; ++i) p.aiNumberExtra[i] = 20 + i, p.afPercentageExtra[i] = 0.5f + static_cast<float>(i);
        p.ast_number_with_mine = 1, p.ast_number_with_enemymine = 2, p.ast_number_with_artifact1 = 3;
        p.ast_number_with_artifact2 = 4, p.ast_number_alternate1 = 5, p.ast_number_alternate2 = 6;
        p.ast_number_alternate3 = 7, p.ast_number_base1 = 8, p.ast_number_base2 = 9, p.ast_number_base3 = 10;
        p.ast_number_base4 = 11, p.ast_number_enemybase1 = 12, p.ast_number_enemybase2 = 13;
        p.ast_number_enemybase3 = 14, p.ast_number_enemybase4 = 15, p.ast_number_extra1 = 16, p.ast_number_extra2 = 17;
        p.ast_number_destroyedbase = 18;
        p.iCollisionable = 0, p.iInteractive = 0, p.iStringMode = 1, p.iSmoothRandom = 0, p.iRandomize = 0;
        p.iCentreType = -1, p.iCentreId = -1;
        p.fDamageFactor = 2.5f;
        for (int k = 0; k < 3; ++k) p.afStringEnd[k] = 100.0f + k, p.afStringStart[k] = -100.0f - k;
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 3; ++k) p.afVectors[v][k] = 0.125f * static_cast<float>(v * 3 + k + 1);
        DebrisTypeEntry a, b;
        a.iType = 2;
        a.afValues[3] = 4.5f;
        a.aiValues[1] = 6;
        DebrisModelItem item;
        std::snprintf(item.acModel, sizeof item.acModel, "LFGT1X1");
        item.iValue = 3;
        item.fValue = 0.75f;
        a.items = {item, item};
        std::snprintf(a.items[1].acModel, sizeof a.items[1].acModel, "AST2");
        b.iType = 4;
        g.debrisTypes = {a, b};
    }

    static std::string sDumped(const OrbitGroup& g, int form) {
        cssStream out;
        out.bOpen(form, nullptr, STREAM_SEPARATORS);
        g.vDump(out);
        return sStreamWritten(out);
    }
    static OrbitGroup* pRead(const std::string& bytes, int form) {
        cssStream in;
        in.bOpenBuffer(form, bytes.data(), bytes.size(), STREAM_SEPARATORS);
        return OrbitGroup_pLoad(in);
    }
};

// Saved and read back in either form, a group keeps every value of its
// record, its whole parameter block (each field of it) and its debris types;
// its centre body is found again from the saved reference.
TEST_F(OrbitGroupRecord, AGroupComesBackWholeInBothForms) {
    cssShip* sun = world.pAddShip(&rockModel, &rockType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBody* mist = world.pAddMarker(TRANSFORMTYPE_MIST, 10.0f, D3DVECTOR(0, 0, 0));
    for (int form : {0, static_cast<int>(STREAM_COMPACT)}) {
        auto* saved = new OrbitGroup();
        vFill(*saved);
        saved->prCentre.vSet(sun);
        saved->prMist.vSet(mist);
        const std::string bytes = sDumped(*saved, form);
        OrbitGroup* loaded = pRead(bytes, form);
        ASSERT_NE(loaded, nullptr) << form;
        EXPECT_EQ(OrbitGroup::List().front(), loaded);
        EXPECT_STREQ(loaded->Name, saved->Name);
        EXPECT_EQ(loaded->iId, saved->iId);
        EXPECT_EQ(loaded->iIsOrbiting, 1);
        EXPECT_EQ(loaded->fMinOrbit, saved->fMinOrbit);
        EXPECT_EQ(loaded->fMaxOrbit, saved->fMaxOrbit);
        EXPECT_EQ(loaded->rPos.z, 30.5f);
        ASSERT_NE(loaded->Params, nullptr);
        // The saved centre is the sun's reference.
        EXPECT_EQ(loaded->Params->iCentreId, BodyReference(sun).iId);
        EXPECT_EQ(std::memcmp(loaded->Params.get(), saved->Params.get(), sizeof(OrbitParams)), 0) << form;
        EXPECT_EQ(loaded->Params->ast_rand_seed, static_cast<int>(0xF0000001u));
        EXPECT_EQ(loaded->Params->iRandomize, 0);
        ASSERT_EQ(loaded->debrisTypes.size(), 2u);
        EXPECT_EQ(loaded->debrisTypes[0].iType, 2);
        EXPECT_EQ(loaded->debrisTypes[0].afValues[3], 4.5f);
        EXPECT_EQ(loaded->debrisTypes[0].aiValues[1], 6);
        EXPECT_EQ(loaded->debrisTypes[1].aiValues[2], 1);
        ASSERT_EQ(loaded->debrisTypes[0].items.size(), 2u);
        EXPECT_STREQ(loaded->debrisTypes[0].items[1].acModel, "AST2");
        // Each item finds its model by its name; one the world lacks has none.
        EXPECT_EQ(loaded->debrisTypes[0].items[0].pModel, &debrisModel);
        EXPECT_EQ(loaded->debrisTypes[0].items[1].pModel, nullptr);
        EXPECT_EQ(loaded->debrisTypes[0].items[0].fValue, 0.75f);
        EXPECT_TRUE(loaded->debrisTypes[1].items.empty());
        // Not yet the body: the references are resolved once every body is in.
        EXPECT_EQ(loaded->prCentre.pGet(), nullptr);
        EXPECT_EQ(loaded->prMist.pGet(), nullptr);
        loaded->vResolveReferences();
        EXPECT_EQ(loaded->prCentre.pGet(), sun);
        // The field's mist ring is its mist again, so it goes on following the field.
        EXPECT_EQ(loaded->prMist.pGet(), mist);
        // Written again, the same record.
        EXPECT_EQ(sDumped(*loaded, form), bytes) << form;
        delete loaded;
        delete saved;
    }
}

// A record of version 1 has no mist ring: the group reads whole without one.
TEST_F(OrbitGroupRecord, AnOlderRecordReadsWithoutAMist) {
    OrbitGroup g;
    vFill(g);
    std::string text = sDumped(g, 0);
    ASSERT_EQ(text.rfind("2\n", 0), 0u) << text.substr(0, 20);
    text[0] = '1';
    text = text.substr(0, text.find("prMist"));
    OrbitGroup* read = pRead(text, 0);
    ASSERT_NE(read, nullptr) << text;
    read->vResolveReferences();
    EXPECT_EQ(read->prMist.pGet(), nullptr);
    EXPECT_EQ(read->iMistType, -1);
    delete read;
}

// The text form: the literal labels, one value a line.
TEST_F(OrbitGroupRecord, TheTextFormCarriesItsLabels) {
    OrbitGroup g;
    vFill(g);
    const std::string text = sDumped(g, 0);
    for (const char* label : {"Name \"Belt of Kaan\"", "iId ", "iIsOrbiting 1", "fMinOrbit ", "fMaxOrbit ", "rPos ",
                              "Params 1"})
        EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
    EXPECT_LT(text.find("Name"), text.find("iId"));
    EXPECT_LT(text.find("rPos"), text.find("Params"));
    // A group without a block says so and writes nothing more.
    g.Params.reset();
    const std::string bare = sDumped(g, 0);
    EXPECT_NE(bare.find("Params 0"), std::string::npos) << bare;
    EXPECT_EQ(bare.find("LFGT1X1"), std::string::npos) << bare;
}

// Loading groups saved with the ids 4 and 9 into a world whose counter is 2
// leaves the counter at 10; a group saved without its block does not come
// back and leaves the list as it was.
TEST_F(OrbitGroupRecord, TheCounterPassesTheIdsReadAndAGroupWithoutItsBlockIsDropped) {
    std::string four, nine, bare;
    {
        OrbitGroup g;
        vFill(g);
        g.iId = 4;
        four = sDumped(g, 0);
        g.iId = 9;
        nine = sDumped(g, 0);
        g.Params.reset();
        g.iId = 30;
        bare = sDumped(g, 0);
    }
    OrbitGroup::s_iCounter = 2;
    OrbitGroup* a = pRead(four, 0);
    OrbitGroup* b = pRead(nine, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->iId, 4);
    EXPECT_EQ(b->iId, 9);
    EXPECT_EQ(OrbitGroup::s_iCounter, 10);
    const size_t groups = OrbitGroup::List().size();
    EXPECT_EQ(pRead(bare, 0), nullptr);
    EXPECT_EQ(OrbitGroup::List().size(), groups);
    EXPECT_EQ(pFindOrbitGroup(30), nullptr);
    delete a;
    delete b;
}

// Older parameter records read on with the values they lack at their
// defaults: version 2 without smooth random, version 1 without randomize too.
TEST_F(OrbitGroupRecord, OlderParameterRecordsKeepRandomizeAndSmoothRandomAtOne) {
    OrbitGroup g;
    vFill(g);
    g.debrisTypes.clear();
    const std::string text = sDumped(g, 0);
    // Its lines; the block's version follows "Params 1", and its last two
    // values (smooth random, randomize) stand before the debris count.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().find_first_not_of(" ") == std::string::npos) lines.pop_back();
    size_t params = 0;
    while (params < lines.size() && lines[params].find("Params 1") == std::string::npos) ++params;
    ASSERT_LT(params + 1, lines.size()) << text;
    ASSERT_EQ(lines[params + 1].find_first_not_of(' '), lines[params + 1].find('3')) << lines[params + 1];
    for (int version : {2, 1}) {
        std::vector<std::string> older = lines;
        older[params + 1] = std::to_string(version);
        // Before the debris count (the last line): smooth random, then randomize.
        const long count = static_cast<long>(older.size()) - 1;
        older.erase(older.begin() + count - 2, older.begin() + (version == 2 ? count - 1 : count));
        std::string joined;
        for (const std::string& l : older) joined += l + "\n";
        OrbitGroup* read = pRead(joined, 0);
        ASSERT_NE(read, nullptr) << version << "\n" << joined;
        EXPECT_EQ(read->Params->iSmoothRandom, 1) << version;
        EXPECT_EQ(read->Params->iRandomize, version == 2 ? 0 : 1) << version;
        EXPECT_EQ(read->Params->fDamageFactor, 2.5f) << version;
        EXPECT_EQ(read->Params->afStringStart[2], -102.0f) << version;
        EXPECT_TRUE(read->debrisTypes.empty());
        delete read;
    }
}

// A parameter block standing alone, written in each of its versions, reads
// back through the block reader: the older ones keep smooth random (and
// version 1 randomize too) at 1. A block cut short changes nothing.
TEST_F(OrbitGroupRecord, AParameterBlockOfEveryVersionReadsBackAlone) {
    OrbitGroup g;
    vFill(g);
    for (int form : {0, static_cast<int>(STREAM_COMPACT)})
        for (int version : {3, 2, 1}) {
            SCOPED_TRACE(std::to_string(version) + (form ? " compact" : " text"));
            cssStream out;
            out.bOpen(form, nullptr, STREAM_SEPARATORS);
            OrbitParams_vDumpBlock(*g.Params, g.debrisTypes, out, version);
            const std::string bytes = sStreamWritten(out);
            cssStream in;
            in.bOpenBuffer(form, bytes.data(), bytes.size(), STREAM_SEPARATORS);
            OrbitParams p;
            std::vector<DebrisTypeEntry> debris;
            ASSERT_TRUE(OrbitParams_bLoadBlock(in, p, debris));
            EXPECT_EQ(p.iSmoothRandom, version >= 3 ? g.Params->iSmoothRandom : 1);
            EXPECT_EQ(p.iRandomize, version >= 2 ? g.Params->iRandomize : 1);
            EXPECT_EQ(p.fDamageFactor, 2.5f);
            EXPECT_EQ(p.afStringStart[2], -102.0f);
            EXPECT_EQ(p.afVectors[3][2], g.Params->afVectors[3][2]);
            ASSERT_EQ(debris.size(), 2u);
            ASSERT_EQ(debris[0].items.size(), 2u);
            EXPECT_STREQ(debris[0].items[1].acModel, "AST2");
            EXPECT_EQ(debris[0].items[0].pModel, &debrisModel);
            // Cut short: refused, and what the caller held stays.
            cssStream cut;
            cut.bOpenBuffer(form, bytes.data(), bytes.size() / 2, STREAM_SEPARATORS);
            p.num_asteroid = 77;
            EXPECT_FALSE(OrbitParams_bLoadBlock(cut, p, debris));
            EXPECT_EQ(p.num_asteroid, 77);
            EXPECT_EQ(debris.size(), 2u);
        }
    g.vClear();
}

// A record cut short, with a count out of range or an id no counter gave is refused whole: no
// group joins the list and the counter stays.
TEST_F(OrbitGroupRecord, ABadRecordLeavesTheListAndCounterAlone) {
    std::string text;
    {
        OrbitGroup g;
        vFill(g);
        g.iId = 77;
        text = sDumped(g, 0);
    }
    std::vector<std::string> bad = {text.substr(0, text.size() / 2), text.substr(0, text.find("Params") + 7)};
    // Debris types beyond what a record may hold, or fewer than none.
    {
        OrbitGroup g;
        vFill(g);
        g.debrisTypes.clear();
        std::string none = sDumped(g, 0);
        none = none.substr(0, none.find("prMist"));  // the count of debris types ends the block
        const size_t last = none.find_last_not_of(" \n");
        const size_t start = none.find_last_of(" \n", last) + 1;
        bad.push_back(none.substr(0, start) + "100000\n");
        bad.push_back(none.substr(0, start) + "-1\n");
    }
    bad.push_back(std::string(text).replace(text.find("Params 1"), 8, "Params 7"));
    // An id no counter gave: below 0 (it would answer for the bodies of no
    // field), or one the counter cannot pass.
    bad.push_back(std::string(text).replace(text.find("iId 77"), 6, "iId -1"));
    bad.push_back(std::string(text).replace(text.find("iId 77"), 6, "iId 2147483647"));
    const size_t groups = OrbitGroup::List().size();
    const int32_t counter = OrbitGroup::s_iCounter;
    for (const std::string& b : bad) {
        EXPECT_EQ(pRead(b, 0), nullptr) << b;
        EXPECT_EQ(OrbitGroup::List().size(), groups);
        EXPECT_EQ(OrbitGroup::s_iCounter, counter);
        EXPECT_EQ(pFindOrbitGroup(77), nullptr);
    }
}

// Clearing a group destroys its asteroids and clusters, takes it off the
// list and drops its block and centre.
TEST_F(OrbitGroupRecord, ClearingAGroupDestroysItsRocksAndLeavesTheList) {
    cssShip* rock = world.pAddShip(&rockModel, &rockType.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
    cssShip* cluster = world.pAddShip(&rockModel, &rockType.type, 0, D3DVECTOR(200, 0, 0), D3DVECTOR(200, 0, 1));
    cssShip* sun = world.pAddShip(&rockModel, &rockType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    auto* g = new OrbitGroup();
    vFill(*g);
    g->prCentre.vSet(sun);
    g->asteroids = {rock};
    g->clusters = {cluster};
    g->vClear();
    EXPECT_TRUE(rock->bDestroyed);
    EXPECT_TRUE(cluster->bDestroyed);
    EXPECT_FALSE(sun->bDestroyed);
    EXPECT_EQ(g->Params, nullptr);
    EXPECT_EQ(g->prCentre.pGet(), nullptr);
    EXPECT_TRUE(g->asteroids.empty());
    EXPECT_EQ(pFindOrbitGroup(g->iId), nullptr);
    delete g;
}

// The editor's copy of a debris type holds every value and items of its
// own: changing the copy's items leaves the original's alone, and copying
// an entry onto itself keeps it whole.
TEST_F(OrbitGroupRecord, ACopiedDebrisTypeHasItemsOfItsOwn) {
    OrbitGroup source;
    vFill(source);
    const DebrisTypeEntry& a = source.debrisTypes[0];
    DebrisTypeEntry copy;
    copy.items.resize(5);
    copy.vCopy(a);
    EXPECT_EQ(copy.iFirst, a.iFirst);
    EXPECT_EQ(copy.iType, 2);
    EXPECT_EQ(copy.afValues[3], 4.5f);
    EXPECT_EQ(copy.aiValues[1], 6);
    EXPECT_EQ(copy.aiValues[2], 1);
    ASSERT_EQ(copy.items.size(), 2u);
    EXPECT_STREQ(copy.items[1].acModel, "AST2");
    EXPECT_EQ(copy.items[0].iValue, 3);
    EXPECT_EQ(copy.items[0].fValue, 0.75f);
    copy.items[0].iValue = 9;
    std::snprintf(copy.items[1].acModel, sizeof copy.items[1].acModel, "AST9");
    copy.items.pop_back();
    EXPECT_EQ(a.items.size(), 2u);
    EXPECT_EQ(a.items[0].iValue, 3);
    EXPECT_STREQ(a.items[1].acModel, "AST2");
    DebrisTypeEntry& self = source.debrisTypes[0];
    self.vCopy(self);
    EXPECT_EQ(self.items.size(), 2u);
    EXPECT_EQ(self.iType, 2);
    source.vClear();
}

}  // namespace
