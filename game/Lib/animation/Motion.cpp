/*
 * Loads motion blocks from keyword text, writes them back, and computes the pose a motion gives
 * for one state slot. LoadMotion picks the class from the first keyword, and that class reads its
 * nested motions, animation files and equipment adjustments in a fixed order. At run time pApply
 * works down the same tree: a basic motion hands out its file animation, while the others blend
 * their references into temporary images through BlendAnimations. Each pApply result carries one
 * hold that its receiver releases. The definition and owner pointers must be set before a block is
 * loaded, since the file loader takes its data folder and translation scale from them.
 */
#include "game/Lib/animation/Motion.h"

#include "game/Lib/animation/MotionControlStateMachine.h"
#include "game/Lib/animation/dir.h"
#include "game/foundation/output.h"
#include "platform/math/detm.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Angles of the motion files are in degrees.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
}  // namespace

namespace {

bool Expect(TokenReader* r, const char* keyword) { return bRequireKeyword(r, keyword, "Bad keyword"); }

// Angles are optional at the end of the file (the value then stays 0).
bool ReadAngle(TokenReader* r, const char* keyword, float& radians) {
    if (!Expect(r, keyword)) return false;
    char word[kTokenBytes];
    // The look-ahead leaves the word unread, so bReadNumber below still gets it. At the end of the
    // text the angle keeps its earlier value and the read counts as a success.
    if (!pNextToken(r, word, 0)) return true;
    float degrees;
    if (!bReadNumber(r, degrees, "Bad value")) return false;
    radians = degrees * kDegreesToRadians;
    return true;
}

}  // namespace

// --- Contexts and temporary images ------------------------------------------------

float MotionContext::fGetTime() const { return pSlot->fTime; }
// Time belongs to the slot but the step belongs to the whole machine set, so two slots blended
// together may differ in time while sharing one step. The slot must already be linked to its
// machine and set.
float MotionContext::fGetStep() const { return pSlot->pMachine->pSet->fTimeStep; }
Image* MotionContext::pTakeTemporaryImage() const { return pSlot->pMachine->pSet->pTakeTemporaryImage(); }

// The count is taken as the current length, not as spare room: after PointerArray(3), vAppend
// writes to index 3. A count of 0 allocates nothing.
PointerArray::PointerArray(int count) : n(count) {
    if (n) items = static_cast<void**>(ReallocArray(0, nullptr, static_cast<size_t>(n), sizeof(void*)));
}

// Only the array is freed; the things its entries point to are left alone.
PointerArray::~PointerArray() { std::free(items); }

void PointerArray::vAppend(void* p) {
    // The block grows by one slot per call and may move, so a pointer into items must not be kept
    // across an append.
    items = static_cast<void**>(ReallocArray(static_cast<size_t>(n), items, static_cast<size_t>(n) + 1, sizeof(void*)));
    if (!items) OutputFatalError("Motion", __LINE__, "out of memory");
    items[n++] = p;
}

Image* pCreateImage(const PointerArray* names) {
    auto* frames = new AnimatedFrames;
    frames->iFrameCount = 20;
    const cssQuaternion identity = QuaternionIdentity;
    const D3DVECTOR zero(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < names->n; ++i) {
        AnimationKeys* track = new AnimationKeys(20);
        track->pName = GlobalNameManager.pAddName(static_cast<const char*>(names->items[i]));
        // The add calls return the track to go on with, so the pointer is taken over each time and
        // only the final one is handed to the frames.
        track = track->pAddRotationKey(0.0f, &identity);
        track = track->pAddTranslationKey(0.0f, &zero);
        // The counts go back to 0 after a key of each kind was added. That marks the part as off,
        // and BlendAnimations later raises the counts to 1 and fills key 0 in place.
        track->vSetRotationKeyCount(0);
        track->vSetTranslationKeyCount(0);
        frames->vAddTrack(track);
    }
    auto* image = new Image;
    image->pFrames = frames;
    return image;
}

// --- Animations ---------------------------------------------------------------------

MC_Animation::~MC_Animation() {
    delete[] pcFileName;
    ReleaseRef(pFrames);
}

