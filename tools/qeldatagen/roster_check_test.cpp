#include "tools/qeldatagen/roster_check.h"

#include "game/foundation/big_file.h"
#include "platform/fs/fs.h"
#include "tools/qel-pod/samples.h"
#include "tools/qeldatagen/datagen.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_sfx.h"
#include "game/models/effects.h"
#include "game/models/object.h"
#include "game/bodies/bodymodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

class RosterCheck : public ::testing::Test {
protected:
    void SetUp() override {
        root = stdfs::temp_directory_path() / ("qel_roster_" + std::to_string(::getpid()));
        stdfs::remove_all(root);
        stdfs::create_directories(root / "models");
        stdfs::create_directories(root / "modelsfx");
    }
    void TearDown() override { stdfs::remove_all(root); }

    // A models archive of the given POD descriptions.
    void WriteArchive(const std::vector<std::pair<std::string, std::string>>& models) {
        std::vector<BigFileSource> members;
        for (const auto& [file, description] : models) {
            podw::Model m;
            std::string error;
            ASSERT_TRUE(podw::bParseDescription(description, m, error)) << error;
            BigFileSource member{file, {}};
            ASSERT_TRUE(podw::bWrite(m, member.data, error)) << error;
            members.push_back(std::move(member));
        }
        std::vector<unsigned char> image;
        ASSERT_TRUE(BigFile_bBuildImage(members, image));
        ASSERT_TRUE(qel::fs::writeFileAtomic((root / "models" / "pod.res").string(), image.data(), image.size()));
    }
    static const SampleUnit& Unit(const char* name) {
        for (int race = 0; race < 2; ++race)
            for (const SampleUnit& u : SampleRoster(race))
                if (std::string(u.name) == name) return u;
        ADD_FAILURE() << name;
        return SampleRoster(0)[0];
    }
    static const std::string& Description(const std::string& file) {
        for (const podw::SampleModel& m : podw::SampleModels())
            if (m.file == file) return m.description;
        ADD_FAILURE() << file;
        return podw::SampleModels()[0].description;
    }

    stdfs::path root;
};

TEST_F(RosterCheck, EverySampleUnitAndEffectModelHasTheNodesItsBodyLooksUp) {
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckRoster(root.string(), SampleRosterUnits(), problems, nullptr));
    EXPECT_TRUE(bCheckEffectModels(root.string(), SampleEffectModels(), problems, nullptr));
    for (const std::string& p : problems) ADD_FAILURE() << p;
    EXPECT_EQ(SampleRosterUnits().size(), 8u);
    // Both races field a fighter, a heavy fighter, a destroyer and a space port.
    for (int race = 0; race < 2; ++race) {
        std::vector<std::string> models;
        for (const SampleUnit& u : SampleRoster(race)) models.push_back(u.model);
        EXPECT_EQ(models.size(), 4u) << race;
    }
}

// The counts themselves, after the reader's fix-ups: launchers grown from
// dummy starts, a destroyer's launchers renumbered, every booster renamed to
// the first number, the cockpit of a light fighter turned into a booster.
TEST_F(RosterCheck, CountsFollowTheReadersFixUps) {
    ASSERT_TRUE(GenModelArchive(root.string()));
    const struct {
        const char* unit;
        int guns, launchers, tubes, boosters, lights, caps;
    } cases[] = {
        {"Vazod Fighter", 2, 0, 0, 1, 1, 1},          {"Zavuruzi Fighter", 2, 0, 0, 1, 2, 1},
        {"Vazod Heavy Fighter", 2, 1, 0, 1, 2, 1},    {"Zavuruzi Heavy Fighter", 2, 1, 0, 1, 2, 1},
        {"Vazod Destroyer", 2, 2, 1, 1, 2, 1},        {"Zavuruzi Destroyer", 2, 2, 1, 1, 2, 1},
        {"Vazod Spaceport", 1, 0, 0, 0, 1, 0},        {"Zavuruzi Spaceport", 1, 0, 0, 0, 1, 0},
    };
    ModelReader reader(root.string());
    ASSERT_EQ(reader.problem, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        std::string why;
        std::unique_ptr<cssObject> object = reader.pLoad(std::string(Unit(c.unit).model) + ".pod", why);
        ASSERT_TRUE(object) << why;
        const SampleComponents found = CountComponents(*object->pGetModel(0));
        EXPECT_EQ(found.guns, c.guns);
        EXPECT_EQ(found.launchers, c.launchers);
        EXPECT_EQ(found.tubes, c.tubes);
        EXPECT_EQ(found.boosters, c.boosters);
        EXPECT_EQ(found.lights, c.lights);
        EXPECT_EQ(found.exhaustCaps, c.caps);
        // The loadout never asks for more mounts than the model has.
        EXPECT_LE(Unit(c.unit).loadout.size(), size_t(found.guns + found.launchers + found.tubes));
    }
}

