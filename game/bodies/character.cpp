#include "game/bodies/character.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/boardingspots.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/computer.h"
#include "game/bodies/defences.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/shell/config/settings.h"
#include "game/foundation/output.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/dxmath.h"
#include "game/foundation/quaternion.h"
#include "game/foundation/vecmath.h"
#include "game/models/effects.h"
#include "game/models/mesh.h"
#include "game/models/vtx.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/movejournal.h"
#include "platform/fs/fs.h"

namespace {
constexpr int kCharacterVersion = 1;
constexpr int kCharacterReferencesVersion = 1;
// An anchor this close above the ground touches it; a planted anchor that
// moved this far since the last tick slides and lets go.
constexpr float kGroundContact = 0.002f;
constexpr float kPlantSlide = 0.05f;

bool bStartsWith(const char* text, const char* prefix) {
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text with letters lowered: the kind tests ignore letter case.
std::string Lowered(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The root of the data folders: the working folder of the settings.
std::string DataPath(const char* relative) {
    const char* root = g_Settings.working_directory;
    return *root ? qel::fs::join(root, relative) : std::string(relative);
}

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x - b.x, a.y - b.y, a.z - b.z); }
D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x + b.x, a.y + b.y, a.z + b.z); }
float Distance(const D3DVECTOR& a, const D3DVECTOR& b) {
    const D3DVECTOR d = Sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
}  // namespace

// What the parts' transform effects read in their animated mode: the poses
// of the character's parts. Effects hold it weakly; the character lets go of
// it when it goes.
class cssCharacterPoses final : public cssAliasPoseSource {
public:
    explicit cssCharacterPoses(const cssCharacter* owner) : m_pOwner(owner) {}
    void vGetPartPose(int32_t key, cssQuaternion& rotation, D3DVECTOR& position) override {
        if (m_pOwner) m_pOwner->vGetPartPose(key, rotation, position);
    }
    void vForget() { m_pOwner = nullptr; }

private:
    const cssCharacter* m_pOwner;
};

int32_t cssCharacter::iCharacterCounter = 0;

std::vector<cssCharacter*>& cssCharacter::CharacterList() {
    static std::vector<cssCharacter*> list;
    return list;
}

int cssCharacter::iKindOfName(const char* name) {
    const std::string lowered = Lowered(name);
    if (lowered.find("_cmdo") != std::string::npos) return CHARACTER_COMMANDO;
    if (lowered.find("_ecmdo") != std::string::npos) return CHARACTER_ENEMY_COMMANDO;
    return CHARACTER_PLAIN;
}

const char* cssCharacter::pcMachineFile(int kind) {
    switch (kind) {
        case CHARACTER_COMMANDO: return "qeldata\\animations\\cmdo\\statemachine.stm";
        case CHARACTER_ENEMY_COMMANDO: return "qeldata\\animations\\ecmdo\\statemachineecm.stm";
        default: return "";
    }
}

float cssCharacter::fMachineScale(int kind) {
    switch (kind) {
        case CHARACTER_COMMANDO: return 0.01021556f;
        case CHARACTER_ENEMY_COMMANDO: return 0.01121235f;
        default: return 1.0f;
    }
}

int cssCharacter::iSkinSourceIndex(int kind) {
    switch (kind) {
        case CHARACTER_COMMANDO: return 6;
        case CHARACTER_ENEMY_COMMANDO: return 7;
        default: return -1;
    }
}

bool cssCharacter::bKeptOutOfSkin(const char* partName) {
    return bStartsWith(partName, "SILO") || bStartsWith(partName, "BOST") || bStartsWith(partName, "BCAP");
}

const char* cssCharacter::pcPartName(const BodyNode& node) {
    return node.partName.empty() ? node.name.c_str() : node.partName.c_str();
}

void cssCharacter::vGetPartPose(int32_t key, cssQuaternion& rotation, D3DVECTOR& position) const {
    if (key < 0 || static_cast<size_t>(key) >= parts.size()) {
        rotation = cssQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
        position = D3DVECTOR(0, 0, 0);
        return;
    }
    const CharacterPart& p = parts[static_cast<size_t>(key)];
    rotation = p.qPose;
    position = p.rPoseAt;
}

std::string cssCharacter::ImageNameOf(const std::string& meshName) {
    if (!meshName.empty() && meshName[0] == '*') return std::string();
    std::string name = meshName;
    for (char token : {'*', '!', '#'}) {
        const size_t at = name.find(token);
        if (at != std::string::npos) name[at] = '_';
    }
    if (strcasecmp(name.c_str(), "CLAW03_S01") == 0) return "CLAW01_S02";
    if (strcasecmp(name.c_str(), "GUN02_S01") == 0) return "BGUN01_S01";
    return name;
}