int MC_Animation::bGetPartTransform(const char* part, cssQuaternion* rotation, D3DVECTOR* translation, float t,
                                    int bRoot, float step) {
    // The part is looked up by the interned name, so callers pass a name that came from the name
    // manager, as the tracks of an image do.
    AnimationKeys* track = pFrames ? pFrames->pFindTrack(part) : nullptr;
    if (!track) return 0;
    EvaluateAnimationKeys(track, t, rotation, translation, bRoot);
    // An equipment adjustment gives its root translation as stored; for other animations the root
    // goes on to be turned into a displacement.
    if (bIsEquipmentAdjustment() || !bRoot) return 1;
    const float prev = t - step;
    cssQuaternion unused;
    if (prev >= 0.0f) {
        D3DVECTOR before;
        EvaluateAnimationKeys(track, prev, &unused, &before, 1);
        *translation -= before;
    } else {
        // The step began before the start of the loop, so the movement is pieced together across
        // the seam. With 20 frames, t = 0.5 and step = 2, prev is -1.5: P is read at 18.5 and E at
        // 19, and the result is the translation at 0.5 plus (E - P) plus the loop translation.
        const float F = static_cast<float>(pFrames->iFrameCount);
        D3DVECTOR P, E, L;
        EvaluateAnimationKeys(track, prev + F, &unused, &P, 1);
        EvaluateAnimationKeys(track, F - 1.0f, &unused, &E, 1);
        track->rGetLoopTranslation(&L);
        *translation += (E - P) + L;
    }
    return 1;
}

int MC_Animation::bLoadAnimationFile(const char* path, std::string* error) {
    std::string name(path);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Anything after the extension is cut off, so "walk.ani.bak" becomes "WALK.ANI", and "walk"
    // gets the extension added. The search relies on the upper-casing above.
    size_t at = name.find(".ANI");
    if (at != std::string::npos)
        name.resize(at + 4);
    else
        name += ".ANI";
    // The earlier frames are let go before the new file is read, so after a failed load pFrames
    // holds the new object and not the old animation.
    ReleaseRef(pFrames);
    pFrames = new AnimatedFrames;
    const MotionControlStateMachineDefinition* def = pOwner ? pOwner->pDefinition : nullptr;
    std::string resolved = name;
    // The folder check applies only when the owner has a definition with a data folder; otherwise
    // the upper-cased name is opened as it is.
    if (def && !def->sDataFolder.empty() && !bResolveInsideFolder(def->sDataFolder, name, resolved)) {
        if (error) *error = name + ": names a file outside the data folder " + def->sDataFolder;
        return 0;
    }
    if (!pFrames->bLoad(resolved.c_str(), error)) return 0;
    if (def) pFrames->vScaleTranslations(def->fTranslationScale);
    return 1;
}

int MC_Animation::bLoad(TokenReader* r) {
    if (!Expect(r, "ANIMATION_DEFINITION") || !Expect(r, "ANIMATION_FILENAME")) return 0;
    char word[kTokenBytes];
    if (!pNextToken(r, word, 1)) return TokenFail(r, "Bad string");
    delete[] pcFileName;
    // The name is kept as written in the text, without the folder added below, so bSave writes
    // back the same relative name.
    pcFileName = NewTextCopy(word);
    std::string error;
    // File names are relative to the folder of the text being read; a reader without a path uses
    // the word alone.
    const std::string path = (r->sPath.empty() ? std::string() : DirectoryOf(r->sPath)) + word;
    if (!bLoadAnimationFile(path.c_str(), &error))
        return TokenFail(r, error);
    return 1;
}

void MC_Animation::bSave(FILE* f) {
    std::fprintf(f, "ANIMATION_DEFINITION\nANIMATION_FILENAME %s\n", pcFileName ? pcFileName : "");
}

void MC_Animation::vBlend(MC_Animation* b, float weight, float timeA, float stepA, float timeB, float stepB,
                          Image* out) {
    BlendAnimations(this, b, weight, timeA, stepA, timeB, stepB, out);
}

EquipmentAdjustement::~EquipmentAdjustement() { delete[] pcEquipmentType; }

// The type comes first and the rest is an ordinary animation block, which the base class reads.
// bSave writes the two parts in the same order.
int EquipmentAdjustement::bLoad(TokenReader* r) {
    if (!Expect(r, "EQUIPMENT_ADJUSTEMENT_DEFINITION") || !Expect(r, "EQUIPMENT_TYPE")) return 0;
    char word[kTokenBytes];
    if (pNextToken(r, word, 1)) pcEquipmentType = NewTextCopy(word);
    return MC_Animation::bLoad(r);
}

