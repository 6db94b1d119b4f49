// The lab's bodies drawn with the sample data's models (see labmodels.h).
#include "tools/qel-lab/shot/labmodels.h"

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodymodel.h"
#include "game/foundation/vecmath.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/scene/presets.h"
#include "game/tables/records.h"
#include "platform/fs/fs.h"
#include "tools/qel-lab/shot/labshot.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/roster_check.h"

namespace {

// The first design in table order (a list holds its table in reverse) that
// is of the class (any for -1) and the unit type (any for -1).
const cssUnitType* pDesignOf(const cssNode* list, int unitClass, int unitType) {
    std::vector<const cssNode*> rows;
    for (const cssNode* n = list; n; n = n->pNext) rows.push_back(n);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto* u = static_cast<const cssUnitType*>((*it)->pData);
        if (!u || !u->pFrame || !u->acModelName[0]) continue;
        if ((unitClass < 0 || u->pFrame->iType == unitClass) && (unitType < 0 || u->pFrame->iSpecType == unitType))
            return u;
    }
    return nullptr;
}

// The nodes of a tag ("ENRG") in a body's model.
int iCountTagged(const cssBody& body, const char* tag) {
    int count = 0;
    for (const BodyNode& n : body.model.nodes) count += n.name.rfind(tag, 0) == 0 ? 1 : 0;
    return count;
}

// The middle of the box of a door node ("ENRG", number); false without it.
bool bDoorMiddle(const cssBodyModel& model, int number, D3DVECTOR* middle) {
    const std::string name = NumberedNodeName("ENRG", number);
    for (const BodyNode& n : model.nodes)
        if (n.name == name) {
            *middle = (n.rMin + n.rMax) * 0.5f;
            return true;
        }
    return false;
}

}  // namespace

std::string LabModels_sFileFor(const cssBody& body, const cssGameTables& tables) {
    switch (LabShot_eHullFor(body)) {
        case LabHull::None:
        case LabHull::Figure:
        case LabHull::Gate:
            return {};
        case LabHull::Missile:
            return "msl01.pod";
        case LabHull::Sphere:
            return body.iTransformType == TRANSFORMTYPE_MINE ? "mine1.pod" : "";
        case LabHull::Planet:
            return "plan1.pod";
        case LabHull::Sun:
            return "sun.pod";
        case LabHull::Rock:
            return "ast" + std::to_string(1 + (body.BodyId & 3)) + ".pod";
        default:
            break;
    }
    // The test worlds' carrier: three or four doors along its right side.
    const int doors = iCountTagged(body, "ENRG");
    if (body.pDoor && (doors == 3 || doors == 4)) return "sdckl" + std::to_string(doors) + ".pod";
    const int race = body.iOwner < 0 ? 0 : body.iOwner & 1;
    const int unitClass = body.iGetUnitClass(), unitType = body.iGetUnitType();
    const cssNode* lists[2] = {tables.apUnitTypes[race], tables.apUnitTypes[1 - race]};
    // The type itself, then the carriers' kin (the sample set's carriers are
    // light carriers), then any design of the class.
    std::vector<int> types = {unitType};
    if (unitType == CARRIER || unitType == LIGHT_CARRIER || unitType == LIGHT_CARRIER2)
        types.insert(types.end(), {LIGHT_CARRIER, LIGHT_CARRIER2, CARRIER});
    const cssUnitType* design = nullptr;
    for (const cssNode* list : lists)
        for (int t : types)
            for (int c : {unitClass, -1})
                if (!design && t >= 0) design = pDesignOf(list, c, t);
    for (const cssNode* list : lists)
        if (!design && unitClass >= 0) design = pDesignOf(list, unitClass, -1);
    if (design) return std::string(design->acModelName) + ".pod";
    // A body of no class or type the tables know: the roster's model of its
    // kind (fighter, heavy fighter, destroyer, station).
    const char* byHull[] = {"lfgt01.pod", "elfgt01.pod", "hfgt01.pod", "ehfgt01.pod", "dstr01.pod", "edstr01.pod",
                            "sprt01.pod", "esprt01.pod"};
    const LabHull hull = LabShot_eHullFor(body);
    const int k = hull == LabHull::HeavyFighter ? 1 : hull == LabHull::Destroyer ? 2 : hull == LabHull::Station ? 3 : 0;
    return byHull[k * 2 + race];
}

