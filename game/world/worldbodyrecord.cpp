#include "game/world/worldbodyrecord.h"
#include "game/world/worldbodylist.h"

#include <algorithm>

#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/character.h"
#include "game/bodies/doors.h"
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

// The version numbers a kind's record opens with before the body's own
// record comes (each class writes its version, then its base's record
// first); -1 for any other kind (a ship's body record comes after fields of
// its own), which keeps the first model of its name.
int iVersionsBeforeBodyRecord(int kind, bool rock) {
    switch (kind) {
        case TRANSFORMTYPE_SHIELD:
        case TRANSFORMTYPE_IMPACT:
        case TRANSFORMTYPE_EXPLOSION:
        case TRANSFORMTYPE_SCANNER:
        case TRANSFORMTYPE_BEAM:
        case TRANSFORMTYPE_MISSILE:
        case TRANSFORMTYPE_PORTAL:
        case TRANSFORMTYPE_ENERGYSPHERE:
        case TRANSFORMTYPE_FOG:
        case TRANSFORMTYPE_SATELLITE:
        case TRANSFORMTYPE_ZONE:
            return 1;
        case TRANSFORMTYPE_MINE:
            return rock ? 1 : -1;
        default:
            return -1;
    }
}

// A head names its body's model by name alone, and a catalogue may hold
// two models of one name: the definitions load one model file at several
// scales (a missile and a torpedo, two shields). The body's record keeps
// the size it was made with, its model's radius, and so tells which one it
// was. The size is read ahead from the record into a bare body that stands
// nowhere in the world, and the stream goes back to the record's start, so
// that the body is made once, from its own model: the catalogue's model of
// the name with that radius, or the first one of the name when none other
// fits (or when the kind's record does not open with the body's).
const cssBodyModel* pModelOfSavedSize(cssStream& s, const SavedWorldCatalogue& c, const cssBodyModel* first,
                                      int kind, bool rock) {
    if (!first) return nullptr;
    const bool twin = std::any_of(c.models.begin(), c.models.end(), [&](const cssBodyModel* m) {
        return m != first && m->name == first->name;
    });
    const int versions = iVersionsBeforeBodyRecord(kind, rock);
    if (!twin || versions < 0) return first;
    const int recordAt = s.iGetPos();
    for (int k = 0; k < versions && !s.bFailed(); ++k) {
        int32_t version = 0;
        s >> version;
    }
    float size = first->fRadius;
    if (!s.bFailed()) {
        // It carries the door a body of the kind makes from the model, for
        // the body's record holds the door's parkings.
        cssBody probe(kind, nullptr);
        probe.model = *first;
        cssBodyDoor::pFit(&probe);
        if (kind == TRANSFORMTYPE_PORTAL && !probe.pDoor) {
            probe.doorComponent = std::make_unique<cssBodyDoor>(&probe.model, probe.iGetUnitType(), probe.acName);
            probe.pDoor = probe.doorComponent.get();
        }
        qel::RecordRead read;
        if (probe.bReadRecord(s, read)) {
            probe.vTakeRecord(read);
            size = std::max(probe.rSize.x, std::max(probe.rSize.y, probe.rSize.z));
        }
    }
    // What the look ahead met is the record's own reader's to report.
    s.vClearFailure();
    s.vSeek(recordAt, STREAM_SEEK_SET);
    if (first->fRadius == size) return first;
    for (const cssBodyModel* m : c.models)
        if (m != first && m->name == first->name && m->fRadius == size) return m;
    return first;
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
    cssBodyTransform* b = World_pBuildBody(kind, pModelOfSavedSize(s, catalogue, model, kind, rock != 0), unitType,
                                           owner, rock != 0, system != 0, attached != 0);
    if (!b) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved bodies: no body of kind %d", kind);
        s.vFail("no body is of kind %d", kind);
        return refuse("Kind");
    }
    // The body joined the world's list at the level it was made with; its
    // record brings the saved level. It is linked again at that level, or
    // its removal, which looks in the segment of the body's level, would
    // miss the entry and leave it pointing at a deleted body.
    const int32_t linkedLevel = b->iListLevel;
    b->vLoad(s);
    if (g_pBodyList && b->iListLevel != linkedLevel) {
        const int32_t loadedLevel = b->iListLevel;
        b->iListLevel = linkedLevel;
        g_pBodyList->iRemove(b);
        b->iListLevel = loadedLevel;
        g_pBodyList->iAdd(b);
    }
    if (s.bFailed()) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved bodies: body %d (kind %d) refused", i, kind);
        s.vNoteFailure("body %d (kind %d)", i, kind);
        return nullptr;
    }
    return b;
}