void EquipmentAdjustement::bSave(FILE* f) {
    std::fprintf(f, "EQUIPMENT_ADJUSTEMENT_DEFINITION\nEQUIPMENT_TYPE %s\n", pcEquipmentType ? pcEquipmentType : "");
    MC_Animation::bSave(f);
}

// There is no return statement here, so this relies on OutputFatalError not coming back.
int Image::bLoad(TokenReader*) { OutputFatalError("Motion", __LINE__, "USELESS to try to load an Image class object"); }
void Image::bSave(FILE*) { OutputFatalError("Motion", __LINE__, "USELESS to try to save an Image class object"); }

// The tracks of `out` decide which parts are computed; parts that only A or B has are ignored.
// Both inputs are read for a part before its track is written, which is what lets `out` be the
// same object as A.
void BlendAnimations(MC_Animation* a, MC_Animation* b, float w, float tA, float sA, float tB, float sB, Image* out) {
    AnimatedFrames* frames = out->pFrames;
    const int n = frames->nTracks;
    for (int k = 1; k <= n; ++k) {
        // With three tracks the order is 1, 2, 0. Index 0 is the root, so the root's name must
        // stay first in the list given to pCreateImage.
        const int i = k < n ? k : 0;  // the root part last
        AnimationKeys* track = frames->ppTracks[i];
        const char* name = track->pName;
        const int bRoot = i == 0 ? 1 : 0;
        cssQuaternion ra, rb;
        D3DVECTOR ta, tb;
        const bool hasA = a && a->bGetPartTransform(name, &ra, &ta, tA, bRoot, sA);
        // At weight 0, B is not consulted at all, so a part that A lacks is switched off even if B
        // has it.
        const bool hasB = w != 0.0f && b && b->bGetPartTransform(name, &rb, &tb, tB, bRoot, sB);
        cssQuaternion r;
        D3DVECTOR t;
        if (hasA && hasB) {
            QuaternionSlerp(&r, w, ra, rb);
            // Translations are mixed linearly: with w = 0.25, 4 in A and 8 in B give 5. Rotations
            // use spherical interpolation with the same weight.
            t = D3DVECTOR((1.0f - w) * ta.x + w * tb.x, (1.0f - w) * ta.y + w * tb.y, (1.0f - w) * ta.z + w * tb.z);
        } else if (hasA) {
            r = ra;
            t = ta;
        } else if (hasB) {
            r = rb;
            t = tb;
        } else {
            // Neither side has the part. The counts are cleared because the image may still hold a
            // key from its previous use.
            track->vSetRotationKeyCount(0);
            track->vSetTranslationKeyCount(0);
            continue;
        }
        // The counts are raised before the key pointers are fetched, then key 0 is overwritten, so
        // each part ends up with one key of each kind at time 0.
        track->vSetRotationKeyCount(1);
        track->vSetTranslationKeyCount(1);
        int count;
        RotationKey* rk;
        TranslationKey* tk;
        track->vGetRotationKeys(count, rk);
        track->vGetTranslationKeys(count, tk);
        rk[0].fTime = 0.0f;
        rk[0].qRotation = r;
        tk[0] = TranslationKey{0.0f, t.x, t.y, t.z};
    }
}

// --- Motions ------------------------------------------------------------------------

Motion::~Motion() {
    for (EquipmentAdjustement* e : ppEquipmentAdjustments) ReleaseRef(e);
}

// pApply may return the motion's shared file animation. Blending it with nothing at weight 0
// copies the pose into an image the caller can keep or change without touching that animation.
Image* Motion::pSample(Motion* motion, MotionContext* c) {
    MC_Animation* pose = motion->pApply(c);
    Image* out = c->pTakeTemporaryImage();
    const float t = c->fGetTime(), s = c->fGetStep();
    BlendAnimations(pose, nullptr, 0.0f, t, s, t, s, out);
    ReleaseRef(pose);
    return out;
}

Image* Motion::pBlendWith(Motion* a, Motion* b, float w, MotionContext* ca, MotionContext* cb) {
    MC_Animation* poseA = a->pApply(ca);
    MC_Animation* poseB = b->pApply(cb);
    // The image comes from the pool of the first context, while each pose is evaluated with the
    // time and step of its own context. Both poses stay held until the blend is done, since either
    // may be a temporary image that a release would give back.
    Image* out = ca->pTakeTemporaryImage();
    BlendAnimations(poseA, poseB, w, ca->fGetTime(), ca->fGetStep(), cb->fGetTime(), cb->fGetStep(), out);
    ReleaseRef(poseA);
    ReleaseRef(poseB);
    return out;
}

