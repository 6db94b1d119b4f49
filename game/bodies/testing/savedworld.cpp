/*
 * Writes all live body transforms to a string and builds them again from it. Each body has a head
 * (kind, model name, unit type index, owner) followed by its own dump; the head tells the loader
 * which constructor to call before vLoad reads the rest. References, dynamic stats and missions
 * follow as three separate passes over all bodies. Saver and loader must keep the same order of
 * fields and passes, and use the same compact setting. Models and unit types are not saved
 * themselves but found again through the catalogue.
 */
#include "game/bodies/testing/savedworld.h"

#include <algorithm>
#include <cstring>

#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/missile.h"
#include "game/bodies/ship.h"
#include "game/bodies/testing/worldharness.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"

namespace {

constexpr int32_t kSavedWorldVersion = 1;
// Upper limit for the count read from a save, 1048576, so that a damaged number cannot start a
// huge loop.
constexpr int32_t kMaxBodies = 1 << 20;

const cssBodyModel* pBodyModel(const cssBodyTransform* t) {
    // The model is a member of cssBody, so a transform of another class has none and gives null.
    const auto* body = dynamic_cast<const cssBody*>(t);
    return body ? &body->model : nullptr;
}

// Unit types are saved by their place in the catalogue, so the loading catalogue must list them in
// the same order. A type that is not listed becomes -1, which loads as a null type.
int iTypeIndex(const SavedWorldCatalogue& c, const cssUnitType* type) {
    auto it = std::find(c.unitTypes.begin(), c.unitTypes.end(), type);
    return it == c.unitTypes.end() ? -1 : static_cast<int>(it - c.unitTypes.begin());
}

const cssBodyModel* pFindModel(const SavedWorldCatalogue& c, const char* name) {
    // The first model with the name wins, so names in a catalogue should be unique.
    for (const cssBodyModel* m : c.models)
        if (m->name == name) return m;
    return nullptr;
}

// The body of a head, built by its class's constructor.
cssBodyTransform* pBuild(int kind, const cssBodyModel* model, cssUnitType* type, int owner) {
    switch (kind) {
        case TRANSFORMTYPE_SHIP:
            return new cssShip(model, type, owner, 0);
        case TRANSFORMTYPE_SHIELD:
            return new cssShield(model, type, owner);
        case TRANSFORMTYPE_IMPACT:
            return new cssImpact(model, type, owner);
        case TRANSFORMTYPE_EXPLOSION:
            return new cssExplosion(model, type, owner);
        case TRANSFORMTYPE_BEAM:
            return new cssBeam(model, type, owner);
        case TRANSFORMTYPE_BLASTER:
            // A blaster is built from its owner alone; the model and type found for the head are
            // not passed on.
            return new cssBlaster(owner, nullptr);
        case TRANSFORMTYPE_MISSILE:
            return new cssMissile(model, type, owner, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
        default: {
            // Kinds from TRANSFORMTYPE_BODY up without a case of their own become a plain cssBody.
            // Lower kinds give null, which makes the loader refuse the save.
            if (kind < TRANSFORMTYPE_BODY) return nullptr;
            auto* body = new cssBody(model, type, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
            // The constructor is not given the kind, so it is set here, before vLoad runs.
            body->iTransformType = kind;
            return body;
        }
    }
}

}  // namespace

std::string SaveWorld(const SavedWorldCatalogue& catalogue, bool compact) {
    cssStream s(1 << 20);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    // Oldest first: a loader that builds in this order gets the same list.
    std::vector<cssBodyTransform*> bodies(cssBodyTransform::AllBodyTransforms().rbegin(),
                                          cssBodyTransform::AllBodyTransforms().rend());
    s << kSavedWorldVersion << "\n";
    s << " Bodies: " << static_cast<int32_t>(bodies.size()) << "\n";
    for (cssBodyTransform* b : bodies) {
        const cssBodyModel* model = pBodyModel(b);
        s << " Kind: " << b->iTransformType << " Model: ";
        s.vWriteQuoted(model ? model->name.c_str() : "");
        s << " UnitType: " << static_cast<int32_t>(iTypeIndex(catalogue, b->pUnitType)) << " Owner: " << b->iOwner
          << "\n";
        b->vDump(s);
    }
    // Written after the last dump, so that on loading every body already exists when one refers to
    // another, even to one further down the list.
    for (cssBodyTransform* b : bodies) b->vSaveReferences(s);
    for (cssBodyTransform* b : bodies) b->vSaveDynStats(s);
    for (cssBodyTransform* b : bodies) b->vSaveMissions(s);
    return sStreamWritten(s);
}

bool bLoadWorld(const std::string& data, const SavedWorldCatalogue& catalogue, bool compact) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    int32_t version = 0, count = 0;
    s >> version;
    bCheckSaveVersion(version, kSavedWorldVersion);
    s >> count;
    if (s.bFailed() || count < 0 || count > kMaxBodies) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: bad body count %d", count);
        return false;
    }
    std::vector<cssBodyTransform*> bodies;
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0, type = -1, owner = -1;
        char name[256] = "";
        s >> kind;
        s.bReadText(name, sizeof name);
        s >> type >> owner;
        // With three unit types in the catalogue, -1 to 2 pass and 3 is refused, which keeps the
        // lookup below within the vector.
        if (s.bFailed() || type < -1 || type >= static_cast<int32_t>(catalogue.unitTypes.size())) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: bad head of body %d", i);
            return false;
        }
        const cssBodyModel* model = pFindModel(catalogue, name);
        cssUnitType* unitType = type >= 0 ? catalogue.unitTypes[static_cast<size_t>(type)] : nullptr;
        cssBodyTransform* b = pBuild(kind, model, unitType, owner);
        if (!b) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: no body of kind %d", kind);
            return false;
        }
        b->vLoad(s);
        // Checked after each body, because a failed read would leave the next head starting at the
        // wrong place.
        if (s.bFailed()) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: body %d (kind %d) refused", i, kind);
            return false;
        }
        bodies.push_back(b);
    }

    // Each pass finishes for all bodies before the next begins, matching the three loops at the
    // end of SaveWorld.
    for (cssBodyTransform* b : bodies) b->vLoadReferences(s);
    for (cssBodyTransform* b : bodies) b->vLoadDynStats(s);
    for (cssBodyTransform* b : bodies) {
        if (!b->bLoadMissions(s, true)) return false;
        // A body that left play holds no missions (its queue ended with it);
        // the queue's reader gives an empty queue its free mission.
        if (b->bDestroyed) b->vClearMissions(true);
    }
    // Catches a failed read in the reference and stats passes, which have no check of their own.
    return !s.bFailed();
}
