#include "game/world/worldbodyrecord.h"
#include "game/world/worldbodylist.h"

#include <algorithm>

#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/character.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/energysphere.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/planets.h"
#include "game/bodies/portal.h"
#include "game/bodies/satellite.h"
#include "game/bodies/scanner.h"
#include "game/bodies/ship.h"
#include "game/bodies/starfield.h"
#include "game/bodies/towingformation.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"

namespace {

// Owners are player indices 0..7, or -1 for none.
constexpr int32_t kMaxHeadOwners = 8;

const cssBodyModel* pHeadBodyModel(const cssBodyTransform* t) {
    const auto* body = dynamic_cast<const cssBody*>(t);
    return body ? &body->model : nullptr;
}

int iHeadTypeIndex(const SavedWorldCatalogue& c, const cssUnitType* type) {
    auto it = std::find(c.unitTypes.begin(), c.unitTypes.end(), type);
    return it == c.unitTypes.end() ? -1 : static_cast<int>(it - c.unitTypes.begin());
}

// A head names its body's model by name alone, and a catalogue may hold
// two models of one name: the definitions load one model file at several
// scales (a missile and a torpedo, two shields). The body's record keeps
// the size it was made with, its model's radius, and so tells which one it
// was: the catalogue's model of the name with that radius, when it is not
// the first one of the name (null when the first one is right, or when no
// other one fits).
const cssBodyModel* pOtherModelOfSize(const SavedWorldCatalogue& c, const cssBodyModel* first,
                                      const cssBodyTransform* b) {
    const float size = std::max(b->rSize.x, std::max(b->rSize.y, b->rSize.z));
    if (first->fRadius == size) return nullptr;
    for (const cssBodyModel* m : c.models)
        if (m != first && m->name == first->name && m->fRadius == size) return m;
    return nullptr;
}

}  // namespace

const cssBodyModel* World_pFindCatalogueModel(const SavedWorldCatalogue& c, const char* name) {
    for (const cssBodyModel* m : c.models)
        if (m->name == name) return m;
    return nullptr;
}