MC_Animation* Motion::pApplyAdjustments(Motion* motion, MotionContext* c, MC_Animation* pose) {
    // This hold becomes the caller's, so the result can be released on its own even when no
    // adjustment applies and the same pose is returned. The pose must not be null.
    pose->vAddRef();
    EquipmentTypeList list;
    c->vGetEquipmentTypes(list);
    const float t = c->fGetTime(), s = c->fGetStep();
    for (int i = 0; i < list.n; ++i) {
        for (EquipmentAdjustement* e : motion->ppEquipmentAdjustments) {
            // The first adjustment of a matching type is used for each equipment entry. Later
            // entries build on the result of earlier ones, so for a shared part the last one
            // decides.
            if (e->pcEquipmentType && std::strcmp(e->pcEquipmentType, list.ppNames[i]) == 0) {
                Image* out = c->pTakeTemporaryImage();
                // At weight 1 the adjustment replaces the parts it has a track for, and the
                // remaining parts keep the pose so far.
                BlendAnimations(pose, e, 1.0f, t, s, t, s, out);
                pose->vRelease();
                pose = out;
                break;
            }
        }
    }
    std::free(list.ppNames);
    return pose;
}

int ReadEquipmentAdjustments(TokenReader* r, Motion* motion) {
    char word[kTokenBytes];
    // The list is optional: any other word, or the end of the text, is left unread and counts as
    // success.
    if (!pNextToken(r, word, 0) || std::strcmp(word, "NB_EQUIPMENT_ADJUSTEMENTS") != 0) return 1;
    pNextToken(r, word, 1);
    float count;
    if (!bReadNumber(r, count, "Bad value")) return 0;
    // The bound is tested while the count is still a float, before it is converted to int. A
    // fraction is then dropped, so 2.7 reads two blocks.
    if (count < 0.0f || count > 10000.0f) return TokenFail(r, "Bad value: adjustment count out of range");
    for (int i = 0; i < static_cast<int>(count); ++i) {
        auto* e = new EquipmentAdjustement;
        e->pOwner = motion;
        // The entry joins the list before it is loaded, so the motion's destructor releases it
        // even if its block is refused.
        motion->ppEquipmentAdjustments.push_back(e);
        if (!e->bLoad(r)) return 0;
    }
    return 1;
}

namespace {
void SaveAdjustments(FILE* f, const Motion* m) {
    // No line is written for an empty list, which the reader accepts as having no adjustments.
    if (m->ppEquipmentAdjustments.empty()) return;
    std::fprintf(f, "NB_EQUIPMENT_ADJUSTEMENTS %d\n", static_cast<int>(m->ppEquipmentAdjustments.size()));
    for (EquipmentAdjustement* e : m->ppEquipmentAdjustments) e->bSave(f);
}

float Fraction(float value, float from, float to) {
    const float span = to - from;
    // The result is not limited to 0..1: 0.3 on a span from 0 to 0.4 gives 0.75, and 0.6 gives
    // 1.5. The ends may be in descending order, and an empty span gives 0.
    return span != 0.0f ? (value - from) / span : 0.0f;
}

// The pair of reference motions and the fraction between them for a
// direction around the circle, split in four quarters.
void Quarter(float d, const int pairs[4][2], int& first, int& second, float& f) {
    const float b1 = 3.1415927f * 90.0f / 180.0f, b2 = 3.1415927f * 180.0f / 180.0f;
    const float b3 = 3.1415927f * 270.0f / 180.0f, b4 = 3.1415927f * 360.0f / 180.0f;
    // Written as a negation so that NaN also enters the branch.
    if (!(d >= 0.0f && d < b4)) {
        // Outside one turn: brought back into [0, 2 pi).
        d = detm::fmodf(d, b4);
        if (d < 0.0f) d += b4;
        // Catches what the wrap cannot bring into range: NaN, and a tiny negative angle that
        // rounds up to a full turn when b4 is added.
        if (!(d >= 0.0f && d < b4)) d = 0.0f;
    }
    int q;
    float base;
    if (d < b1) q = 0, base = 0.0f;
    else if (d < b2) q = 1, base = b1;
    else if (d < b3) q = 2, base = b2;
    else q = 3, base = b3;
    first = pairs[q][0];
    second = pairs[q][1];
    // The fraction is measured from the start of the quarter. For 135 degrees, q is 1 and base is
    // 90 degrees, so f is 0.5, halfway between the two motions of pairs[1]. An angle of -45
    // degrees is first wrapped to 315 and gives 0.5 in the last quarter.
    f = (d - base) / b1;
}
}  // namespace

