/*
 * Builds the sample world definition in memory, writes it out as the world file and proves that it
 * reads back to the same text. A separate check later takes the file from disk, not the definition
 * in memory, and holds it against the asteroid row names, the default scenery's needs and the
 * models the archive can load. The writing, the check and the list of asteroid models get their
 * row file names from one helper, so the three agree. The check can pass only once the model
 * archive stands in the same data folder.
 */
#include "tools/qeldatagen/gen_world.h"

#include "game/bodies/asteroid.h"
#include "game/models/generate.h"
#include "game/models/object.h"
#include "game/world/worldscenery.h"
#include "game/scene/material.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "tools/qel-pod/samples_generated.h"
#include "tools/qeldatagen/roster_check.h"

#include <cctype>
#include <set>

namespace {

// The cast to unsigned char matters: toupper is undefined for a negative char other than EOF.
std::string sUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Indexed by rock number less one, so a rock number must lie in 1 to 4 and the order here decides
// which rock a row shows.
const char* const kAsteroidShapes[] = {"ast1.pod", "ast2.pod", "ast3.pod", "ast4.pod"};

// Row 4 gives "AST04.pod".
std::string AsteroidRowFile(int row) { return AsteroidRowModelName(row) + ".pod"; }

WorldClassEntry Entry(const char* model, float x, float y, float z, const char* texture = "") {
    WorldClassEntry e;
    e.sModel = model;
    e.sTexture = texture;
    e.rScale = D3DVECTOR{x, y, z};
    return e;
}

std::string WorldFile(const std::string& dataRoot) {
    return qel::fs::join(qel::fs::join(dataRoot, "races"), "world.ini");
}

}  // namespace

const std::vector<podw::SampleModel>& SceneryClassSampleModels() {
    static const std::vector<podw::SampleModel> models = {
        {"fog01.pod", "# fog: a see-through shell about the scene\nsubmesh FOGS01#S01 texture=ATMOS01.BMP\n"
                      "shape sphere segments=16 rings=8\n"},
        {"dust01.pod", "# dust: a thin see-through ring of dust\nsubmesh DUST01#S01 texture=ATMOS01.BMP\n"
                       "shape torus size=1,1,1 axis=y tube=0.04 segments=48 rings=6 uv=4\n"},
    };
    return models;
}

// The output follows row order. A shape that the sample models lack adds nothing and raises no
// error, so the result would then be shorter than the row count.
std::vector<podw::SampleModel> AsteroidRowSampleModels() {
    std::vector<podw::SampleModel> out;
    for (int row = 0; row < kAsteroidModelRows; ++row) {
        const char* shape = kAsteroidShapes[iAsteroidRock(row) - 1];
        for (const podw::SampleModel& m : podw::SampleModels())
            if (m.file == shape) out.push_back({AsteroidRowFile(row), m.description});
    }
    return out;
}

