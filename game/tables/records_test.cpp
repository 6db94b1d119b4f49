// The saved forms of components, heroes and the unit state block in both
// forms of the save stream.
#include "game/tables/records.h"
#include "game/tables/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Saves with `save`, then loads the bytes back with `load`, in one form.
// `after` is an int written behind the record: reading it back checks that
// the load consumed exactly what the save wrote.
struct Trip {
    // The saved bytes including the marker, kept so that a test can also look at the labels that
    // were written.
    std::string text;
    int32_t after = 0;
    // Taken after the marker was read, so it covers the record and the marker together.
    bool failed = false;
};
// Writer and reader are opened with the same form flag and the same separators; a record saved in
// one form is not meant to be read in the other.
Trip roundTrip(bool compact, const std::function<void(cssStream&)>& save, const std::function<void(cssStream&)>& load) {
    const int form = compact ? STREAM_COMPACT : 0;
    cssStream out(1024);
    out.bOpen(form, nullptr, STREAM_SEPARATORS);
    save(out);
    // The reader below asks for the number without naming this label, so the marker also shows
    // that labels are stepped over behind a record.
    out << " after: " << int32_t(4711) << "\n";
    Trip t;
    // The length is passed explicitly so that a zero byte in the output would not cut the text
    // short.
    t.text.assign(out.pcGetData(), size_t(out.iGetLength()));
    cssStream in(16);
    in.bOpenBuffer(STREAM_LOAD | form, t.text.data(), t.text.size(), STREAM_SEPARATORS);
    load(in);
    in >> t.after;
    t.failed = in.bFailed();
    return t;
}

// The parameter picks the form, true for compact and false for text, so each test of this suite
// runs once in either form.
class SavedForms : public ::testing::TestWithParam<bool> {
protected:
    // The game tables are global. They are freed before and after each test, so that a unit type
    // added by one test does not turn up in the lookups of the next.
    void SetUp() override { FreeGameTables(); }
    void TearDown() override { FreeGameTables(); }
    bool compact() const { return GetParam(); }
};

TEST_P(SavedForms, WeaponsKeepTheirValuesAndTheirBubble) {
    cssWeaponStats w;
    w.fEnergy = 1.5f;
    w.fLockTime = 2.25f;
    w.fTowMass = -3.0f;
    w.prBubbleStats = std::make_unique<cssBubbleStats>();
    w.prBubbleStats->fAmplitude = 12.5f;
    // The run time is not carried by the stream: the loaded copy must end at 0, neither at this 9
    // nor at the 5 it held before.
    w.fRunTime = 9.0f;
    cssWeaponDynamicStats copy;
    // The target needs a bubble of its own before the load, because the load fills an existing
    // one; the second half of the test shows what happens without it.
    copy.prBubbleStats = std::make_unique<cssBubbleStats>();
    copy.fRunTime = 5.0f;
    Trip t = roundTrip(compact(), [&](cssStream& s) { w.vSave(s); }, [&](cssStream& s) { copy.vLoad(s); });
    EXPECT_FALSE(t.failed);
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(copy.fEnergy, 1.5f);
    EXPECT_EQ(copy.fLockTime, 2.25f);
    EXPECT_EQ(copy.fTowMass, -3.0f);
    EXPECT_EQ(copy.prBubbleStats->fAmplitude, 12.5f);
    EXPECT_EQ(copy.fRunTime, 0.0f);

    // A saved bubble for a weapon without one is read and dropped.
    cssWeaponDynamicStats none;
    t = roundTrip(compact(), [&](cssStream& s) { w.vSave(s); }, [&](cssStream& s) { none.vLoad(s); });
    EXPECT_EQ(t.after, 4711);
    EXPECT_FALSE(none.prBubbleStats);
    EXPECT_EQ(none.fEnergy, 1.5f);
}