BasicMotion::~BasicMotion() { ReleaseRef(pAnimation); }

MC_Animation* BasicMotion::pApply(MotionContext* c) { return pApplyAdjustments(this, c, pAnimation); }

float BasicMotion::fGetDuration() {
    // Durations are in frames, the same unit as the slot's time. A motion with nothing loaded has
    // length 0.
    return pAnimation && pAnimation->pFrames ? static_cast<float>(pAnimation->pFrames->iFrameCount) : 0.0f;
}

int BasicMotion::bLoad(TokenReader* r) {
    if (!Expect(r, "BASIC_MOTION_DEFINITION")) return 0;
    pAnimation = new MC_Animation;
    // The owner is set before loading because bLoadAnimationFile reaches the definition through
    // it.
    pAnimation->pOwner = this;
    if (!pAnimation->bLoad(r)) return 0;
    return ReadEquipmentAdjustments(r, this);
}

void BasicMotion::bSave(FILE* f) {
    std::fprintf(f, "BASIC_MOTION_DEFINITION\n");
    if (pAnimation) pAnimation->bSave(f);
    SaveAdjustments(f, this);
}

InterpolatedMotion::~InterpolatedMotion() {
    for (Motion* m : ppReferenceMotions) ReleaseRef(m);
}

float InterpolatedMotion::fGetDuration() {
    // The first reference alone gives the length; the durations of the others are not compared
    // with it.
    return ppReferenceMotions.empty() ? 0.0f : ppReferenceMotions[0]->fGetDuration();
}

int InterpolatedMotion::bLoadReference(TokenReader* r, const char* keyword) {
    if (!Expect(r, keyword)) return 0;
    Motion* m = LoadMotion(r, pDefinition);
    // LoadMotion gives null both for a refused block and for an unknown keyword. Only the second
    // leaves the reader without a message, so one is added here.
    if (!m) return r->bFailed() ? 0 : TokenFail(r, "Could not load motion");
    m->pDefinition = pDefinition;
    ppReferenceMotions.push_back(m);
    return 1;
}

int InterpolatedMotion::bLoadReferences(TokenReader* r, const char* const* keywords, int n) {
    // The order of the keywords fixes each motion's index in ppReferenceMotions, and the pApply
    // methods pick their references by that index.
    for (int i = 0; i < n; ++i)
        if (!bLoadReference(r, keywords[i])) return 0;
    return ReadEquipmentAdjustments(r, this);
}

// The keyword table must have at least as many entries as there are references and must be the one
// used for loading.
void InterpolatedMotion::vSaveReferences(FILE* f, const char* const* keywords) {
    for (size_t i = 0; i < ppReferenceMotions.size(); ++i) {
        std::fprintf(f, "%s\n", keywords[i]);
        ppReferenceMotions[i]->bSave(f);
    }
    SaveAdjustments(f, this);
}

namespace {
// The position in this table is the reference index, so reordering it changes which motions the
// pairs table in pApply selects.
const char* const kTerrainKeys[] = {"NO_TILT_MOTION_DEFINITION", "FRONT_TILT_MOTION_DEFINITION",
                                    "BACK_TILT_MOTION_DEFINITION", "LEFT_TILT_MOTION_DEFINITION",
                                    "RIGHT_TILT_MOTION_DEFINITION"};
const char* const kLeftRightKeys[] = {"LEFT_RIGHT_AIMING_MOTION_DEFINITION", "LEFT_ANGLE", "RIGHT_ANGLE",
                                      "LEFT_MOTION_DEFINITION", "RIGHT_MOTION_DEFINITION"};
const char* const kUpDownKeys[] = {"UP_DOWN_AIMING_MOTION_DEFINITION", "UP_ANGLE", "DOWN_ANGLE",
                                   "TOP_MOTION_DEFINITION", "BOTTOM_MOTION_DEFINITION"};
const char* const kFourWayKeys[] = {"CENTER_MOTION_DEFINITION", "LEFT_MOTION_DEFINITION", "RIGHT_MOTION_DEFINITION",
                                    "UP_MOTION_DEFINITION", "DOWN_MOTION_DEFINITION"};
// Angles are held in radians and written in degrees, so saving undoes the conversion made on
// loading.
constexpr float kRadiansToDegrees = 180.0f / 3.1415927f;
}  // namespace