WorldDefinition SampleWorldDefinition() {
    WorldDefinition def;
    // The materials as the catalogue defines them.
    const bool built = Materials_bCatalogueBuilt();
    // The catalogue is shared state: it is built here only when nobody has built it yet, and freed
    // below only in that case, so a caller's own catalogue survives. The capture has to run
    // between the two.
    if (!built) Materials_vBuildCatalogue();
    WorldDef_vCaptureMaterials(def);
    if (!built) Materials_vFreeCatalogue();

    def.aClasses[WORLD_FOG].push_back(Entry("fog01.pod", 60000, 60000, 60000));
    // Three layers of dust, each wider than the last.
    for (float scale : {20000.0f, 30000.0f, 45000.0f})
        def.aClasses[WORLD_DUST].push_back(Entry("dust01.pod", scale, scale * 0.2f, scale));
    // Sizes in the world's units, for the distances of a new world's
    // scenery (planets 100000 from the sun, the field's rocks from 40000):
    // the sample models are about one unit across.
    def.aClasses[WORLD_SUN].push_back(Entry("GENERATED", 2000, 2000, 2000, "sun.bmp"));
    // Both planets use one model and differ only in scale. The order of the pushes is the order of
    // the rows in the section.
    def.aClasses[WORLD_PLANET].push_back(Entry("plan1.pod", 3000, 3000, 3000));
    def.aClasses[WORLD_PLANET].push_back(Entry("plan1.pod", 1800, 1800, 1800));
    // The sample set has no moon model of its own: small planets stand in.
    for (float scale : {750.0f, 600.0f, 450.0f})
        def.aClasses[WORLD_MOON].push_back(Entry("plan1.pod", scale, scale, scale));
    for (int i = 0; i < kAsteroidModelRows; ++i) {
        // Integer division keeps four neighbouring rows at one size, and the remainder starts the
        // eight sizes over: rows 0-3 get 75, rows 4-7 get 112.5, rows 28-31 get 337.5 and row 32
        // is back at 75.
        const float size = 75.0f + 37.5f * float(i / 4 % 8);
        def.aClasses[WORLD_ASTEROID].push_back(Entry(AsteroidRowFile(i).c_str(), size, size, size));
    }
    def.aClasses[WORLD_MIST].push_back(Entry("GENERATED", 1, 1, 1, "ring1.bmp"));
    // Planet surfaces 0-8, the cloud layers 9 and 10.
    for (int i = 0; i <= 8; ++i) def.asPlanetTextures[i] = "planetg1.bmp";
    def.asPlanetTextures[9] = def.asPlanetTextures[10] = "atmos01.bmp";
    // The sky: a layer per star type of the sample star field (four kinds of
    // small stars, a nebula and a lightning), the rest without stars.
    StarType types[kStarTypeCount];
    podw::vSampleStarTypes(types);
    // Only the unused types at the end are cut off. A type of zero weight between used ones keeps
    // its layer, so layer numbers stay equal to type numbers.
    int used = kStarTypeCount;
    while (used > 0 && types[used - 1].fWeight == 0.0f) --used;
    for (int t = 0; t < used; ++t) {
        WorldStarfieldRecord layer = World_StarfieldLayerOf(types[t]);
        def.aStarfields.push_back(layer);
    }
    return def;
}

bool GenWorldDefinition(const std::string& dataRoot) {
    const std::string path = WorldFile(dataRoot);
    const WorldDefinition def = SampleWorldDefinition();
    std::string error;
    if (!WorldDef_bWriteFile(path.c_str(), def, error)) {
        std::fprintf(stderr, "world: %s\n", error.c_str());
        return false;
    }
    // A fresh definition, so that a value the file lost cannot be hidden by the one in memory.
    WorldDefinition back;
    if (!WorldDef_bReadFile(path.c_str(), back, error)) {
        std::fprintf(stderr, "world: the written file is refused: %s\n", error.c_str());
        return false;
    }
    // Comparing the texts covers just what the writer puts out: a field it does not write would go
    // unnoticed here.
    if (WorldDef_sWriteText(back) != WorldDef_sWriteText(def)) {
        std::fprintf(stderr, "world: %s does not read back as written\n", path.c_str());
        return false;
    }
    return true;
}