cssCharacter::cssCharacter(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssCharacter(model, unitType, owner, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {}

cssCharacter::cssCharacter(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                           const D3DVECTOR& facing)
    : cssBody(model, unitType, owner, 1, position, facing) {
    vSetUp();
    CharacterList().insert(CharacterList().begin(), this);
}

void cssCharacter::vSetUp() {
    iTransformType = TRANSFORMTYPE_CHARACTER;
    iCharacterId = iCharacterCounter++;
    // The owner's allies know the commando from the start.
    if (iOwner >= 0) {
        const int team = Players_Table().iTeam(iOwner);
        for (int p = 0; p < kPlayerNumMax; ++p)
            if (p == iOwner || (team >= 0 && Players_Table().bHasPlayer(p) && Players_Table().iTeam(p) == team))
                aiScanned[p] = 1;
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%d_%d", iOwner, iCharacterId);
    const size_t used = std::strlen(acName);
    std::snprintf(acName + used, sizeof acName - used, "%s", suffix);
    iKind = iKindOfName(acName);
    pControl = std::make_unique<cssCharacterAnimationControl>(SEQ_IDLEHOVER, kStartName,
                                                              &CharacterSequences()[SEQ_IDLEHOVER].motions);
    vSetDisplayed(1);
    // The animated parts: every transform node of the model, in order.
    for (BodyNode* n : cssBodyComponentLookup::ppvGetTypedAliases(&model, nullptr, MESHALIAS_TRANSFORM)) {
        if (!n) continue;
        CharacterPart part;
        part.pNode = n;
        part.rRest = n->rPivot;
        parts.push_back(part);
    }
    // The first mesh's frame animation is off: the skin is not a sheet.
    if (!model.nodes.empty()) model.nodes[0].fx.iUVState = 0;
    // The skin's source meshes: the kind's model of the "Scanner" effect table.
    if (const int source = iSkinSourceIndex(iKind); source >= 0)
        pSkinSource = Body_Effects().pGetModel(BodyEffects::MODEL_SCANNER, source);
    pcMangledName = GlobalNameManager.pAddName("");
    pcRefNode = GlobalNameManager.pAddName("");
    m_pPoses = std::make_shared<cssCharacterPoses>(this);
    vSetUpMachines();
    // The parts carry no bodies of their own (they are not turrets): they
    // follow the animation through their transform effects.
    for (CharacterPart& p : parts) p.pNode->bHasBody = 0;
    vBindParts();
}

void cssCharacter::vBindParts() {
    for (size_t i = 0; i < parts.size(); ++i) {
        auto* effect = dynamic_cast<cssMeshAliasTransform*>(parts[i].pNode->pEffect);
        if (!effect) continue;
        if (effect->iMode == ALIASMODE_TRANSFORM_ANIM && !effect->pPoseSource.owner_before(m_pPoses) &&
            !m_pPoses.owner_before(effect->pPoseSource))
            continue;
        effect->vSetPose(m_pPoses, static_cast<int32_t>(i));
    }
}

void cssCharacter::vSetUpMachines() {
    // The image names: the root's first, then each part's.
    m_Names.vAppend(const_cast<char*>(GlobalNameManager.pAddName("")));
    for (CharacterPart& p : parts) {
        const std::string image = ImageNameOf(p.pNode->partName.empty() ? p.pNode->name : p.pNode->partName);
        p.pcImageName = GlobalNameManager.pAddName(image.c_str());
        m_Names.vAppend(const_cast<char*>(p.pcImageName));
    }
    if (iKind == CHARACTER_PLAIN) return;
    m_sMachinePath = DataPath(pcMachineFile(iKind));
    std::string error;
    std::unique_ptr<MotionControlStateMachineSet> set(
        LoadMotionControlStateMachineSet(m_sMachinePath.c_str(), &m_Names, fMachineScale(iKind), &error));
    // A character whose machines or feet are missing is not animated: it
    // stays where it is, and the game runs on.
    if (!set) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Character %s: %s", acName, error.c_str());
        return;
    }
    if (!bFindFeet()) return;
    pMachines = std::move(set);
    pController = std::make_unique<CharacterMotionController>();
    pController->vSetStateMachines(pMachines.get());
    vUpdate(1.0f, nullptr);
}

bool cssCharacter::bFindFeet() {
    iLeftFoot = iRightFoot = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
        const char* name = parts[i].pNode->partName.empty() ? parts[i].pNode->name.c_str()
                                                            : parts[i].pNode->partName.c_str();
        if (iLeftFoot < 0 && bStartsWith(name, "Foot01")) iLeftFoot = static_cast<int>(i);
        if (iRightFoot < 0 && bStartsWith(name, "foot02")) iRightFoot = static_cast<int>(i);
    }
    if (iLeftFoot < 0 || iRightFoot < 0) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Character %s: %s", acName,
                       iLeftFoot < 0 ? "Could not find left foot" : "Could not find right foot");
        return false;
    }
    // Heel and toe: the middle of x, the lowest y, the back and front z of
    // the foot's box about its centre.
    const auto foot = [](const BodyNode* n, D3DVECTOR& heel, D3DVECTOR& toe) {
        const D3DVECTOR c((n->rMin.x + n->rMax.x) * 0.5f, (n->rMin.y + n->rMax.y) * 0.5f,
                          (n->rMin.z + n->rMax.z) * 0.5f);
        heel = D3DVECTOR(0.0f, n->rMin.y - c.y, n->rMin.z - c.z);
        toe = D3DVECTOR(0.0f, n->rMin.y - c.y, n->rMax.z - c.z);
    };
    foot(parts[static_cast<size_t>(iLeftFoot)].pNode, anchors[0], anchors[1]);
    foot(parts[static_cast<size_t>(iRightFoot)].pNode, anchors[2], anchors[3]);
    const BodyNode* left = parts[static_cast<size_t>(iLeftFoot)].pNode;
    fFootOffset = (left->rMin.y + left->rMax.y) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        lastAnchorsValid[i] = 0;
        lastAnchors[i] = D3DVECTOR(0, 0, 0);
    }
    return true;
}