// The effect models' parts with two effects (their second from the ".sfx"
// file) are found for each: a beam's first three billboards are also its
// three see-through parts.
TEST_F(RosterCheck, EffectPartsWithTwoEffectsAnswerForBoth) {
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    ModelReader reader(root.string());
    std::string why;
    std::unique_ptr<cssObject> beam = reader.pLoad("beam01.pod", why);
    ASSERT_TRUE(beam) << why;
    const cssModel& m = *beam->pGetModel(0);
    EXPECT_EQ(iCountNodes(m, "BEAM", MESHALIAS_BILLBOARD), 4);
    EXPECT_EQ(iCountNodes(m, "BEAM", MESHALIAS_TRANSLUSCENT), 3);
    EXPECT_EQ(m.pFindAliasByName(MESHALIAS_HOLDER, "BEAM01", 0) != nullptr, true);
    // The first billboard carries the body the beam scales.
    ASSERT_NE(m.pFindAliasByName(MESHALIAS_BILLBOARD, "BEAM01", 0), nullptr);
    EXPECT_NE(m.pFindAliasByName(MESHALIAS_BILLBOARD, "BEAM01", 0)->pGetMeshBody(), nullptr);
    // Without its companion file the beam has billboards only: the check fails it.
    stdfs::remove(root / "modelsfx" / "BEAM01.sfx");
    std::vector<std::string> problems;
    EXPECT_FALSE(bCheckEffectModels(root.string(), SampleEffectModels(), problems, nullptr));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Beam (beam01.pod): 0 beam see-through parts (BEAM) found, 3 needed");
}

TEST_F(RosterCheck, ABrokenUnitFailsTheGeneratorNamingUnitAndComponent) {
    // A fighter whose model lost its boosters (and the cockpit the reader
    // turns into one) and its mounts; a destroyer whose model is missing.
    std::string stripped;
    bool skip = false;
    for (size_t at = 0, end; at < Description("lfgt01.pod").size(); at = end + 1) {
        end = Description("lfgt01.pod").find('\n', at);
        if (end == std::string::npos) end = Description("lfgt01.pod").size();
        const std::string line = Description("lfgt01.pod").substr(at, end - at);
        if (line.rfind("submesh ", 0) == 0)
            skip = line.find("BOOS") != std::string::npos || line.find("CPIT") != std::string::npos ||
                   line.find("GUN") != std::string::npos;
        if (!skip) stripped += line + "\n";
    }
    WriteArchive({{"lfgt01.pod", stripped}});
    SampleUnit destroyer = Unit("Vazod Destroyer");
    destroyer.name = "Broken Destroyer";
    destroyer.model = "nosuch01";
    datagen::Context ctx{root.string(), root.string()};
    std::string error;
    EXPECT_FALSE(datagen::bCheckSampleRoster(ctx, {Unit("Vazod Fighter"), destroyer}, error));
    EXPECT_NE(error.find("the sample roster is incomplete"), std::string::npos) << error;
    EXPECT_NE(error.find("Vazod Fighter (lfgt01.pod): 0 boosters (BOOS) found, 1 needed"), std::string::npos) << error;
    EXPECT_NE(error.find("Vazod Fighter (lfgt01.pod): 0 gun mounts (GUN) found, 2 needed"), std::string::npos) << error;
    EXPECT_NE(error.find("Vazod Fighter (lfgt01.pod): a loadout of 2 weapons on 0 mounts"), std::string::npos) << error;
    EXPECT_EQ(error.find("lights"), std::string::npos) << error;  // its lights are still there
    EXPECT_NE(error.find("Broken Destroyer (nosuch01.pod): the model is missing"), std::string::npos) << error;
    // The effect models are checked with the units: none is in this archive.
    EXPECT_NE(error.find("Beam (beam01.pod): the model is missing"), std::string::npos) << error;

    // Without an archive nothing can be checked.
    stdfs::remove(root / "models" / "pod.res");
    std::vector<std::string> problems;
    EXPECT_FALSE(bCheckRoster(root.string(), SampleRosterUnits(), problems, nullptr));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("cannot open"), std::string::npos);
}

}  // namespace