cssBodyTransform* World_pBuildBody(int kind, const cssBodyModel* model, cssUnitType* type, int owner, bool rock,
                                   bool systemZone, bool viewAttached) {
    if (kind == TRANSFORMTYPE_ASTEROID && rock)
        return new cssAsteroid(model, type, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    if (kind == TRANSFORMTYPE_ASTEROIDCLUSTER) return new cssAsteroidCluster(model, type, D3DVECTOR(0, 0, 0), nullptr);
    if (kind == TRANSFORMTYPE_SUN && rock) return new cssSun(model, type, owner);
    if (kind == TRANSFORMTYPE_PLANET && rock)
        return new cssPlanet(model, type, -1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    if (kind == TRANSFORMTYPE_MINEGROUP && rock) return new cssMineGroup(model, type, D3DVECTOR(0, 0, 0));
    // A mine saved on its own (outside a field) stands alone.
    if (kind == TRANSFORMTYPE_MINE && rock)
        return new cssMine(model, type, owner, D3DVECTOR(0, 0, 0), nullptr, nullptr);
    switch (kind) {
        case TRANSFORMTYPE_SHIP:
            return new cssShip(model, type, owner, 0);
        case TRANSFORMTYPE_SHIELD:
            return new cssShield(model, type, owner);
        case TRANSFORMTYPE_IMPACT:
            return new cssImpact(model, type, owner);
        case TRANSFORMTYPE_EXPLOSION:
            return new cssExplosion(model, type, owner);
        case TRANSFORMTYPE_SCANNER:
            return new cssScanner(model, type, owner);
        case TRANSFORMTYPE_FOG:
            return new cssFog(model, type, owner, viewAttached ? 1 : 0);
        case TRANSFORMTYPE_DUST:
            return new cssDust(model, type, owner);
        case TRANSFORMTYPE_MIST:
            return new cssMist(model, type, owner);
        case TRANSFORMTYPE_SPECIAL:
            return new cssSpecial(model, type, owner);
        case TRANSFORMTYPE_STARFIELD:
            return new cssStarField3D(model, type, owner);
        case TRANSFORMTYPE_BEAM:
            return new cssBeam(model, type, owner);
        case TRANSFORMTYPE_BLASTER:
            return new cssBlaster(owner, nullptr);
        case TRANSFORMTYPE_MISSILE:
            return new cssMissile(model, type, owner, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
        case TRANSFORMTYPE_FORMATION:
            // The class flag: a tow, or any other formation.
            if (rock) return new cssTowingFormation(owner);
            return new cssFormation(owner);
        case TRANSFORMTYPE_NAVPOINT:
            return new cssNavPoint(owner, model, type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        case TRANSFORMTYPE_ENERGYSPHERE:
            return new cssEnergySphere(model, type, owner);
        case TRANSFORMTYPE_CHARACTER:
            return new cssCharacter(model, type, owner);
        case TRANSFORMTYPE_PORTAL:
            // The loader's portal: its record gives it size, state and partner.
            return new cssPortal(model, type, owner, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0.0f, 100.0f, 0.0f,
                                 nullptr);
        case TRANSFORMTYPE_SATELLITE:
            return new cssSatellite(model, type, owner, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
        case TRANSFORMTYPE_ZONE:
            // The loader's zone: radius 1000 at (0, 0, 1) on the zone list
            // (the radius is not saved).
            return new cssZone(model, type, cssZone::kLoadedRadius, D3DVECTOR(0, 0, 1),
                               systemZone ? &SystemZoneList : &ZoneList);
        default: {
            if (kind < TRANSFORMTYPE_BODY) return nullptr;
            auto* body = new cssBody(model, type, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
            body->iTransformType = kind;
            return body;
        }
    }
}


void World_vWriteBodyHead(cssStream& s, const SavedWorldCatalogue& catalogue, const cssBodyTransform* b) {
    const cssBodyModel* model = pHeadBodyModel(b);
    s << " Kind: " << b->iTransformType << " Model: ";
    s.vWriteQuoted(model ? model->name.c_str() : "");
    s << " UnitType: " << static_cast<int32_t>(iHeadTypeIndex(catalogue, b->pUnitType)) << " Owner: " << b->iOwner;
    if (b->iTransformType == TRANSFORMTYPE_ASTEROID)
        s << " Rock: " << static_cast<int32_t>(dynamic_cast<const cssAsteroid*>(b) ? 1 : 0);
    if (b->iTransformType == TRANSFORMTYPE_SUN)
        s << " Own: " << static_cast<int32_t>(dynamic_cast<const cssSun*>(b) ? 1 : 0);
    if (b->iTransformType == TRANSFORMTYPE_PLANET)
        s << " Own: " << static_cast<int32_t>(dynamic_cast<const cssPlanet*>(b) ? 1 : 0);
    if (b->iTransformType == TRANSFORMTYPE_MINEGROUP)
        s << " Own: " << static_cast<int32_t>(dynamic_cast<const cssMineGroup*>(b) ? 1 : 0);
    if (b->iTransformType == TRANSFORMTYPE_MINE)
        s << " Own: " << static_cast<int32_t>(dynamic_cast<const cssMine*>(b) ? 1 : 0);
    if (b->iTransformType == TRANSFORMTYPE_FORMATION)
        s << " Own: " << static_cast<int32_t>(dynamic_cast<const cssTowingFormation*>(b) ? 1 : 0);
    if (b->iTransformType == TRANSFORMTYPE_FOG) {
        const auto* fog = dynamic_cast<const cssFog*>(b);
        s << " Attached: " << static_cast<int32_t>(fog && fog->bViewAttached ? 1 : 0);
    }
    if (b->iTransformType == TRANSFORMTYPE_ZONE) {
        const auto* zone = dynamic_cast<const cssZone*>(b);
        const auto& system = SystemZoneList.Zones();
        const bool inSystem = zone && std::find(system.begin(), system.end(), zone) != system.end();
        s << " System: " << static_cast<int32_t>(inSystem ? 1 : 0);
    }
    s << "\n";
}

cssBodyTransform* World_pReadBody(cssStream& s, const SavedWorldCatalogue& catalogue, int32_t i, int32_t version) {
    int32_t kind = 0, type = -1, owner = -1;
    char name[256] = "";
    // Each value of the head is checked where it stands, so that a refusal names it.
    const auto refuse = [&](const char* what) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved bodies: bad head of body %d", i);
        s.vNoteFailure("%s of body %d", what, i);
        return nullptr;
    };
    s >> kind;
    if (!s.bFailed() && (kind < 0 || kind >= TRANSFORMTYPE_COUNT)) s.vFail("no body is of kind %d", kind);
    if (s.bFailed()) return refuse("Kind");
    s.bReadText(name, sizeof name);
    const cssBodyModel* model = s.bFailed() ? nullptr : World_pFindCatalogueModel(catalogue, name);
    if (!s.bFailed() && name[0] && !model) s.vFail("no model is named \"%s\"", name);
    if (s.bFailed()) return refuse("Model");
    s >> type;
    if (!s.bFailed() && (type < -1 || type >= static_cast<int32_t>(catalogue.unitTypes.size())))
        s.vFail("the unit type %d is out of range (-1 to %d)", type,
                static_cast<int>(catalogue.unitTypes.size()) - 1);
    if (s.bFailed()) return refuse("UnitType");
    s >> owner;
    if (!s.bFailed() && (owner < -1 || owner >= kMaxHeadOwners))
        s.vFail("the owner %d is out of range (-1 to %d)", owner, kMaxHeadOwners - 1);
    if (s.bFailed()) return refuse("Owner");
    int32_t rock = 0;
    if (kind == TRANSFORMTYPE_ASTEROID && version >= 3) {
        s >> rock;
        if (!s.bFailed() && rock != 0 && rock != 1) s.vFail("the rock flag %d is not 0 or 1", rock);
        if (s.bFailed()) return refuse("Rock");
    }
    const bool mineKind = kind == TRANSFORMTYPE_MINE || kind == TRANSFORMTYPE_MINEGROUP;
    if (((kind == TRANSFORMTYPE_SUN || kind == TRANSFORMTYPE_PLANET) && version >= 4) || (mineKind && version >= 5) ||
        (kind == TRANSFORMTYPE_FORMATION && version >= 6)) {
        s >> rock;
        if (!s.bFailed() && rock != 0 && rock != 1) s.vFail("the class flag %d is not 0 or 1", rock);
        if (s.bFailed()) return refuse("Own");
    }
    int32_t system = 0;
    if (kind == TRANSFORMTYPE_ZONE && version >= 4) {
        s >> system;
        if (!s.bFailed() && system != 0 && system != 1) s.vFail("the system zone flag %d is not 0 or 1", system);
        if (s.bFailed()) return refuse("System");
    }
    int32_t attached = 0;
    if (kind == TRANSFORMTYPE_FOG && version >= 7) {
        s >> attached;
        if (!s.bFailed() && attached != 0 && attached != 1) s.vFail("the fog's camera flag %d is not 0 or 1", attached);
        if (s.bFailed()) return refuse("Attached");
    }
    cssUnitType* unitType = type >= 0 ? catalogue.unitTypes[static_cast<size_t>(type)] : nullptr;
    const auto build = [&](const cssBodyModel* m) {
        return World_pBuildBody(kind, m, unitType, owner, rock != 0, system != 0, attached != 0);
    };
    // The body joined the world's list at the level it was made with; its
    // record brings the saved level. It is linked again at that level, or
    // its removal, which looks in the segment of the body's level, would
    // miss the entry and leave it pointing at a deleted body.
    const auto load = [&s](cssBodyTransform* body) {
        const int32_t linkedLevel = body->iListLevel;
        body->vLoad(s);
        if (g_pBodyList && body->iListLevel != linkedLevel) {
            const int32_t loadedLevel = body->iListLevel;
            body->iListLevel = linkedLevel;
            g_pBodyList->iRemove(body);
            body->iListLevel = loadedLevel;
            g_pBodyList->iAdd(body);
        }
    };
    cssBodyTransform* b = build(model);
    if (!b) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved bodies: no body of kind %d", kind);
        s.vFail("no body is of kind %d", kind);
        return refuse("Kind");
    }
    const int recordAt = s.iGetPos();
    load(b);
    // Made from the first model of its name but saved with the size of
    // another of that name: it is made again from that one and reads its
    // record anew (nothing else has seen it yet).
    if (const cssBodyModel* other = !s.bFailed() && model ? pOtherModelOfSize(catalogue, model, b) : nullptr) {
        delete b;
        s.vSeek(recordAt, STREAM_SEEK_SET);
        b = build(other);
        load(b);
    }
    if (s.bFailed()) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved bodies: body %d (kind %d) refused", i, kind);
        s.vNoteFailure("body %d (kind %d)", i, kind);
        return nullptr;
    }
    return b;
}