cssCharacter::~cssCharacter() {
    if (m_pPoses) m_pPoses->vForget();
    m_pPoses.reset();
    Players_Units().vRemoveBody(iOwner, this, 0);
    if (pImage) pImage->vRelease();
    pImage = nullptr;
    // Taken out while it held a ship: its owner keeps that ship.
    if (cssBodyTransform* held = prParent.get(); held && !held->bDestroyed) {
        Players_Units().vCaptureBody(iOwner, held);
        Body_Effects().vShowBoardingMarker(held, false);
    }
    pMachines.reset();
    pController.reset();
    pControl.reset();
    prParent.vSet(nullptr);
    for (int i = 0; i < m_Names.n; ++i) GlobalNameManager.vReleaseName(static_cast<const char*>(m_Names.items[i]));
    if (pcMangledName) GlobalNameManager.vReleaseName(pcMangledName);
    if (pcRefNode) GlobalNameManager.vReleaseName(pcRefNode);
    auto& list = CharacterList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Character removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Character destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssCharacter::vOnDestroy() {
    // It leaves its player's lists while they can still find it: by the
    // time it is deleted their handles on it read null.
    Players_Units().vRemoveBody(iOwner, this, 0);
    cssBody::vOnDestroy();
    prParent.vSet(nullptr);
}

namespace {
// Any queued order holds a follow command.
bool bQueuedFollow(const cssTransformAI& body) {
    for (const cssMission& m : body.Missions())
        for (const cssOrder& o : m.orders)
            for (const cssCommand& c : o.commands)
                if (c.iType == COMMAND_FOLLOW) return true;
    return false;
}

// The push a commando gets off a shield, and the stun that follows it.
constexpr float kShieldPush = 30.0f * 5.0f;
}  // namespace

bool cssCharacter::bPreUpdMission(cssMission* m) {
    cssBodyTransform* target = nullptr;
    const int type = iGetUnitType();
    if (Boarding_eState(this, m, &target) != BOARDING_ENDED || type < COMMANDO || type > COMMANDO5)
        return cssBody::bPreUpdMission(m);
    const bool alive = target && !target->bDestroyed;
    if (alive && target->iTeamId == iTeamId && !bQueuedFollow(*this)) {
        if (pControl) pControl->bSetSequence(SEQ_ENTERING);
        // The ship becomes its vehicle; the old vehicle lets go of its passenger.
        cssBodyTransform* old = prParent.get();
        if (auto* pod = dynamic_cast<cssShip*>(old); pod && pod->prSpecialRef.get() == this) pod->prSpecialRef.vSet(nullptr);
        prParent.vSet(target);
    }
    if (!alive) {
        if (pControl) pControl->bSetSequence(SEQ_TAKEOFF);
        iAddMission(new cssMission(MISSION_RETIRE, prParent.get(), cssTargetArg(), cssTargetArg(), this));
        if (pWeapon) pWeapon->iStopAllBeams();
        return false;
    }
    const stcProximity* contact = pFindContactByBody(target);
    if (!contact || !contact->pContact) return false;
    // The shield flashes where the commando meets it, and throws it back.
    D3DVECTOR offset = TranslationVector + rTranslationSpeed * contact->pContact->fTime - target->TranslationVector;
    const cssBodyDefence* defence = target->pDefence.get();
    const cssDefenseStats* shield = defence ? defence->pFirstStats() : nullptr;
    if (shield && ShieldServer)
        if (const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_SHIELD, shield->iShieldType))
            cssBodyServer::pSpawn(model, nullptr, target->iOwner, target, offset.x, offset.y, offset.z, this, this);
    const float length = Magnitude(offset);
    D3DVECTOR push = length > 1e-8f ? offset / length : offset;
    push = push * kShieldPush;
    if (fMass != 0.0f) push = push / fMass;
    rTranslationAccel = push * fTrnInc * fTranslationAccelMax;
    if (pComputer) bSetDisabled(1, 1);
    if (pControl) pControl->bSetSequence(SEQ_IMPACT);
    return false;
}