namespace {

// What each sample unit's body finds through its model's adapter, built from
// the instance the game makes: the nodes are named up to their token, the
// parts with two effects answer for both, and every moving part hangs from a
// part that stays put (the merges once left them all on one moving part).
TEST_F(RosterCheck, TheBodiesSeeEachSampleUnitsPartsThroughItsModelAdapter) {
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    ModelReader reader(root.string());
    ASSERT_EQ(reader.problem, "");
    using L = cssBodyComponentLookup;
    for (const SampleUnit& unit : SampleRosterUnits()) {
        SCOPED_TRACE(unit.name);
        std::string why;
        std::unique_ptr<cssObject> object = reader.pLoad(std::string(unit.model) + ".pod", why);
        ASSERT_TRUE(object) << why;
        std::shared_ptr<cssBodyModel> model = cssBodyModel::FromObject(*object);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->name, object->acName);
        const SampleComponents c = CountComponents(*model);
        for (const auto& [have, need] : {std::pair{c.guns, unit.needs.guns}, {c.launchers, unit.needs.launchers},
                                         {c.tubes, unit.needs.tubes}, {c.boosters, unit.needs.boosters},
                                         {c.lights, unit.needs.lights}, {c.radars, unit.needs.radars},
                                         {c.shields, unit.needs.shields}, {c.armour, unit.needs.armour}})
            EXPECT_GE(have, need);
        // Mounts are transform parts named "GUN01"..., each on its own mesh.
        for (const char* tag : {"GUN", "MISS", "TPDO"}) {
            const std::vector<BodyNode*> mounts = L::ppvGetTypedAliases(model.get(), tag, MESHALIAS_TRANSFORM);
            for (size_t i = 0; i < mounts.size(); ++i) {
                ASSERT_NE(mounts[i], nullptr);
                EXPECT_EQ(mounts[i]->name, NumberedNodeName(tag, static_cast<int>(i) + 1));
                EXPECT_EQ(mounts[i]->partName.substr(0, mounts[i]->name.size() + 1), mounts[i]->name + "!");
                EXPECT_GT(mounts[i]->iVertexCount, 0);
            }
        }
        for (size_t i = 0; i < model->nodes.size(); ++i) {
            const BodyNode& n = model->nodes[i];
            if (!n.bHasAliasType(MESHALIAS_TRANSFORM) || n.iParent < 0) continue;
            ASSERT_LT(size_t(n.iParent), model->nodes.size()) << n.partName;
            EXPECT_NE(size_t(n.iParent), i) << n.partName;
            // Moving parts hang from the hull, or from a turret level (a
            // turning part with arcs and a body of its own).
            const BodyNode& parent = model->nodes[size_t(n.iParent)];
            EXPECT_TRUE(!parent.bHasAliasType(MESHALIAS_TRANSFORM) || (parent.bHasArcs && parent.bHasBody))
                << n.partName << " hangs from " << parent.partName;
        }
        // The boosters show: the engine lights a booster whose mesh is visible.
        for (BodyNode* b : L::ppvGetTypedAliases(model.get(), "BOOS", MESHALIAS_GLOW)) EXPECT_TRUE(b->uDrawFlags & 2u);
        // A plain numbered part ("HULL01_S01") is no moving part.
        EXPECT_TRUE(L::pprGetComponents(model.get(), "HULL", MESHALIAS_TRANSFORM).empty());
        EXPECT_TRUE(L::pprGetComponents(model.get(), "DEFA", MESHALIAS_TRANSFORM).empty());
    }
    // The Vazod fighter's running light glows and lights: one holder found by
    // the light component (glow) and by the light queries (light).
    std::string why;
    std::unique_ptr<cssObject> fighter = reader.pLoad("lfgt01.pod", why);
    ASSERT_TRUE(fighter) << why;
    std::shared_ptr<cssBodyModel> model = cssBodyModel::FromObject(*fighter);
    BodyNode* glow = L::pvGetComponent(model.get(), "LITE", MESHALIAS_GLOW, 0);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->iAliasType, MESHALIAS_HOLDER);
    EXPECT_EQ(L::pvGetComponent(model.get(), "LITE", MESHALIAS_LIGHT, 0), glow);
    EXPECT_EQ(L::ppvGetTypedAliases(model.get(), "LITE", MESHALIAS_GLOW), std::vector<BodyNode*>{glow});
}

