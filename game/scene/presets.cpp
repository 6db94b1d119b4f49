/*
 * Turns a table of named rows into preset state tables. A row names a profile, which is expanded
 * into descriptor lists, usually by changing a few entries of a common standard set, and the lists
 * go to the cssStates constructor as null-terminated pointer arrays. A second pass writes the
 * material pointers into the finished tables. Rows and built tables share one index, so names,
 * materials and tables line up. Lookups of a table give null until the build has run.
 */
#include "game/scene/presets.h"

#include <memory>
#include <vector>

#include "game/scene/material.h"
#include "game/scene/motion/translation.h"
#include "platform/base/strings.h"

// These three point into s_presets and do not own the tables; they are set near the end of the
// build and nulled before the tables are destroyed.
cssStates* StatesUser = nullptr;
cssStates* StatesDefault = nullptr;
cssStates* StatesFog = nullptr;

namespace {

enum Profile {
    PROFILE_STANDARD,
    PROFILE_DEFAULT,
    PROFILE_STAR,
    PROFILE_FOG,
    PROFILE_DUST,
    PROFILE_MODEL,
    PROFILE_BASE,
    PROFILE_WEAPONTIP,
    PROFILE_UNLIT,
    PROFILE_UNLIT_CULLED,
    PROFILE_WIRE,
    PROFILE_USER,
};

struct PresetRow {
    const char* name;
    Profile profile;
    const char* material;  // null: none
};

// Row order fixes the preset index: s_presets[i] is built from kPresets[i], and BindNamedMaterials
// reads both with the same i. Names must stay unique without regard to case, because Presets_pFind
// stops at the first match. A material may be shared, as StatesDefault and StatesWire do with
// MaterialDefault.
const PresetRow kPresets[] = {
    {"StatesUser", PROFILE_USER, nullptr},
    {"StatesDefault", PROFILE_DEFAULT, "MaterialDefault"},
    {"StatesStar", PROFILE_STAR, "MaterialStar"},
    {"StatesFog", PROFILE_FOG, "MaterialFog"},
    {"StatesDust0", PROFILE_DUST, "MaterialDust0"},
    {"StatesDust1", PROFILE_DUST, "MaterialDust1"},
    {"StatesDust2", PROFILE_DUST, "MaterialDust2"},
    {"StatesRing", PROFILE_STANDARD, "MaterialRing"},
    {"StatesPlanet", PROFILE_MODEL, "MaterialPlanet"},
    {"StatesPlanet0", PROFILE_MODEL, "MaterialPlanet0"},
    {"StatesPlanet1", PROFILE_MODEL, "MaterialPlanet1"},
    {"StatesPlanet2", PROFILE_MODEL, "MaterialPlanet2"},
    {"StatesPlanet3", PROFILE_MODEL, "MaterialPlanet3"},
    {"StatesPlanet4", PROFILE_MODEL, "MaterialPlanet4"},
    {"StatesMoon00", PROFILE_MODEL, "MaterialMoon00"},
    {"StatesMoon01", PROFILE_MODEL, "MaterialMoon01"},
    {"StatesMoon02", PROFILE_MODEL, "MaterialMoon02"},
    {"StatesMoon10", PROFILE_MODEL, "MaterialMoon10"},
    {"StatesMoon11", PROFILE_MODEL, "MaterialMoon11"},
    {"StatesMoon12", PROFILE_MODEL, "MaterialMoon12"},
    {"StatesMoon20", PROFILE_MODEL, "MaterialMoon20"},
    {"StatesMoon21", PROFILE_MODEL, "MaterialMoon21"},
    {"StatesMoon22", PROFILE_MODEL, "MaterialMoon22"},
    {"StatesMoon30", PROFILE_MODEL, "MaterialMoon30"},
    {"StatesMoon31", PROFILE_MODEL, "MaterialMoon31"},
    {"StatesMoon32", PROFILE_MODEL, "MaterialMoon32"},
    {"StatesMoon40", PROFILE_MODEL, "MaterialMoon40"},
    {"StatesMoon41", PROFILE_MODEL, "MaterialMoon41"},
    {"StatesMoon42", PROFILE_MODEL, "MaterialMoon42"},
    {"StatesAsteroid", PROFILE_MODEL, "MaterialAsteroid"},
    {"StatesShip0", PROFILE_MODEL, "MaterialShip0"},
    {"StatesShip1", PROFILE_MODEL, "MaterialShip1"},
    {"StatesShip2", PROFILE_MODEL, "MaterialShip2"},
    {"StatesShip3", PROFILE_MODEL, "MaterialShip3"},
    {"StatesShip4", PROFILE_MODEL, "MaterialShip4"},
    {"StatesBase0", PROFILE_BASE, "MaterialBase0"},
    {"StatesBase1", PROFILE_BASE, "MaterialBase1"},
    {"StatesEffect", PROFILE_STANDARD, "MaterialEffect"},
    {"StatesEffect1", PROFILE_STANDARD, "MaterialEffect1"},
    {"StatesEffect2", PROFILE_STANDARD, "MaterialEffect2"},
    {"StatesEffect3", PROFILE_STANDARD, "MaterialEffect3"},
    {"StatesEffect4", PROFILE_STANDARD, "MaterialEffect4"},
    {"StatesEffect5", PROFILE_STANDARD, "MaterialEffect5"},
    {"StatesEffect6", PROFILE_STANDARD, "MaterialEffect6"},
    {"StatesEffect7", PROFILE_STANDARD, "MaterialEffect7"},
    {"StatesEffectCulled", PROFILE_UNLIT_CULLED, "MaterialEffectCulled"},
    {"StatesWire", PROFILE_WIRE, "MaterialDefault"},
    {"StatesEffectShaded", PROFILE_MODEL, "MaterialEffectShaded"},
    {"StatesGenerated", PROFILE_UNLIT, "MaterialGenerated"},
    {"StatesShield", PROFILE_UNLIT, "MaterialShield"},
    {"StatesWeaponTip", PROFILE_WEAPONTIP, "MaterialWeaponTip"},
};
constexpr int kPresetCount = static_cast<int>(sizeof kPresets / sizeof kPresets[0]);

// The descriptor lists of one profile (entries owned here, lists of pointers
// as the table constructor takes them).
struct ProfileLists {
    std::vector<RenderStateEntry> render;
    std::vector<LightStateEntry> light;
    std::vector<TextureStageEntry> stage;
    std::vector<TransformStateEntry> transform;