void cssCharacter::vUpd(float dt) {
    if (!bDestroyed) cssTransformAI::vUpd(dt);
}

void cssCharacter::vUpdate(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    if (cssBodyTransform* p = prParent.get(); p && p->bDestroyed) prParent.vSet(nullptr);
    if (pMachines && pController && pControl) {
        const int s = pController->status.iStateId;
        MovementRequest request{pControl->iUpdate(s, this)};
        // An action may have ended the character.
        if (bDestroyed) return;
        const int answer = pController->iRequestMovement(&request);
        const char* format = answer < 0   ? "Transition doesn't exist %s - %s"
                             : answer > 0 ? "Transition initiated %s - %s"
                                          : "Transition not well timed %s - %s";
        StuffOut(format, pcMovementTypeName(s), pcMovementTypeName(request.iTargetState));
        pMachines->vUpdate(dt / 20.0f);
        if (pImage) pImage->vRelease();
        pImage = pMachines->pGetAnimation();
        // Root motion: the reference node's step of this frame, turned by the body.
        deltaAnim = D3DVECTOR(0, 0, 0);
        cssQuaternion q;
        D3DVECTOR step(0, 0, 0);
        if (pImage && pImage->bGetPartTransform(pcRefNode, &q, &step, 0.0f, 0, 0.0f)) {
            vRotateVector(RotationMatrix, deltaAnim, step);
            vSetPosition(*this, Add(TranslationVector, deltaAnim));
            rPositionOld = Add(rPositionOld, deltaAnim);
            vUpdTranslationMatrix();
        }
    }
    cssBody::vUpd(dt, frame);
    vUpdMatrix();
}

void cssCharacter::vPoseParts() {
    for (CharacterPart& p : parts) {
        cssQuaternion q(1.0f, 0.0f, 0.0f, 0.0f);
        D3DVECTOR t(0, 0, 0);
        if (!pImage->bGetPartTransform(p.pcImageName, &q, &t, 0.0f, 0, 0.0f)) {
            q = cssQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
            t = D3DVECTOR(0, 0, 0);
        }
        p.qPose = q;
        p.rPoseAt = t;
        q.pToMatrix(&p.mPose);
        p.rPlace = Add(t, p.rRest);
        p.mPose._41 = p.rPlace.x, p.mPose._42 = p.rPlace.y, p.mPose._43 = p.rPlace.z;
        // The part's node body stands at the pose (now and at the last step).
        if (cssTransformAI* node = p.pNode->pMesh ? p.pNode->pMesh->pGetBody() : nullptr) {
            q.pToMatrix(&node->RotationMatrix);
            node->TranslationVector = p.rPlace;
            node->rPositionOld = p.rPlace;
            node->vUpdTranslationMatrix();
            node->vPrepareWorldMatrix();
        }
    }
    for (CharacterPart& p : parts) {
        const char* name = p.pNode->name.c_str();
        if (!bStartsWith(name, "BODY") && !bStartsWith(name, "GUN")) {
            p.mWorld = D3DMatrixIdentity();
            continue;
        }
        // The part's frame in the world: its pose, under its parent mesh's
        // part when it has one, then the character's.
        D3DMATRIX local = p.mPose;
        const int parent = p.pNode->iParent;
        for (const CharacterPart& q : parts)
            if (parent >= 0 && model.iIndexOf(q.pNode) == parent) {
                DXMath_pMatrixMultiply(&local, &p.mPose, &q.mPose);
                break;
            }
        DXMath_pMatrixMultiply(&p.mWorld, &local, &WorldMatrix);
    }
}