// Works in two stages: the slope direction blends two neighbouring tilt motions, then the
// inclination blends that result over reference 0. All five references must be loaded.
MC_Animation* TerrainAdjustedMotion::pApply(MotionContext* c) {
    static const int pairs[4][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};
    int first, second;
    float f;
    Quarter(c->fSlopeDirection, pairs, first, second, f);
    Image* tilt = pBlendWith(ppReferenceMotions[first], ppReferenceMotions[second], f, c, c);
    MC_Animation* base = ppReferenceMotions[0]->pApply(c);
    Image* out = c->pTakeTemporaryImage();
    const float t = c->fGetTime(), s = c->fGetStep();
    // With a maximum of 0.4 and an inclination of 0.1 the tilt gets a weight of 0.25. A maximum of
    // 0 gives weight 0, which leaves the base pose alone.
    BlendAnimations(base, tilt, Fraction(c->fInclination, 0.0f, fMaximumInclination), t, s, t, s, out);
    ReleaseRef(base);
    ReleaseRef(tilt);
    MC_Animation* result = pApplyAdjustments(this, c, out);
    // pApplyAdjustments took its own hold for the result, so the one from pTakeTemporaryImage is
    // dropped here, even when `result` is the same image.
    out->vRelease();
    return result;
}

int TerrainAdjustedMotion::bLoad(TokenReader* r) {
    if (!Expect(r, "TERRAIN_ADJUSTED_MOTION_DEFINITION") || !Expect(r, "MAXIMUM_INCLINATION")) return 0;
    float degrees;
    if (!bReadNumber(r, degrees, "Bad value")) return 0;
    fMaximumInclination = degrees * kDegreesToRadians;
    return bLoadReferences(r, kTerrainKeys, 5);
}

void TerrainAdjustedMotion::bSave(FILE* f) {
    std::fprintf(f, "TERRAIN_ADJUSTED_MOTION_DEFINITION\nMAXIMUM_INCLINATION %g\n",
                 fMaximumInclination * kRadiansToDegrees);
    vSaveReferences(f, kTerrainKeys);
}

MC_Animation* AimingMotion::pApplyTwoWay(MotionContext* c, float value) {
    // The weight is 0 at fAngle2 and 1 at fAngle1. With fAngle1 = 1, fAngle2 = -1 and a value of
    // 0.5 it is 1.5 / 2 = 0.75. Equal angles give 0, so reference 0 plays alone.
    const float w = Fraction(value, fAngle2, fAngle1);
    Image* blend = pBlendWith(ppReferenceMotions[0], ppReferenceMotions[1], w, c, c);
    MC_Animation* result = pApplyAdjustments(this, c, blend);
    blend->vRelease();
    return result;
}

int AimingMotion::bLoadTwoWay(TokenReader* r, const char* const keys[5]) {
    if (!Expect(r, keys[0]) || !ReadAngle(r, keys[1], fAngle1) || !ReadAngle(r, keys[2], fAngle2)) return 0;
    // The first three keys are used up by the heading and the angles; the remaining two name the
    // reference motions.
    return bLoadReferences(r, keys + 3, 2);
}

void AimingMotion::vSaveTwoWay(FILE* f, const char* const keys[5]) {
    // %g prints six significant digits, so an angle may change slightly over a save and a load.
    std::fprintf(f, "%s\n%s %g\n%s %g\n", keys[0], keys[1], fAngle1 * kRadiansToDegrees, keys[2],
                 fAngle2 * kRadiansToDegrees);
    vSaveReferences(f, keys + 3);
}

MC_Animation* LeftRightAimingMotion::pApply(MotionContext* c) { return pApplyTwoWay(c, c->fLeftRightAim); }
int LeftRightAimingMotion::bLoad(TokenReader* r) { return bLoadTwoWay(r, kLeftRightKeys); }
void LeftRightAimingMotion::bSave(FILE* f) { vSaveTwoWay(f, kLeftRightKeys); }