TEST_P(SavedForms, DefencesKeepTheirJiggle) {
    cssDefenseStats d;
    d.fMaintenance = 4.0f;
    d.iSolar = 1;
    d.prJiggleStats = std::make_unique<cssJiggleStats>();
    d.prJiggleStats->rJiggleMean = D3DVECTOR{1.0f, -2.0f, 3.5f};
    d.prJiggleStats->bJiggleActive = 1;
    d.prJiggleStats->fElasticity = 0.75f;
    cssDefenseDynamicStats copy(&d);
    // The copy was built from `d` and starts with the same values. Clearing the mean and iSolar
    // makes sure that their checks can only pass through the load.
    copy.prJiggleStats->rJiggleMean = D3DVECTOR{};
    copy.iSolar = 0;
    Trip t = roundTrip(compact(), [&](cssStream& s) { d.vSave(s); }, [&](cssStream& s) { copy.vLoad(s); });
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(copy.fMaintenance, 4.0f);
    EXPECT_EQ(copy.iSolar, 1);
    EXPECT_EQ(copy.prJiggleStats->rJiggleMean.y, -2.0f);
    EXPECT_EQ(copy.prJiggleStats->bJiggleActive, 1);
    EXPECT_EQ(copy.prJiggleStats->fElasticity, 0.75f);
}

// Three records share one stream without anything between them, so each load has to stop exactly
// where the next record begins. The loads must run in the order of the saves.
TEST_P(SavedForms, SensorsEnginesAndPowerPlants) {
    cssSensorStats s;
    s.fRange = 1000.0f;
    s.fJammingRange = 0.125f;
    cssEngineStats e;
    e.fRotThrust = 2.0f;
    e.iAfterBurnerRecharge = 77;
    e.fAfterBurnerFactor = 1.5f;
    cssPowerPlantStats p;
    p.fGeneratorCharge = 300.0f;
    p.fRegenRate = 2.5f;
    cssSensorDynamicStats s2;
    cssEngineDynamicStats e2;
    cssPowerPlantDynamicStats p2;
    Trip t = roundTrip(
        compact(),
        [&](cssStream& st) {
            s.vSave(st);
            e.vSave(st);
            p.vSave(st);
        },
        [&](cssStream& st) {
            s2.vLoad(st);
            e2.vLoad(st);
            p2.vLoad(st);
        });
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(s2.fRange, 1000.0f);
    EXPECT_EQ(s2.fJammingRange, 0.125f);
    EXPECT_EQ(e2.fRotThrust, 2.0f);
    EXPECT_EQ(e2.iAfterBurnerRecharge, 77);
    EXPECT_EQ(e2.fAfterBurnerFactor, 1.5f);
    EXPECT_EQ(p2.fGeneratorCharge, 300.0f);
    EXPECT_EQ(p2.fRegenRate, 2.5f);
}

TEST_P(SavedForms, FramesFindTheirCargoTypeAgain) {
    // The type has to be in a table before the load: the stream holds the cargo's name and
    // category, from which the load looks up the pointer.
    auto* rock = new cssUnitType();
    std::strcpy(rock->acName, "Rock");
    // This category disagrees with the list the type is put into, so a lookup that relied on the
    // saved number alone would miss it.
    rock->iCategory = -1;
    pAddNodeData(rock, g_GameTables.apUnitTypes[kWorldObjectCategory]);
    cssFrameStats f;
    f.fArmor = 3.0f;
    f.iMissiles = 4;
    f.fCloakingRadius = 9.5f;
    cssFrameDynamicStats d(&f);
    // A frame built from its base record takes its current missile count from iMissiles.
    EXPECT_EQ(d.iNumberOfMissiles, 4);
    d.pCargo = rock;
    d.iItemsinCargo = 6;
    cssFrameDynamicStats copy;
    Trip t = roundTrip(compact(), [&](cssStream& s) { d.vSave(s); }, [&](cssStream& s) { copy.vLoad(s); });
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(copy.pCargo, rock);  // saved with category -1, found in every category
    EXPECT_EQ(copy.iItemsinCargo, 6);
    EXPECT_EQ(copy.fArmor, 3.0f);
    EXPECT_EQ(copy.fCloakingRadius, 9.5f);

    d.pCargo = nullptr;
    // The target starts with a cargo, so the check below fails if an empty cargo merely leaves the
    // old pointer standing.
    copy.pCargo = rock;
    t = roundTrip(compact(), [&](cssStream& s) { d.vSave(s); }, [&](cssStream& s) { copy.vLoad(s); });
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(copy.pCargo, nullptr);
    // No cargo is written as the name "NONE" with category 0, which keeps the number of values in
    // the record the same.
    if (!compact()) { EXPECT_NE(t.text.find(" Cargo: \"NONE\"\n Cargo: 0\n"), std::string::npos) << t.text; }
}