namespace {
// The source mesh of the skin source with the part's name (case ignored).
const cssMesh* pSkinSourceMesh(const cssBodyModel& source, const char* partName) {
    for (const BodyNode& n : source.nodes)
        if (n.pMesh && strcasecmp(cssCharacter::pcPartName(n), partName) == 0) return n.pMesh;
    return nullptr;
}

// A source mesh's vertices in the skin's form: positions and normals.
void vReadSourceMesh(const cssMesh& mesh, std::vector<PodVertex>& out) {
    out.clear();
    if (mesh.pVTX) {
        out.assign(mesh.pVTX->vertices.begin(), mesh.pVTX->vertices.end());
        return;
    }
    for (const D3DLVERTEX& v : mesh.vertices) {
        PodVertex p;
        p.x = v.x, p.y = v.y, p.z = v.z;
        p.ny = 1.0f;
        p.tu = v.tu, p.tv = v.tv;
        out.push_back(p);
    }
}

void vReadIndices(const cssMesh& mesh, std::vector<uint16_t>& out) {
    if (mesh.pVTX)
        out.assign(mesh.pVTX->indices.begin(), mesh.pVTX->indices.end());
    else
        out.assign(mesh.indices.begin(), mesh.indices.end());
}
}  // namespace

void cssCharacter::vBuildSkin() {
    for (CharacterPart& p : parts) p.bInSkin = 0;
    // Asked again every frame: the effect tables may have been loaded anew.
    const int index = iSkinSourceIndex(iKind);
    pSkinSource = index >= 0 ? Body_Effects().pGetModel(BodyEffects::MODEL_SCANNER, index) : nullptr;
    if (!pSkinSource || model.nodes.empty() || !model.nodes[0].pMesh) return;
    cssMesh* skin = model.nodes[0].pMesh;
    std::vector<PodVertex> vertices, sourceVertices;
    std::vector<uint16_t> indices, from;
    for (CharacterPart& p : parts) {
        const char* name = pcPartName(*p.pNode);
        if (bKeptOutOfSkin(name) || p.pNode->pMesh == skin) continue;
        const cssMesh* source = pSkinSourceMesh(*pSkinSource, name);
        if (!source) continue;
        vReadSourceMesh(*source, sourceVertices);
        vReadIndices(*source, from);
        // The skin's indices are 16 bits: a source mesh that would run past them
        // stays out (its own mesh is still drawn).
        if (vertices.size() + sourceVertices.size() > 0xFFFFu) continue;
        bool fits = true;
        for (uint16_t i : from) fits = fits && i < sourceVertices.size();
        if (!fits) continue;
        const auto base = static_cast<uint16_t>(vertices.size());
        for (PodVertex v : sourceVertices) {
            D3DVECTOR at, normal;
            ::vTransformPoint(p.mPose, p.rPlace, at, D3DVECTOR(v.x, v.y, v.z));
            vRotateVector(p.mPose, normal, D3DVECTOR(v.nx, v.ny, v.nz));
            v.x = at.x, v.y = at.y, v.z = at.z;
            v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
            vertices.push_back(v);
        }
        for (uint16_t i : from) indices.push_back(static_cast<uint16_t>(base + i));
        // The part is drawn in the skin, not on its own.
        p.bInSkin = 1;
        p.pNode->uDrawFlags &= ~1u;
        if (p.pNode->pMesh) p.pNode->pMesh->bDrawEnabled = 0;
    }
    if (skin->pVTX) {
        // The skin is this character's own: a buffer shared with the model
        // it was copied from is replaced, never written.
        if (!skin->bOwnsVTX || skin->pVTX.use_count() > 1) {
            auto own = std::make_shared<cssVTX>();
            own->iPrimitiveType = skin->pVTX->iPrimitiveType;
            own->uVertexFormat = skin->pVTX->uVertexFormat;
            skin->pVTX = own;
            skin->bOwnsVTX = 1;
        }
        skin->pVTX->vertices = std::move(vertices);
        skin->pVTX->indices = std::move(indices);
        skin->pVTX->vComputeBounds();
    } else {
        skin->vertices.clear();
        for (const PodVertex& v : vertices) {
            D3DLVERTEX l;
            l.x = v.x, l.y = v.y, l.z = v.z;
            l.color = 0xFFFFFFFFu;
            l.tu = v.tu, l.tv = v.tv;
            skin->vertices.push_back(l);
        }
        skin->indices.assign(indices.begin(), indices.end());
    }
}