// The Vazod destroyer's first gun rides a turret of two levels: the barrel
// holder turns about X, the base it stands on about Y through more than half
// a turn; both carry bodies, so the weapon commands see the gun as turreted.
TEST_F(RosterCheck, TheSampleDestroyersFirstGunRidesATwoLevelTurret) {
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    ModelReader reader(root.string());
    ASSERT_EQ(reader.problem, "");
    std::string why;
    std::unique_ptr<cssObject> object = reader.pLoad("dstr01.pod", why);
    ASSERT_TRUE(object) << why;
    std::shared_ptr<cssBodyModel> model = cssBodyModel::FromObject(*object);
    ASSERT_TRUE(model);
    EXPECT_EQ(CountComponents(*model).turretLevels, 2);
    const BodyNode* gun = cssBodyComponentLookup::pvGetComponent(model.get(), "GUN", MESHALIAS_TRANSFORM, 0);
    ASSERT_NE(gun, nullptr);
    ASSERT_GE(gun->iParent, 0);
    const BodyNode& barrel = model->nodes[size_t(gun->iParent)];
    ASSERT_GE(barrel.iParent, 0);
    const BodyNode& base = model->nodes[size_t(barrel.iParent)];
    EXPECT_EQ(barrel.name, "TURA01");
    EXPECT_EQ(base.name, "TURB01");
    for (const BodyNode* level : {&barrel, &base}) {
        EXPECT_TRUE(level->bHasArcs && level->bHasBody) << level->name;
    }
    EXPECT_NE(barrel.rAngleMin.x, barrel.rAngleMax.x);
    EXPECT_EQ(barrel.rAngleMin.y, barrel.rAngleMax.y);
    EXPECT_NE(base.rAngleMin.y, base.rAngleMax.y);
    EXPECT_EQ(base.rAngleMin.x, base.rAngleMax.x);
    // The span runs through the wrap where the stored minimum is the larger.
    const float lo = base.rAngleMin.y, hi = base.rAngleMax.y;
    EXPECT_GE(lo <= hi ? hi - lo : 6.2831855f - (lo - hi), 3.1415927f);
    // The second gun stands on the hull.
    const BodyNode* second = cssBodyComponentLookup::pvGetComponent(model.get(), "GUN", MESHALIAS_TRANSFORM, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->iParent >= 0 && model->nodes[size_t(second->iParent)].bHasBody);
}

}  // namespace