TEST_P(SavedForms, HeroesAndTheUnitStateBlock) {
    cssHero hero;
    std::strcpy(hero.acName, "Ace");
    hero.iGroup = 3;
    hero.iIsAvailable = -1;
    hero.iKills = 12;
    hero.iHeroId = 2;
    // Quarters are exact in binary, so the loaded values can be compared with ==; the last of
    // them, at index 17, is 4.25.
    for (int b = 0; b < kHeroBonusCount; ++b) hero.afBonus[b] = float(b) / 4.0f;
    cssHero copy;
    copy.iGroup = 9;
    Trip t = roundTrip(compact(), [&](cssStream& s) { hero.vSave(s); }, [&](cssStream& s) { copy.vLoad(s); });
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(copy.iIsAvailable, -1);
    EXPECT_EQ(copy.iKills, 12);
    EXPECT_EQ(copy.iHeroId, 2);
    EXPECT_EQ(copy.afBonus[17], 17.0f / 4.0f);
    EXPECT_STREQ(copy.acName, "NONE");  // neither name nor group are saved
    EXPECT_EQ(copy.iGroup, 9);

    cssUnitType type;
    type.bJump = 1;
    // The value is above the int32_t maximum of 2147483647 and is held as -1294967296. The same 32
    // bits have to come back, in the text form too.
    type.lJumpRecharge = int32_t(3000000000u);
    type.fSpecial[2] = 4.5f;
    type.iPortalID = 6;
    type.pHero = &hero;
    cssUnitState state(&type);
    // A state built from a type does not take over the type's hero; the save below attaches one by
    // hand.
    EXPECT_EQ(state.pHero, nullptr);
    state.lLastJump = 99;
    cssHero unitHero;
    cssUnitState loaded;
    // The hero's values are loaded into the hero the target already points to, which is why kills
    // of 12 are later expected in unitHero.
    loaded.pHero = &unitHero;
    t = roundTrip(
        compact(),
        [&](cssStream& s) {
            state.pHero = &hero;
            state.vSaveDynamic(s);
        },
        [&](cssStream& s) { loaded.vLoadDynamic(s); });
    EXPECT_EQ(t.after, 4711);
    EXPECT_EQ(loaded.bJump, 1);
    EXPECT_EQ(uint32_t(loaded.lJumpRecharge), 3000000000u);
    EXPECT_EQ(loaded.lLastJump, 99);
    EXPECT_EQ(loaded.fSpecial[2], 4.5f);
    // An entry the test never set keeps its default of -1 through the save and the load.
    EXPECT_EQ(loaded.fSpecial[0], -1.0f);
    EXPECT_EQ(loaded.iPortalID, 6);
    EXPECT_EQ(unitHero.iKills, 12);
}

