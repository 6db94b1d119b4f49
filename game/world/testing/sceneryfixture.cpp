/*
 * Fills the global scenery class tables, the space port lists of two races and the default
 * asteroid field with small made-up entries, so that a world can be created without loading a
 * definition. The constructor copies the old settings before it overwrites them, and the
 * destructor undoes the work and puts them back. The tables, lists and settings are shared by the
 * whole process, so the fixture must outlive any world built on it, and two must not overlap.
 */
#include "game/world/testing/sceneryfixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/testing/unittypelist.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/shell/config/settings.h"
#include "game/world/worldcreate.h"
#include "game/world/worlddefinition.h"

namespace {

// A class object of one empty level of the radius.
cssObject* pSceneryClass(const char* name, float radius) {
    // The cast fixes which constructor is meant, the one that takes another object, here none.
    auto* object = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(object->acName, sizeof object->acName, "%s", name);
    object->models.push_back(std::make_unique<cssModel>(nullptr, D3DVECTOR(1, 1, 1), nullptr, false));
    object->models.back()->fRadius = radius;
    object->models.back()->levels.push_back(new cssModelLevel);
    // The count is kept apart from the vector, so it is set only after the model has been added.
    object->iModelCount = int(object->models.size());
    return object;
}

// The section's table holds the classes in its first slots; the rest of its
// capacity (and the end slot) stays empty.
void vAddClasses(int section, const std::vector<std::string>& names, float radius) {
    WorldClassTable& table = g_WorldObjectClasses.aTables[section];
    // The three lists are replaced whole and share one length, capacity plus the empty end slot,
    // so one index serves them all. The caller must not pass more names than the capacity.
    table.apr.assign(size_t(WorldDef_rSection(section).iCapacity) + 1, nullptr);
    table.asTextures.assign(table.apr.size(), std::string());
    table.asModels.assign(table.apr.size(), std::string());
    table.iCount = 0;
    for (const std::string& name : names) {
        cssObject* object = pSceneryClass(name.c_str(), radius);
        table.asModels[size_t(table.iCount)] = name;
        // The count moves on only after the name and the object have gone into the same slot.
        // Three dusts fill slots 0 to 2 and leave the count at 3.
        table.apr[size_t(table.iCount++)] = object;
        // The object is also listed across sections, so the order of the vAddClasses calls sets
        // its place there.
        g_WorldObjectClasses.aprAll.push_back(object);
    }
    g_WorldObjectClasses.iAllCount = int(g_WorldObjectClasses.aprAll.size());
}

// The space port's model: the unit type keeps a plain pointer to it.
cssModel& PortModel() {
    // Being static, the one model is shared by all three ports and outlives every fixture.
    static cssModel model(nullptr, D3DVECTOR(1, 1, 1), nullptr, false);
    return model;
}

}  // namespace

// The old settings are saved in the initialiser list, which runs before the body changes them.
SceneryFixture::SceneryFixture()
    : port0(1, 32, 500.0f, 0.0f, 0.0f, 0.0f, 100.0f),
      port1(1, 32, 500.0f, 0.0f, 0.0f, 0.0f, 100.0f),
      specialPort0(1, 32, 500.0f, 0.0f, 0.0f, 0.0f, 100.0f),
      m_SavedField(*g_Settings.Bodies.pDefaultAsteroidField),
      m_iSavedStarFields(g_Settings.Bodies.iStarFieldNum),
      m_iSavedStars(g_Settings.Bodies.iStarNum) {
    vAddClasses(WORLD_SUN, {"SUN"}, 2000.0f);
    vAddClasses(WORLD_FOG, {"FOG0", "FOG1"}, 1.0f);
    vAddClasses(WORLD_DUST, {"DUST0", "DUST1", "DUST2"}, 1.0f);
    vAddClasses(WORLD_PLANET, {"PLAN1", "PLAN2"}, 3000.0f);
    vAddClasses(WORLD_MIST, {"ARNG"}, 1.0f);
    std::vector<std::string> rocks;
    for (int k = 0; k < kAsteroidModelRows; ++k) {
        char name[16];
        // Names run AST00, AST01 and so on, one for each asteroid model row.
        std::snprintf(name, sizeof name, "AST%02d", k);
        rocks.push_back(name);
    }
    vAddClasses(WORLD_ASTEROID, rocks, 120.0f);
    // The star is held by its own pointer and goes into neither a section table nor the common
    // list.
    g_WorldObjectClasses.pStar = pSceneryClass("STAR", 1.0f);
    // Called only once the asteroid classes are in their table.
    World_vFillAsteroidRows();

    for (TestUnitType* port : {&port0, &port1, &specialPort0}) {
        port->type.pModel = &PortModel();
        port->type.fSpecial[0] = 0.0f;
    }
    std::snprintf(port0.type.acModelName, sizeof port0.type.acModelName, "sprt01");
    std::snprintf(port1.type.acModelName, sizeof port1.type.acModelName, "esprt01");
    // Must follow the loop, which sets this value to 0 for all three ports.
    specialPort0.type.fSpecial[0] = 1.0f;
    // The special port comes first in race 0's list, so a search that took the first port without
    // looking at its special value would pick the wrong one.
    m_pRace0 = std::make_unique<UnitTypeListScope>(0, std::initializer_list<cssUnitType*>{&specialPort0.type,
                                                                                          &port0.type});
    m_pRace1 = std::make_unique<UnitTypeListScope>(1, std::initializer_list<cssUnitType*>{&port1.type});

    AsteroidFieldSettings& field = *g_Settings.Bodies.pDefaultAsteroidField;
    // Resets every setting first, so that nothing from the earlier field remains in those not set
    // below.
    field = AsteroidFieldSettings{};
    field.num_asteroid = 24;
    field.ast_pecentage_with_resources = 0.25f;
    field.ast_number_with_mine = 2;
    field.ast_number_base1 = 1;
    field.ast_rand_seed = 4242;
    field.ast_min_distance = 40000.0f;
    field.ast_track_dist = 500.0f;
    field.ast_per_track_min = 4;
    field.ast_per_track_max = 8;
    field.ast_size_range_min = 1.0f;
    field.ast_size_range_max = 2.0f;
    field.ast_mist = 0;
    field.ast_orbit = 1;
    field.ast_evenspread = 1;
    g_Settings.Bodies.iStarFieldNum = 1;
    g_Settings.Bodies.iStarNum = 100;
}

// The lists go first, while the port types they point to still exist. The asteroid rows are
// emptied before the classes are freed, the reverse of the order in which they were made.
SceneryFixture::~SceneryFixture() {
    m_pRace0.reset();
    m_pRace1.reset();
    World_vEmptyAsteroidRows();
    vFreeWorldObjectClasses();
    *g_Settings.Bodies.pDefaultAsteroidField = m_SavedField;
    g_Settings.Bodies.iStarFieldNum = m_iSavedStarFields;
    g_Settings.Bodies.iStarNum = m_iSavedStars;
}