    // Overwrites in place so that a state occurs once in the list and keeps its position; a state
    // not yet present is appended.
    void vSetRender(int state, StateValue value) {
        for (auto& e : render)
            if (e.iState == state) {
                e.uValue = value;
                return;
            }
        render.emplace_back(state, value);
    }
    void vSetLight(int state, StateValue value) {
        for (auto& e : light)
            if (e.iState == state) {
                e.uValue = value;
                return;
            }
        light.emplace_back(state, value);
    }
    // Removing an entry differs from setting it to 0: the list then says nothing about that state.
    // The return right after erase is needed because erase invalidates the iterator, and one hit
    // is enough as states are unique in the list.
    void vDropLight(int state) {
        for (auto it = light.begin(); it != light.end(); ++it)
            if (it->iState == state) {
                light.erase(it);
                return;
            }
    }
    void vSetStage(int stage_, int state, StateValue value) {
        for (auto& e : stage)
            if (e.iStage == stage_ && e.iState == state) {
                e.uValue = value;
                return;
            }
        stage.emplace_back(stage_, state, value);
    }
};

std::unique_ptr<cssTranslation> s_identity;  // the never-moved translation of every world entry

ProfileLists MakeStandard() {
    ProfileLists p;
    p.render.reserve(19);
    p.render.emplace_back(D3DRENDERSTATE_ZENABLE, 1);
    p.render.emplace_back(D3DRENDERSTATE_ZWRITEENABLE, 1);
    p.render.emplace_back(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    p.render.emplace_back(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    p.render.emplace_back(D3DRENDERSTATE_DITHERENABLE, 1);
    p.render.emplace_back(D3DRENDERSTATE_SPECULARENABLE, 0);
    p.render.emplace_back(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
    p.render.emplace_back(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    p.render.emplace_back(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    p.render.emplace_back(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    // Fog is off, so its colour and the linear range below matter only once something enables it.
    // With start 6 and end 11, a distance of 8.5 gives a factor of (11 - 8.5) / 5 = 0.5, half
    // fogged.
    p.render.emplace_back(D3DRENDERSTATE_FOGENABLE, 0);
    p.render.emplace_back(D3DRENDERSTATE_FOGCOLOR, 0x00FFFFFFu);
    p.render.emplace_back(D3DRENDERSTATE_WRAP0, 0);
    // Blending is off, but both factors are already ONE, so enabling it alone gives additive
    // drawing: 0.3 drawn over 0.5 gives 0.8.
    p.render.emplace_back(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    p.render.emplace_back(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    p.render.emplace_back(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    p.render.emplace_back(D3DRENDERSTATE_EDGEANTIALIAS, 0);
    p.render.emplace_back(D3DRENDERSTATE_COLORKEYENABLE, 0);
    p.render.emplace_back(D3DRENDERSTATE_LASTPIXEL, 1);
    p.light.reserve(6);
    p.light.emplace_back(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFFu);
    p.light.emplace_back(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR);
    p.light.emplace_back(D3DLIGHTSTATE_FOGSTART, StateFloat(6.0f));
    p.light.emplace_back(D3DLIGHTSTATE_FOGEND, StateFloat(11.0f));
    p.light.emplace_back(D3DLIGHTSTATE_MATERIAL, 0);
    p.light.emplace_back(D3DLIGHTSTATE_COLORVERTEX, 0);
    p.stage.reserve(11);
    p.stage.emplace_back(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    p.stage.emplace_back(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    p.stage.emplace_back(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    p.stage.emplace_back(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    p.stage.emplace_back(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    p.stage.emplace_back(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    p.stage.emplace_back(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    p.stage.emplace_back(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    p.stage.emplace_back(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    p.stage.emplace_back(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    // Disabling stage 1 ends the texture cascade, so stage 0 alone decides the colour.
    p.stage.emplace_back(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    p.transform.emplace_back(D3DTRANSFORMSTATE_WORLD, StatePtr(static_cast<cssTransform*>(s_identity.get())));
    return p;
}

ProfileLists MakeProfile(Profile profile) {
    // The user's table holds just these six entries, with no world transform or material, so it
    // does not start from the standard set. Its empty transform list becomes a null argument in
    // the build.
    if (profile == PROFILE_USER) {
        ProfileLists p;
        p.render.emplace_back(D3DRENDERSTATE_DITHERENABLE, 1);
        p.render.emplace_back(D3DRENDERSTATE_SPECULARENABLE, 0);
        p.render.emplace_back(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
        p.light.emplace_back(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFFu);
        p.stage.emplace_back(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        p.stage.emplace_back(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        return p;
    }
    ProfileLists p = MakeStandard();
    switch (profile) {
        case PROFILE_DEFAULT:
            p.vSetRender(D3DRENDERSTATE_SPECULARENABLE, 1);
            p.vSetRender(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
            p.vSetRender(D3DRENDERSTATE_FOGCOLOR, 0);
            // SELECTARG1 takes the texture colour as it is; the standard MODULATE would multiply
            // it by the diffuse colour, so 0.8 by 0.5 would give 0.4. PROFILE_MODEL differs from
            // this case only in keeping MODULATE.
            p.vSetStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            break;
        case PROFILE_STAR:
            // Depth is still tested, so nearer pixels hide these, but they leave no depth behind
            // to hide what is drawn later.
            p.vSetRender(D3DRENDERSTATE_ZWRITEENABLE, 0);
            break;
        case PROFILE_FOG:
            p.vSetRender(D3DRENDERSTATE_SPECULARENABLE, 1);
            p.vSetLight(D3DLIGHTSTATE_AMBIENT, 0);
            p.vSetRender(D3DRENDERSTATE_ZENABLE, 0);
            break;
        case PROFILE_DUST:
            p.vSetLight(D3DLIGHTSTATE_AMBIENT, 0);
            p.vSetRender(D3DRENDERSTATE_ZWRITEENABLE, 0);
            break;
        case PROFILE_MODEL:
            p.vSetRender(D3DRENDERSTATE_SPECULARENABLE, 1);
            p.vSetRender(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
            p.vSetRender(D3DRENDERSTATE_FOGCOLOR, 0);
            break;
        case PROFILE_BASE:
            p.vSetRender(D3DRENDERSTATE_SPECULARENABLE, 1);
            break;
        case PROFILE_WEAPONTIP:
            p.vDropLight(D3DLIGHTSTATE_AMBIENT);
            p.vSetRender(D3DRENDERSTATE_ZWRITEENABLE, 0);
            break;
        case PROFILE_UNLIT:
            p.vDropLight(D3DLIGHTSTATE_AMBIENT);
            break;
        case PROFILE_UNLIT_CULLED:
            p.vDropLight(D3DLIGHTSTATE_AMBIENT);
            p.vSetRender(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
            break;
        case PROFILE_WIRE:
            p.vDropLight(D3DLIGHTSTATE_AMBIENT);
            p.vSetRender(D3DRENDERSTATE_FOGCOLOR, 0);
            p.vSetRender(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME);
            break;
        default:
            break;
    }
    return p;
}

// The result points into the given vector, so that vector must neither grow nor be destroyed while
// the list is in use. The extra slot reserved is for the null that ends the list.
template <class E>
std::vector<E*> ListOf(std::vector<E>& entries) {
    std::vector<E*> list;
    list.reserve(entries.size() + 1);
    for (auto& e : entries) list.push_back(&e);
    list.push_back(nullptr);
    return list;
}

std::vector<std::unique_ptr<cssStates>> s_presets;

}  // namespace

void States_vBuildCatalogue() {
    States_vCreatePools();
    Materials_vBuildCatalogue();
    // The pool and material steps run on each call, the rest only while no presets exist. A
    // repeated call thus also skips the binding at the end, and table pointers handed out earlier
    // stay valid.
    if (!s_presets.empty()) return;
    // Must precede the loop: MakeStandard stores this address in the world entry, which would
    // otherwise hold null.
    s_identity = std::make_unique<cssTranslation>();
    s_presets.reserve(kPresetCount);
    for (const PresetRow& row : kPresets) {
        ProfileLists p = MakeProfile(row.profile);
        auto render = ListOf(p.render);
        auto light = ListOf(p.light);
        auto stage = ListOf(p.stage);
        auto transform = ListOf(p.transform);
        // The lists die at the end of each pass, so the constructor must not keep these pointers.
        // An empty list is passed as null, not as an array holding just the terminator; StatesUser
        // needs this for its transforms.
        s_presets.push_back(std::make_unique<cssStates>(p.render.empty() ? nullptr : render.data(),
                                                        p.light.empty() ? nullptr : light.data(),
                                                        p.stage.empty() ? nullptr : stage.data(),
                                                        p.transform.empty() ? nullptr : transform.data()));
    }
    StatesUser = Presets_pFind("StatesUser");
    StatesDefault = Presets_pFind("StatesDefault");
    StatesFog = Presets_pFind("StatesFog");
    BindNamedMaterials();
}

void States_vFreeCatalogue() {
    // The order follows the pointers: shortcuts first, then the tables, and last the translation
    // and the materials that the tables' entries point to. With s_presets empty, a later build
    // starts afresh.
    StatesUser = StatesDefault = StatesFog = nullptr;
    s_presets.clear();
    s_identity.reset();
    Materials_vFreeCatalogue();
}

int Presets_iCount() { return static_cast<int>(s_presets.size()); }

cssStates* Presets_pGet(int index) {
    if (index < 0 || index >= Presets_iCount()) return nullptr;
    return s_presets[static_cast<size_t>(index)].get();
}

// The bound here is the row table, so names can be read even when nothing has been built;
// Presets_pGet gives null then.
const char* Presets_pGetName(int index) { return (index >= 0 && index < kPresetCount) ? kPresets[index].name : nullptr; }
const char* Presets_pGetMaterialName(int index) {
    return (index >= 0 && index < kPresetCount) ? kPresets[index].material : nullptr;
}

// Compares without regard to case, so "statesfog" finds StatesFog. A known name still gives null
// before the build, since its index then fails the check in Presets_pGet.
cssStates* Presets_pFind(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < kPresetCount; ++i)
        if (qel::stricmp(kPresets[i].name, name) == 0) return Presets_pGet(i);
    return nullptr;
}

// Writes the material slot of each table directly, indexed by the state number itself, then calls
// vInvalidateUsedSlots because the entry was changed after construction. The loop is bounded by
// the built count, so before the build it does nothing.
void BindNamedMaterials() {
    for (int i = 0; i < Presets_iCount(); ++i) {
        if (!kPresets[i].material) continue;
        cssMaterial* m = Materials_pFind(kPresets[i].material);
        s_presets[static_cast<size_t>(i)]->LightStates[D3DLIGHTSTATE_MATERIAL].iState = D3DLIGHTSTATE_MATERIAL;
        s_presets[static_cast<size_t>(i)]->LightStates[D3DLIGHTSTATE_MATERIAL].uValue = StatePtr(m);
        s_presets[static_cast<size_t>(i)]->vInvalidateUsedSlots();
    }
}