TEST_P(SavedForms, AShortStreamChangesNothing) {
    cssEngineStats e;
    e.fSpeed = 8.0f;
    cssStream out(256);
    out.bOpen(compact() ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    e.vSave(out);
    std::string bytes(out.pcGetData(), size_t(out.iGetLength()));
    // Half a record still holds readable values. A load that stored each value as it came could
    // change the target before it noticed the end, so fSpeed must stay 1 and not become 8.
    bytes.resize(bytes.size() / 2);
    cssStream in(16);
    in.bOpenBuffer(STREAM_LOAD | (compact() ? STREAM_COMPACT : 0), bytes.data(), bytes.size(), STREAM_SEPARATORS);
    cssEngineDynamicStats loaded;
    loaded.fSpeed = 1.0f;
    loaded.vLoad(in);
    EXPECT_TRUE(in.bFailed());
    EXPECT_EQ(loaded.fSpeed, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SavedForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compact" : "Text"; });

TEST(SavedText, LabelsAndVersionAsTheGameWritesThem) {
    cssSensorStats s;
    s.fRange = 2.5f;
    s.fJammingRange = 3.0f;
    cssStream out(256);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    s.vSave(out);
    // The version stands first, without a label. A whole float keeps its point but gets no digit
    // behind it, so 3.0 is written as "3.".
    EXPECT_STREQ(out.pcGetData(), " 1\n fRange: 2.5\n fJammingRange: 3.\n");

    cssWeaponStats w;
    cssStream wout(1024);
    wout.bOpen(0, nullptr, STREAM_SEPARATORS);
    w.vSave(wout);
    const std::string text(wout.pcGetData());
    // A missing sub-record is written as a plain 0, so the text ends there.
    EXPECT_TRUE(text.ends_with(" fTowMass: 0.\n prBubbleStats: 0\n")) << text;

    cssHero h;
    cssStream hout(1024);
    hout.bOpen(0, nullptr, STREAM_SEPARATORS);
    h.vSave(hout);
    const std::string hero(hout.pcGetData());
    size_t count = 0;
    // Each bonus has a label of its own, so counting the labels counts the values; searching on
    // from at + 1 keeps the same label from being found twice.
    for (size_t at = hero.find(" afBonus: "); at != std::string::npos; at = hero.find(" afBonus: ", at + 1)) ++count;
    EXPECT_EQ(count, 18u);
    EXPECT_EQ(hero.find(" 1\n iIsAvailable: 0\n iKills: 0\n afBonus: "), 0u) << hero;
}

TEST(Records, CopiesOwnTheirSubRecords) {
    cssWeaponStats w;
    w.prBubbleStats = std::make_unique<cssBubbleStats>();
    auto copy = std::make_unique<cssWeaponDynamicStats>(&w);
    ASSERT_TRUE(copy->prBubbleStats);
    // Different addresses prove a deep copy. After the copy is destroyed the original's bubble
    // must still be readable, with its default radius of 60.
    EXPECT_NE(copy->prBubbleStats.get(), w.prBubbleStats.get());
    copy.reset();
    EXPECT_EQ(w.prBubbleStats->fRadius, 60.0f);
    EXPECT_STREQ(w.acCode, "NONE");
    EXPECT_STREQ(cssFrameStats().acName, "None");
}

}  // namespace

// The unit type numbers the game code tests are the numbers of the frame
// table's names: a name listed out of place would move every type after it.
TEST(UnitTypeIds, NumbersAndNamesAgree) {
    struct Case {
        int id;
        int number;
        const char* name;
    };
    // The rows are samples from the whole range. A name missing before PLANET would put its
    // successor at index 18 and fail this row and the ones after it.
    const Case cases[] = {
        {NAVPOINT, 0, "NAVPOINT"},
        {PLANET, 18, "PLANET"},
        {TORPEDO_BODY, 23, "TORPEDO_BODY"},
        {MISSILE4_BODY, 30, "MISSILE4_BODY"},
        {DESTRUCTION_PROBE, 31, "DESTRUCTION_PROBE"},
        {SPACEPORT, 32, "SPACEPORT"},
        {SHIPYARD3, 36, "SHIPYARD3"},
        {MINING_PLANT, 40, "MINING_PLANT"},
        {ESCAPE_POD, 44, "ESCAPE_POD"},
        {BUILDER, 54, "BUILDER"},
        {CARGO1, 57, "CARGO1"},
        {TROOP_TRANSPORT2_POD, 63, "TROOP_TRANSPORT2_POD"},
        {COMMANDO, 64, "COMMANDO"},
        {COMMANDO5, 68, "COMMANDO5"},
        {MISSILE_PLATFORM, 74, "MISSILE_PLATFORM"},
        {LIGHT_FIGHTER, 75, "LIGHT_FIGHTER"},
        {HEAVY_FIGHTER, 85, "HEAVY_FIGHTER"},
        {HEAVY_FIGHTER3, 87, "HEAVY_FIGHTER3"},
        {LIGHT_CARRIER, 88, "LIGHT_CARRIER"},
        {DESTROYER, 90, "DESTROYER"},
        {BATTLE_CRUISER, 92, "BATTLE_CRUISER"},
        {FRIGATE, 95, "FRIGATE"},
        {HEAVY_CRUISER, 96, "HEAVY_CRUISER"},
        {DREADNAUGHT, 97, "DREADNAUGHT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.number) << c.name;
        EXPECT_STREQ(kUnitTypeIdNames[c.id], c.name);
    }
    // DREADNAUGHT is the last id, so the count is 97 + 1 = 98; adding a type at the end has to
    // change this line.
    EXPECT_EQ(kUnitTypeIdCount, DREADNAUGHT + 1);
}