// Problems are appended, never cleared. An unreadable file or model archive ends the check at
// once; after that it goes on past each problem, so one run reports them all.
bool bCheckWorldDefinition(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    WorldDefinition def;
    std::string error;
    if (!WorldDef_bReadFile(WorldFile(dataRoot).c_str(), def, error)) {
        problems.push_back("world.ini: " + error);
        return false;
    }
    ModelReader reader(dataRoot);
    if (!reader.problem.empty()) {
        problems.push_back(reader.problem);
        return false;
    }
    // The list may already hold a caller's entries, so the result depends on growth: three before
    // and three after still means true.
    const size_t before = problems.size();
    // The asteroid rows the asteroids address by number and by name.
    const std::vector<WorldClassEntry>& rows = def.aClasses[WORLD_ASTEROID];
    if (rows.size() != static_cast<size_t>(kAsteroidModelRows))
        problems.push_back("world.ini: " + std::to_string(rows.size()) + " asteroid rows, not " +
                           std::to_string(kAsteroidModelRows));
    // Bounded by both counts, so a table of the wrong length still has its rows compared. Swapping
    // rows 4 and 5 gives two problems, one for each row.
    for (size_t row = 0; row < rows.size() && row < static_cast<size_t>(kAsteroidModelRows); ++row)
        if (qel::stricmp(rows[row].sModel.c_str(), AsteroidRowFile(static_cast<int>(row)).c_str()) != 0)
            problems.push_back("world.ini: asteroid row " + std::to_string(row) + " is " + rows[row].sModel + ", not " +
                               AsteroidRowFile(static_cast<int>(row)));
    // What a new world's default scenery looks up.
    struct Needed {
        int section;
        size_t count;
        const char* what;
    };
    // The counts are minimums, so extra classes pass. Two dust entries fail against three.
    for (const Needed& n : {Needed{WORLD_SUN, 1, "sun"}, Needed{WORLD_PLANET, 2, "planet"}, Needed{WORLD_FOG, 1, "fog"},
                            Needed{WORLD_DUST, 3, "dust"}, Needed{WORLD_MIST, 1, "mist"}})
        if (def.aClasses[n.section].size() < n.count)
            problems.push_back("world.ini: " + std::to_string(def.aClasses[n.section].size()) + " " + n.what +
                               " classes, fewer than the default scenery's " + std::to_string(n.count));
    if (def.aStarfields.empty()) problems.push_back("world.ini: no star-field layer for the star fields");
    // The star object is generated from the layers: the small stars need a
    // first type, and every layer that makes stars its texture.
    if (!def.aStarfields.empty() && def.aStarfields[0].fDistance <= 0.0f)
        problems.push_back("world.ini: the first star-field layer makes no small stars");
    std::set<std::string> textures;
    // Names are upper-cased on both sides, so "star0.bmp" matches "STAR0.BMP".
    for (const podw::SampleTexture& t : podw::SampleGeneratedTextures()) textures.insert(sUpper(t.file));
    for (size_t i = 0; i < def.aStarfields.size(); ++i)
        if (def.aStarfields[i].fDistance > 0.0f && !textures.count(sUpper(def.aStarfields[i].sTexture)))
            problems.push_back("world.ini: star-field layer " + std::to_string(i) + " names the texture " +
                               def.aStarfields[i].sTexture + ", which the sample textures do not hold");
    // A set, so each file is loaded once in the loop below: the two planets and three moons of the
    // sample share a single load of plan1.pod.
    std::set<std::string> models;
    for (const std::vector<WorldClassEntry>& section : def.aClasses)
        for (const WorldClassEntry& e : section)
            if (!e.bGenerated()) models.insert(e.sModel);
    for (const std::string& file : models) {
        std::string why;
        const std::unique_ptr<cssObject> object = reader.pLoad(file, why);
        // The model pointer is borrowed from the object, which must outlive its use. A failed load
        // leaves both null.
        const cssModel* m = object ? object->pGetModel(0) : nullptr;
        if (!m || m->iLevelCount() == 0 || m->iTotalVertices == 0)
            problems.push_back("world.ini: " + file + ": the model is missing from the archive or holds nothing" +
                               (why.empty() ? "" : " (" + why + ")"));
    }
    // The planets' models carry the atmosphere the planet bodies fade in: a
    // translucent "ATMO" part.
    for (const WorldClassEntry& e : def.aClasses[WORLD_PLANET]) {
        // A generated planet names no model file to load.
        if (e.bGenerated()) continue;
        std::string why;
        const std::unique_ptr<cssObject> object = reader.pLoad(e.sModel, why);
        const cssModel* m = object ? object->pGetModel(0) : nullptr;
        // A null model is passed over because the loop above has already reported it.
        if (m && !m->pFindAliasByName(MESHALIAS_TRANSLUSCENT, "ATMO", 0))
            problems.push_back("world.ini: planet " + e.sModel + " has no translucent ATMO part");
    }
    // The dust layers find their ring by its see-through "DUST" part.
    for (const WorldClassEntry& e : def.aClasses[WORLD_DUST]) {
        std::string why;
        const std::unique_ptr<cssObject> object = reader.pLoad(e.sModel, why);
        const cssModel* m = object ? object->pGetModel(0) : nullptr;
        // Tested per entry, so a part missing from a ring shared by three layers is reported three
        // times.
        if (m && !m->pFindAliasByName(MESHALIAS_TRANSLUSCENT, "DUST", 0))
            problems.push_back("world.ini: dust " + e.sModel + " has no translucent DUST part");
    }
    // Classes count every entry, generated ones too, while models count distinct files: the sample
    // gives 84 classes, 76 models and 6 layers.
    if (report)
        std::fprintf(report, "world: %zu classes, %zu models, %zu star-field layers\n",
                     def.aClasses[WORLD_ASTEROID].size() + def.aClasses[WORLD_PLANET].size() +
                         def.aClasses[WORLD_MOON].size() + def.aClasses[WORLD_SUN].size() +
                         def.aClasses[WORLD_MIST].size() + def.aClasses[WORLD_FOG].size() +
                         def.aClasses[WORLD_DUST].size(),
                     models.size(), def.aStarfields.size());
    return problems.size() == before;
}