MC_Animation* UpDownAimingMotion::pApply(MotionContext* c) { return pApplyTwoWay(c, c->fUpDownAim); }
int UpDownAimingMotion::bLoad(TokenReader* r) { return bLoadTwoWay(r, kUpDownKeys); }
void UpDownAimingMotion::bSave(FILE* f) { vSaveTwoWay(f, kUpDownKeys); }

MC_Animation* LeftRightUpDownAimingMotion::pApply(MotionContext* c) {
    static const int pairs[4][2] = {{1, 2}, {2, 4}, {4, 3}, {3, 1}};
    int first, second;
    float f;
    // The up-down value is used as a direction around the circle: at 45 degrees it mixes
    // references 1 and 2 half and half.
    Quarter(c->fUpDownAim, pairs, first, second, f);
    Image* edge = pBlendWith(ppReferenceMotions[first], ppReferenceMotions[second], f, c, c);
    MC_Animation* centre = ppReferenceMotions[0]->pApply(c);
    Image* out = c->pTakeTemporaryImage();
    const float t = c->fGetTime(), s = c->fGetStep();
    // The left-right value sets how far the pose moves from the centre motion to the edge blend:
    // 22.5 degrees gives 0.5 and 45 degrees gives the edge in full.
    BlendAnimations(centre, edge, c->fLeftRightAim / (3.1415927f * 45.0f / 180.0f), t, s, t, s, out);
    ReleaseRef(centre);
    ReleaseRef(edge);
    MC_Animation* result = pApplyAdjustments(this, c, out);
    out->vRelease();
    return result;
}

int LeftRightUpDownAimingMotion::bLoad(TokenReader* r) {
    if (!Expect(r, "LEFT_RIGHT_UP_DOWN_AIMING_MOTION_DEFINITION") || !ReadAngle(r, "LEFT_ANGLE", fAngle1) ||
        !ReadAngle(r, "RIGHT_ANGLE", fAngle2) || !ReadAngle(r, "UP_ANGLE", fAngle3) ||
        !ReadAngle(r, "DOWN_ANGLE", fAngle4))
        return 0;
    // The five nested blocks follow the four angles in the order of kFourWayKeys, with the centre
    // motion at index 0, where pApply expects it.
    return bLoadReferences(r, kFourWayKeys, 5);
}

void LeftRightUpDownAimingMotion::bSave(FILE* f) {
    std::fprintf(f,
                 "LEFT_RIGHT_UP_DOWN_AIMING_MOTION_DEFINITION\nLEFT_ANGLE %g\nRIGHT_ANGLE %g\nUP_ANGLE %g\n"
                 "DOWN_ANGLE %g\n",
                 fAngle1 * kRadiansToDegrees, fAngle2 * kRadiansToDegrees, fAngle3 * kRadiansToDegrees,
                 fAngle4 * kRadiansToDegrees);
    vSaveReferences(f, kFourWayKeys);
}

Motion* LoadMotion(TokenReader* r, MotionControlStateMachineDefinition* definition) {
    char word[kTokenBytes];
    // The keyword is only looked at, because the chosen class's bLoad reads it again as the first
    // word of its block.
    if (!pNextToken(r, word, 0)) return nullptr;
    Motion* m = nullptr;
    if (std::strcmp(word, "BASIC_MOTION_DEFINITION") == 0) m = new BasicMotion;
    else if (std::strcmp(word, "TERRAIN_ADJUSTED_MOTION_DEFINITION") == 0) m = new TerrainAdjustedMotion;
    else if (std::strcmp(word, "LEFT_RIGHT_AIMING_MOTION_DEFINITION") == 0) m = new LeftRightAimingMotion;
    else if (std::strcmp(word, "UP_DOWN_AIMING_MOTION_DEFINITION") == 0) m = new UpDownAimingMotion;
    else if (std::strcmp(word, "LEFT_RIGHT_UP_DOWN_AIMING_MOTION_DEFINITION") == 0) m = new LeftRightUpDownAimingMotion;
    else return nullptr;
    // Must come before bLoad: nested motions are loaded with this definition, and animation files
    // take their folder and scale from it.
    m->pDefinition = definition;
    if (!m->bLoad(r)) {
        // Dropping the only hold also releases the references, animation and adjustments that were
        // read before the block was refused.
        m->vRelease();
        return nullptr;
    }
    return m;
}