D3DVECTOR cssCharacter::rAnchorWorld(int anchor) const {
    const CharacterPart& foot = parts[static_cast<size_t>(anchor < 2 ? iLeftFoot : iRightFoot)];
    D3DVECTOR inBody;
    ::vTransformPoint(foot.mPose, foot.rPlace, inBody, anchors[anchor]);
    D3DVECTOR turned;
    vRotateVector(RotationMatrix, turned, inBody);
    return turned;
}

int cssCharacter::iPlantedAnchor(const float (&h)[4], const float (&moved)[4], const int8_t (&touches)[4],
                                 const int8_t (&touchedBefore)[4], bool inTransition) {
    // The two planted anchors that moved least, and less than a slide.
    int best = -1, second = -1;
    for (int i = 0; i < 4; ++i) {
        if (!touches[i] || !touchedBefore[i] || !(moved[i] < kPlantSlide)) continue;
        if (best < 0 || moved[i] < moved[best]) {
            second = best;
            best = i;
        } else if (second < 0 || moved[i] < moved[second]) {
            second = i;
        }
    }
    // In a transition with both feet down, the foot lower on the ground wins
    // (then the one that moved less).
    if (best >= 0 && second >= 0 && (best < 2) != (second < 2) && inTransition) {
        const auto height = [&h](int i) { return h[i] > kGroundContact || h[i] < 0.0f ? kGroundContact : h[i]; };
        const float leftSum = height(0) + height(1), rightSum = height(2) + height(3);
        bool left;
        if (leftSum != rightSum)
            left = leftSum < rightSum;
        else
            left = moved[0] + moved[1] <= moved[2] + moved[3];
        if ((best < 2) != left) std::swap(best, second);
    }
    return best;
}

D3DVECTOR cssCharacter::rFootPlanting() {
    // Each anchor relative to the body's place before its animation step,
    // lowered by the left heel's height and the foot mesh's own offset.
    const D3DVECTOR base = Sub(TranslationVector, deltaAnim);
    D3DVECTOR now[4];
    float h[4];
    int8_t touches[4];
    for (int i = 0; i < 4; ++i) {
        now[i] = Add(rAnchorWorld(i), Sub(TranslationVector, base));
        h[i] = now[i].y - anchors[0].y - fFootOffset;
        if (h[i] < 0.0f) h[i] = 0.0f;
        touches[i] = h[i] >= 0.0f && h[i] < kGroundContact ? 1 : 0;
    }
    float moved[4];
    for (int i = 0; i < 4; ++i) moved[i] = Distance(now[i], lastAnchors[i]);
    const int best = iPlantedAnchor(h, moved, touches, lastAnchorsValid, pMachines && pMachines->bInTransition());
    D3DVECTOR correction(0, 0, 0);
    if (best >= 0) {
        correction.x = lastAnchors[best].x - now[best].x;
        correction.z = lastAnchors[best].z - now[best].z;
    }
    // Kept in the frame of the next step's starting place (where the body
    // stands after this correction): an anchor that stays put in the world
    // reads as unmoved there.
    for (int i = 0; i < 4; ++i) {
        lastAnchors[i] = Sub(now[i], deltaAnim);
        lastAnchorsValid[i] = touches[i];
    }
    return correction;
}

void cssCharacter::vUpdAliases(float dt) {
    if (bDestroyed || !pImage) return;
    // The alias pass runs in the world's tick: the poses and the planted
    // foot move the body the same on every peer, however often it is drawn.
    vBindParts();
    vPoseParts();
    vBuildSkin();
    cssBody::vUpdAliases(dt);
    if (iLeftFoot >= 0 && iRightFoot >= 0) {
        const D3DVECTOR c = rFootPlanting();
        if (c.x != 0.0f || c.z != 0.0f) vMoveByCorrection(c);
    }
    // The frame's image was taken for this pass and must still be held.
    if (!pImage) OutputFatalError("game/bodies", __LINE__, "cssCharacter::vUpdAliases: Image not released");
    pImage->vRelease();
    pImage = nullptr;
}