LabModels::LabModels() {
    BuildSampleTables(m_Tables);
    std::vector<unsigned char> image;
    std::string error;
    if (!bBuildModelArchiveImage(image, error)) {
        m_Problem = "the model archive cannot be built: " + error;
        return;
    }
    // A folder of its own, made afresh (never one that another run left or
    // planted under a name it could guess).
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "qel-lab-models-XXXXXX").string();
    if (ec || !::mkdtemp(folder.data())) {
        m_Problem = "cannot make a scratch folder for the model archive";
        return;
    }
    m_Scratch = folder;
    const std::string archive = (m_Scratch / "models" / "pod.res").string();
    std::filesystem::create_directory(m_Scratch / "models", ec);
    if (ec || !qel::fs::writeFileAtomic(archive, image.data(), image.size())) {
        m_Problem = "cannot write " + archive;
        return;
    }
    // The textures the models name go to the device's table.
    m_Reader = std::make_unique<ModelReader>(m_Scratch.string(), true);
    if (!m_Reader->problem.empty()) m_Problem = m_Reader->problem;
}

LabModels::~LabModels() {
    vTakeBack();
    m_Shared.clear();
    m_Reader.reset();
    vFreeTableSet(m_Tables);
    std::error_code ec;
    if (!m_Scratch.empty()) std::filesystem::remove_all(m_Scratch, ec);
}

std::unique_ptr<cssObject> LabModels::pMake(const std::string& file, float scale) const {
    return std::make_unique<cssObject>(file.c_str(), D3DVECTOR{scale, scale, scale}, Presets_pFind("StatesShip0"));
}

const LabModels::Measure* LabModels::pMeasure(const std::string& file) {
    if (auto it = m_Measures.find(file); it != m_Measures.end()) return it->second.fRadius > 0.0f ? &it->second : nullptr;
    Measure& m = m_Measures[file];
    std::unique_ptr<cssObject> object = pMake(file, 1.0f);
    const cssModel* model = object ? object->pGetModel(0) : nullptr;
    if (!model || model->iLevelCount() == 0 || model->iTotalVertices == 0) {
        std::fprintf(stderr, "qel-lab: the model %s is missing from the archive or holds nothing\n", file.c_str());
        return nullptr;
    }
    m.fRadius = std::max(model->fRadius, 1e-3f);
    if (std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*object))
        for (int i = 1; bDoorMiddle(*nodes, i, &m.rLastDoor); ++i) {
            if (i == 1) m.rFirstDoor = m.rLastDoor;
            m.iDoors = i;
        }
    return &m;
}

bool LabModels::bGive(cssBody* body) {
    if (!m_Problem.empty() || !body || body->pInstance || !body->meshes.empty()) return false;
    const std::string file = LabModels_sFileFor(*body, m_Tables);
    if (file.empty()) return false;
    const Measure* m = pMeasure(file);
    if (!m) return false;
    // A carrier whose doors the model has as many of: scaled and moved so
    // that its first and last doors are the body's.
    D3DVECTOR first, last;
    const bool byDoors = body->pDoor && m->iDoors >= 2 && iCountTagged(*body, "ENRG") == m->iDoors &&
                         bDoorMiddle(body->model, 1, &first) && bDoorMiddle(body->model, m->iDoors, &last) &&
                         Magnitude(m->rLastDoor - m->rFirstDoor) > 1e-3f;
    const float scale = byDoors ? Magnitude(last - first) / Magnitude(m->rLastDoor - m->rFirstDoor)
                                : std::max(body->fRadiusMax, 0.5f) / m->fRadius;
    std::unique_ptr<cssObject>& shared = m_Shared[{file, scale}];
    if (!shared) {
        shared = pMake(file, scale);
        if (!shared) return false;
        if (byDoors)
            for (int i = 0; i < shared->iModels(); ++i) shared->vMoveModel(shared->pGetModel(i), m->rFirstDoor * scale - first);
    }
    if (!shared->pGetModel(0)) return false;
    // A copy of the shared object, as the game gives a unit its design's model.
    body->vSetModelInstance(std::make_unique<cssObject>(shared.get()));
    m_Given.push_back(body->BodyId);
    return true;
}

void LabModels::vTakeBack() {
    for (int id : m_Given)
        if (cssBody* body = cssBody::pFindById(id)) body->vSetModelInstance(nullptr);
    m_Given.clear();
}
