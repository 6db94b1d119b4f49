// A body's head and record in a saved world: the head (kind, model name,
// the index of its unit type in a catalogue, owner, and for a few kinds which
// class made it), then its object part through its save slot. The loader
// builds the body from its head with its class's constructor and reads its
// object part; the references, dynamic stats and queues follow separately,
// once every body of the saved set exists. The saved worlds of tests and
// tools and the movie script's environment share these.
#pragma once

#include <cstdint>
#include <vector>

class cssBodyModel;
class cssBodyTransform;
class cssStream;
class cssUnitType;

struct SavedWorldCatalogue {
    std::vector<const cssBodyModel*> models;  // found by name
    std::vector<cssUnitType*> unitTypes;      // saved by index
};

// The version of the heads: 3 adds the rock flag of an asteroid body, 4 the
// class flag of a sun or planet and the system flag of a zone, 5 the class
// flag of a mine group or a mine, 6 the class flag of a formation (a tow), 7
// the flag of a fog that travels with the camera.
inline constexpr int32_t kBodyHeadVersion = 7;

// The catalogue's model of that name; null when it holds none.
const cssBodyModel* World_pFindCatalogueModel(const SavedWorldCatalogue& c, const char* name);
// A body of that kind made by its class's constructor (null for a kind
// that is no body); `rock` picks the asteroid, sun, planet, mine group,
// mine or towing formation class over a plain body of the kind, `systemZone` the system's zone list,
// `viewAttached` a fog that travels with the camera.
cssBodyTransform* World_pBuildBody(int kind, const cssBodyModel* model, cssUnitType* type, int owner, bool rock,
                                   bool systemZone, bool viewAttached);
void World_vWriteBodyHead(cssStream& s, const SavedWorldCatalogue& catalogue, const cssBodyTransform* b);
// The body of a head and its object part (index `i` names it in messages);
// null, with the stream failed and the cause noted, when it does not load.
cssBodyTransform* World_pReadBody(cssStream& s, const SavedWorldCatalogue& catalogue, int32_t i, int32_t version);