void cssCharacter::vMoveByCorrection(const D3DVECTOR& c) {
    vSetPosition(*this, D3DVECTOR(TranslationVector.x + c.x, TranslationVector.y, TranslationVector.z + c.z));
    WorldMatrix._41 += c.x;
    WorldMatrix._43 += c.z;
    // The parts' nodes were placed in the world with the body before it
    // moved: they move with it. Their places in the body's frame stay.
    for (CharacterPart& p : parts) {
        if (cssTransformAI* node = p.pNode->pMesh ? p.pNode->pMesh->pGetBody() : nullptr) {
            node->WorldMatrix._41 += c.x;
            node->WorldMatrix._43 += c.z;
        }
        // The parts that keep a world matrix ("BODY", "GUN") go along; the
        // others keep their unit matrix.
        const char* name = p.pNode->name.c_str();
        if (bStartsWith(name, "BODY") || bStartsWith(name, "GUN")) {
            p.mWorld._41 += c.x;
            p.mWorld._43 += c.z;
        }
    }
}

// --- The animation control's host ---------------------------------------------------------

bool cssCharacter::bStateEndsWithin(int movementType, float time) {
    return pController && pController->bStateEndsWithin(movementType, time);
}

namespace {
// The ship the character's current boarding mission steals: its first steal
// command's target.
cssBodyTransform* pBoardTarget(cssBodyTransform* character) {
    cssMission* m = character->prFindCurrentMission(MISSION_BOARD);
    if (!m) return nullptr;
    if (cssCommand* c = m->prFindCommand(COMMAND_STEAL)) return dynamic_cast<cssBodyTransform*>(pCommandTarget(*c));
    return nullptr;
}
}  // namespace

void cssCharacter::vRunAction(int action) {
    cssBodyTransform* target = prParent.get();
    switch (action) {
        case CHARACTER_ACTION_FIRE:
            if (pWeapon) pWeapon->iFireAll(this, nullptr, 0);
            break;
        case CHARACTER_ACTION_CUT:
            if (cssBodyTransform* boarded = pBoardTarget(this)) Body_Effects().vShowBoardingMarker(boarded, true);
            if (pWeapon) pWeapon->iFireAll(this, nullptr, 1);
            break;
        case CHARACTER_ACTION_CAPTURE:
        case CHARACTER_ACTION_CAPTURE_RETIRE: {
            if (action == CHARACTER_ACTION_CAPTURE_RETIRE && pWeapon) pWeapon->iStopAllBeams();
            // The ship is taken once: the character lets go of it first, so
            // that its removal does not capture it again.
            BodyRef<cssBodyTransform> taken(target);
            prParent.vSet(nullptr);
            if (target && !target->bDestroyed) {
                Players_Units().vCaptureBody(iOwner, target);
                if (action == CHARACTER_ACTION_CAPTURE) Body_Effects().vShowBoardingMarker(target, false);
                Body_Effects().vReleaseParticleSystems(target);
            }
            bDestroy(false);
            if (action == CHARACTER_ACTION_CAPTURE_RETIRE && target)
                prGiveMission(MISSION_RETIRE, cssTargetArg(target), cssTargetArg(this));
            break;
        }
        case CHARACTER_ACTION_STOP_CUTTING:
            if (cssBodyTransform* boarded = pBoardTarget(this)) Body_Effects().vShowBoardingMarker(boarded, false);
            if (pWeapon) pWeapon->iStopAllBeams();
            break;
        case CHARACTER_ACTION_DISABLE:
            if (pComputer) pComputer->bIsDisabled = 1;
            break;
        default:
            break;
    }
}

// --- Records --------------------------------------------------------------------------------

namespace {
template <int I>
int32_t iValidOf(const cssCharacter& c) {
    return c.lastAnchorsValid[I];
}
template <int I>
void vSetValid(cssCharacter& c, const int32_t& v) {
    c.lastAnchorsValid[I] = v != 0 ? 1 : 0;
}
template <int I>
std::vector<qel::RecordField<cssCharacter>> AnchorRow() {
    using C = cssCharacter;
    return {qel::element<&C::anchors, I>("anchors ", qel::kRecordEndsLine),
            qel::value<C, int32_t>("lastAnchorsValid ", &iValidOf<I>, &vSetValid<I>, qel::kRecordEndsLine),
            qel::element<&C::lastAnchors, I>("lastAnchors ", qel::kRecordEndsLine)};
}
// The shared names are always the empty name: written and read back as such.
std::string EmptyName(const cssCharacter&) { return std::string(); }
}  // namespace

void cssCharacter::vDumpMachines(const cssCharacter& c, cssStream& s) {
    if (c.pMachines) {
        c.pMachines->vSave(s);
    } else {
        MotionControlStateMachineSet none;
        none.vSave(s);
    }
    // The motion controller's record is empty.
    vEmptyHandler(s);
}

bool cssCharacter::bReadMachines(const cssCharacter& c, cssStream& s, int, MachinesRead& out) {
    // Read into a set of its own, freshly loaded from the same file, so the
    // character changes only when its whole record was read.
    if (c.pMachines) {
        std::string error;
        out.set.reset(
            LoadMotionControlStateMachineSet(c.m_sMachinePath.c_str(), &c.m_Names, fMachineScale(c.iKind), &error));
        if (!out.set) {
            s.vFail("the character's state machines cannot be loaded again: %s", error.c_str());
            return false;
        }
        if (!out.set->bLoad(s)) {
            if (!s.bFailed()) s.vFail("the character's state machines do not match the saved ones");
            return false;
        }
    } else {
        MotionControlStateMachineSet none;
        if (!none.bLoad(s)) {
            if (!s.bFailed()) s.vFail("a character without state machines has saved some");
            return false;
        }
    }
    return !s.bFailed();
}

void cssCharacter::vTakeMachines(cssCharacter& c, MachinesRead& read) {
    if (!read.set) return;
    if (c.pImage) c.pImage->vRelease();
    c.pImage = nullptr;
    c.pMachines = std::move(read.set);
    c.pController->vSetStateMachines(c.pMachines.get());
}

void cssCharacter::vDumpControl(const cssCharacter& c, cssStream& s) { c.pControl->vDump(s); }

bool cssCharacter::bReadControl(const cssCharacter& c, cssStream& s, int, qel::RecordRead& out) {
    return c.pControl->bRead(s, out);
}

void cssCharacter::vTakeControl(cssCharacter& c, qel::RecordRead& read) { c.pControl->vTake(read); }

const qel::RecordDescription<cssCharacter>& cssCharacter::Record() {
    using C = cssCharacter;
    static const qel::RecordDescription<C> record = [] {
        std::vector<qel::RecordField<C>> f = {
            qel::field<&C::iCharacterId>("iCharacterId: ", qel::kRecordEndsLine),
            qel::value<C, std::string>("pcMangledName: ", &EmptyName, nullptr),
            qel::text<C>(" "),
            qel::value<C, std::string>("pcRefNode: ", &EmptyName, nullptr),
            qel::text<C>(" "),
            qel::field<&C::rRefNodeOffset>("rRefNodeOffset: ", qel::kRecordEndsLine),
        };
        for (auto row : {AnchorRow<0>(), AnchorRow<1>(), AnchorRow<2>(), AnchorRow<3>()})
            f.insert(f.end(), row.begin(), row.end());
        f.push_back(qel::field<&C::deltaAnim>("deltaAnim ", qel::kRecordEndsLine));
        f.push_back(qel::held<C, MachinesRead>(&vDumpMachines, &bReadMachines, &vTakeMachines));
        f.push_back(qel::held<C, qel::RecordRead>(&vDumpControl, &bReadControl, &vTakeControl));
        return qel::RecordDescription<C>(kCharacterVersion, heldBaseRecord<C, cssBody>(), std::move(f));
    }();
    return record;
}

void cssCharacter::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssCharacter::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        if (!s.bFailed()) s.vSetFailed();
        return;
    }
    // A character made after the load never takes a loaded one's number.
    if (iCharacterCounter <= iCharacterId) iCharacterCounter = iCharacterId + 1;
    if (pController) {
        pController->vSyncStatus(s);
    }
}

void cssCharacter::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kCharacterReferencesVersion) << "\n";
    cssBody::vSaveReferences(s);
    s << " prParent: " << BodyReference(prParent.get()) << "\n";
    s.vSaveEnd();
}

void cssCharacter::vLoadReferences(cssStream& s) {
    int32_t version = 0;
    s >> version;  // any version is read on
    if (s.bFailed()) return;
    ReferencesRead body;
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    cssObjectRef parent;
    s >> parent;
    if (s.bFailed()) return;
    cssBody::vTakeReferencesRecord(body);
    // Destroyed bodies count: a character may hold a ship that is going.
    prParent.vSet(pFindBodyByReference(parent));
    s.vLoadEnd();
}

void cssCharacter::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iCharacterId);
    h.vInt(iMovementState());
    h.vInt(pControl->iActionSequenceIndex);
    h.vInt(pControl->iCurrentMotion);
    h.vInt(pControl->iCounter);
    h.vInt(pControl->iRequestSequenceIndex);
    for (int i = 0; i < 4; ++i) {
        h.vInt(lastAnchorsValid[i]);
        h.vVector(lastAnchors[i]);
    }
    h.vVector(deltaAnim);
    h.vBody(prParent.get());
}
