// The body core: the body transform (identity, owner, lists, parent, the
// components through cssBodySystems) and the body (a body transform with a
// model). Every owned world object derives from these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodyhash.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/bodysaved.h"
#include "game/bodies/bodyservices.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/pathtable.h"
#include "game/foundation/record.h"
#include "game/models/mesh.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/shell/audio/sound_world.h"

class cssCamera;
class cssMesh;
class cssObject;
class cssScene;
class cssStatesObject;
class cssStates;
struct VisibilityRecord;
struct cssNode;
struct stcContact;

class cssBody;
class cssBodyTransform;
namespace qel {
struct RecordRead;
}
class QueueBodyServices;

// A weak handle to a body (the foundation's weak cssHandle): set from and read
// as a plain pointer, it reads null once the body has been deleted, so a
// holder never reaches freed memory after a forced destroy.
class BodyLink : public cssHandle<cssBody> {
public:
    BodyLink(cssBody* body = nullptr);  // NOLINT: a pointer converts
    BodyLink& operator=(cssBody* body);
    operator cssBody*() const { return pGet(); }  // NOLINT: reads as a pointer
};

// The door component of a carrier (game/bodies/doors.h, included below).
class cssBodyDoor;
class cssDockManager;

// An attached body and the kind of its attachment.
struct BodyAttachment {
    int iKind = 0;
    BodyLink pBody;
};

// A counted reference to a body (a counted handle: null after a forced destroy).
template <class T>
using BodyRef = CountedRef<T>;

class cssBodyTransform : public cssTransformAI, public cssBodySystems {
public:
    int32_t iBodyTransformId = 0;
    int32_t iOwner = -1;
    int32_t iTeamId = -1;
    int32_t iRaceId = -1;
    int32_t iInWorld = 0;
    int32_t iPersistantDebris = 0;
    uint32_t dwBodyFlags = 0;
    int32_t iMovieFlag = 0;
    // The activity value: a movie script that plays sets it aside and to 0
    // for the units it does not own, and puts it back when it stops. Not
    // saved with the body (no save is made while a script plays).
    int32_t iActivity = 1;
    int32_t iStaggerPhase = 0;
    // The player who had the body before its capture (-1 none): the one
    // whose research the body teaches when its new owner dismantles or
    // incorporates it. The body's save record does not hold it.
    int32_t iFormerOwner = -1;
    BodyRef<cssBodyTransform> prNoColDamage;
    BodyRef<cssBodyTransform> parent;
    // The engine's motion values (speed, thrust, rotation speed and thrust)
    // and the banking values.
    float fSpeedValue = 0.0f, fThrustValue = 0.0f, fRotSpeedValue = 0.0f, fRotThrustValue = 0.0f;
    D3DVECTOR rBanking{-1.0f, -1.0f, -1.0f};
    // Explosions: made by a mine (and its group); the body classes set them.
    int32_t bFromMine = 0;
    int32_t iMineGroup = -1;
    // The ways along the hull to the body's spots (game/bodies/pathtable.h):
    // where units hide or stand to board it; a builder's build places have a
    // table of their own. Both come with the body's type; empty without.
    PathTable pathTable;
    PathTable buildPaths;
    // What the sound manager reads of this body: its hum attachment (written
    // only by the hum calls) and a copy of its place, refreshed by
    // Bodies_vFeedSound. iSoundEntry is its index in the fed list.
    SoundBody soundView;
    int32_t iSoundEntry = -1;
    // The remembered camera view of this body (the interface fills it).
    CUIBodyCamera bodyCamera;

    // owner -1: none; inWorld 0: a scratch object in no list.
    cssBodyTransform(int owner, int inWorld);
    ~cssBodyTransform() override;

protected:
    // A body transform only drawn, never simulated: no owner, in no list,
    // and numbered -1, outside the world's serial, so that making one while
    // a frame is drawn leaves the numbers the world's next bodies take as
    // they were (a peer that draws and one that does not agree).
    struct DrawingOnly {};
    explicit cssBodyTransform(DrawingOnly);

private:
    cssBodyTransform(int owner, int inWorld, int32_t id);

public:
    void vOnDestroy() override;

    cssBodyTransform* pGetParent() const { return parent.pLive(); }
    // n = 0 without out values: the parent (null when destroyed). Otherwise
    // the formation that the n-th orbit command of the body's belong missions
    // targets (of the given formation kind unless it is negative), with that
    // mission, order and command; without out values the parent chain must
    // first be n links long.
    cssBodyTransform* prGetParent(int n, int formationKind = -1, cssMission** missionOut = nullptr,
                                  cssOrder** orderOut = nullptr, cssCommand** commandOut = nullptr);
    // This body as a cssBody (a body with a model, drawing state and docking
    // link); null for the body transforms that are not. The per-tick walks
    // over every body ask it in place of a dynamic_cast, which costs far
    // more on this many-based class.
    virtual cssBody* pBodyOrNull() { return nullptr; }
    virtual const cssBody* pBodyOrNull() const { return nullptr; }
    // The hero value of a ship (set: a hero design); 0 for other bodies.
    virtual int32_t iHeroValue() const { return 0; }
    // The state of an asteroid (its class answers); -1 for other bodies.
    virtual int32_t iGetAsteroidState() const { return -1; }
    // The formation kind (iFormationUsage) of a formation; -1 for other bodies.
    virtual int32_t iGetFormationUsage() const { return -1; }
    // The state of a formation (iFormationUsageType); -1 for other bodies.
    virtual int32_t iGetFormationUsageType() const { return -1; }
    // Member i of a formation; null past the last member and for other bodies.
    virtual cssBodyTransform* pGetMemberAt(int i) { return nullptr; }
    // The last body of the parent chain; on a chain that closes on itself
    // the body reached after kMaxParentLinks links.
    cssBodyTransform* pGetTopParent();
    // Parent chains are a few formations deep: every walk up one stops after
    // this many links, so a chain closing on itself (read from a damaged save
    // or made at run time) cannot hold the game.
    static constexpr int kMaxParentLinks = 64;
    // After a load has resolved the references of the bodies read (in their
    // order) and the formations' member lists: cuts one link of each parent
    // chain that closes on itself (one no member list backs, else the link of
    // the loop's body read last) and reports it. The number cut.
    static int iCutParentLoops(const std::vector<cssBodyTransform*>& loaded);
    // The bodies' side of the mission queue (QueueBodyServices, installed by
    // Bodies_vInstallQueueServices). The AI update hand-off: a parent
    // formation of formation kind 3 or more runs the update of its members.
    cssTransformAI* prUpdatingFormation();
    // A body given a mission of its own leaves the formation it belongs to
    // or is joining (the formation releases it).
    void vLeaveFormation();
    bool bIsFirstMember(const cssTransformAI* member) const;
    // The source marking: the computer forgets its kept vector; armed only
    // without an owner or for an owner that is not a computer player.
    bool bArmSourceMarking();
    // The checks of the build and board missions before their update (the
    // ram and retire checks are the queue's own).
    bool bPreUpdMission(cssMission* m) override;
    // The stage value of a build target (structures on asteroids answer;
    // other bodies are at stage 0).
    virtual int32_t iGetBuildStage() const { return 0; }
    // The body a character is linked to (the craft it boards again); null
    // for every other body and for a character without one.
    virtual cssBodyTransform* prGetLinkedBody() const { return nullptr; }

    // The order acceptance: a body being built takes nothing; a captured,
    // disabled or docked body only the missions that suit its state.
    bool bCanTakeOrder(int32_t missionType) override;
    // Docked in a carrier's interior: a formation above the body is a
    // parking formation of an interior (kind 1, state 3 or 4), handed back
    // through `formation`; with fast docking, a body that has a carrier it
    // docked in (no formation).
    bool bIsDocked(cssBodyTransform** formation = nullptr) const;
    // A spot of the carrier's path table for the docking body, by the marks
    // of what holds each path (0 free): with holder 0 or 4 and mode 1 the
    // nearest path of that holder (by its current point in the world); with
    // holder 0 and mode 0 the first free path within ten of the docking
    // body's radii (one draw of the game stream when found); otherwise the
    // next path of the holder after `start` (-1 starts the search). -1 when
    // there is none, for a carrier of kind 8 or below and one without paths.
    static int iFindParkingSlot(const cssBodyTransform* docking, const cssBodyTransform* carrier, int holder, int mode,
                                int start);
    // Asked of a carrier with interiors: the visitor is parked in, docked at
    // or on its way into a carrier (dockingstate.cpp).
    bool bIsDockingAt(cssBodyTransform* visitor);
    // The per-tick doctrine upkeep gate.
    bool bUpdSystems();
    // The per-tick AI operation of the body's class (ships: their roles and
    // combat machines); the body transform itself has none.
    virtual void vUpdateAI() {}
    // The transform-AI slot of the tick: nothing for a destroyed body or
    // while the viewing player flies its camera by hand (a network game
    // never asks the camera); otherwise the class's transform-AI step
    // (vUpd: a formation member's hand-over, the developer keys, the
    // satellites' and asteroids' keys).
    virtual void vUpdAI();
    // The viewing player flies its camera by hand (never asked in a network game).
    static bool bCameraTakesTheSlot();
    // The cloak test of the gate: the body cloaked or told to cloak; for a
    // formation the scan of its members.
    bool bCloakHoldsUpkeep();
    bool bUpdateBody() override { return bUpdSystems(); }
    // The task-done alert of ships (events 34, 35, 36).
    void vOnTaskDone(int32_t lastType) override;

    // The AI reactions (aireactions.cpp). Idle: no mission, the free or a
    // lone defend mission, or parked in a docking formation at rest.
    static bool bIsFree(cssBodyTransform* body);
    // The parent formation is of formation kind 3 or more.
    static bool bIsInSpecialFormation(cssBodyTransform* body);
    // Not tied into an attack (its own or its formation's).
    static bool bIsOutOfAttack(cssBodyTransform* body);
    // Retreat to the nearest base or rally point within the range band (-1:
    // the doctrine's repair band); 1 when a base was chosen or none found.
    static int iReactToThreat(cssBodyTransform* body, int band, cssBodyTransform* base, bool refit);
    // The first launch spot of kind 3 (spy satellites) or 2 (platforms) of
    // the carrier's model that no unit heading for it holds; the zero vector
    // when none.
    static D3DVECTOR rGetFreeSpot3(cssBodyTransform* carrier, bool countHeld);
    static D3DVECTOR rGetFreeSpot2(cssBodyTransform* carrier, bool countHeld);

    // Damage through the body systems.
    int bTakeDamage(float d, cssBodyTransform* attacker, int shieldFlag = 1, int hullFlag = 1) {
        return cssBodySystems::bTakeDamage(d, this, attacker, shieldFlag, hullFlag);
    }
    bool bSetDisabled(int on, int event);
    virtual void vShowHitEffect(float damage, cssBodyTransform* attacker);
    // The ship's one-time turn on destruction; nothing for other bodies.
    virtual void vOnDestroyedTurn() {}

    // The unit class and unit type of the body's unit-type record (-1
    // without one); a formation answers with the largest of its members'.
    virtual int iGetUnitClass() const { return cssBodyFrame::iGetUnitClass(); }
    virtual int iGetUnitType() const { return cssBodyFrame::iGetUnitType(); }

    // Saved records, each class through its own overrides: the object part
    // (here the body-transform record, version 14, with the rows of the
    // components a body has) through the transform's save slot, the
    // references record and the dynamic stats (version 1: the body's copies
    // of its unit type's rows, component by component). A reader that
    // refuses what it read marks the stream failed; the body is then as it
    // was before the record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    virtual void vSaveReferences(cssStream& s) const;
    virtual void vLoadReferences(cssStream& s);
    virtual void vSaveDynStats(cssStream& s) const;
    virtual void vLoadDynStats(cssStream& s);
    // The load in two steps, for a record that holds this one among others:
    // the read fills `out` and changes nothing (false when the record was
    // refused); the take stores it, with what a load does after it (the
    // power level, the owner's technology bonuses).
    bool bReadRecord(cssStream& s, qel::RecordRead& out) const;
    void vTakeRecord(const qel::RecordRead& read);
    // The references record read whole into a ReferencesRead (false when
    // refused: nothing changed), then taken.
    struct ReferencesRead {
        cssObjectRef noColDamage, parent;
        bool bHasParent = false;  // records below version 3 keep the parent
        bool bHasOrderTarget = false;  // the record held the AI order's target
        cssObjectRef orderTarget;
        cssDockManager* pBays = nullptr;  // a carrier's bays and their record
        qel::RecordRead bays;
    };
    bool bReadReferencesRecord(cssStream& s, ReferencesRead& out);
    void vTakeReferencesRecord(const ReferencesRead& read);
    // A body's limits and radius are state of its run, not only of its unit
    // type: the combat speed and the afterburner set the translation limits
    // every tick (before the tick's collision answer reads them), a pause
    // holds the turn limits, a bolt and a beam take theirs from the shooter
    // and a missile's radius becomes its damage. A load takes the saved ones
    // back, so that a reloaded world goes on as the saved one would have.
    bool bKeepsSavedDerivedValues() const override { return true; }
    // The loaded marks of the torpedo tubes as the record's "visible" rows
    // hold them.
    void vApplyTubes(const std::vector<int32_t>& marks);

    // What drives this body's simulation, added to the world's checksum:
    // kind, serial, place, turn, speeds, scale, hull, shield, charges,
    // power, missile stock, afterburner and the computer's state; each
    // class adds its own.
    virtual void vHashState(BodyHash& h) const;

    // Unless the scenario editor runs: the detection mask holds only the
    // owner's team's two bits, set (fully known to its own side).
    void vKnownToOwnSide();

    // The list of all body transforms (newest first).
    static std::vector<cssBodyTransform*>& AllBodyTransforms();
    static int32_t iBodyTransformIdCounter;
    static int32_t iStaggerCounter;
    // A world's creation: the serial and stagger counters start again.
    static void vResetSerialCounter();

private:
    // The reader behind vLoadDynStats: false when the record was refused
    // (nothing of the body changed).
    bool bReadDynStats(cssStream& s);
};

class cssBody : public cssBodyTransform, public cssMeshOwner {
public:
    // Drawing state (the world's visibility step and the render list).
    int32_t iDisplayFlag = 1;
    int32_t bInView = 1;
    VisibilityRecord* pVisibility = nullptr;
    float fClearance = 0.0f;
    int32_t iCloakLevel = 0;
    int32_t bCloak = 0;
    cssBodyDoor* pDoor = nullptr;  // carriers only; the door component (owned through doorComponent when fitted)
    std::unique_ptr<cssBodyDoor> doorComponent;
    std::vector<BodyAttachment> attached;
    uint32_t& uDetection = iFogowar;  // two bits per team; 3 = fully detected
    std::string name;
    int32_t BodyId = 0;
    float fDistanceFromCamera = 0.0f;
    int32_t iVisibilityState = 1;
    // The body's own fields.
    int32_t iLevelOfDetail = 0;
    // The drawn frame (the shell's count of game frames) in which the level
    // of detail was last chosen for drawing: shown by the information bar.
    int32_t iRefreshFrame = 0;
    float fSurfaceDistance = 10.0f;
    float fProjectedWidth = 0.0f, fProjectedHeight = 0.0f;
    float fProjectedSize = 1.0f;
    int32_t bAttraction = 0;
    float fDistanceFactor = 1.0f, fMassFactor = 1.0f, fForceFactor = 1.0f;
    int32_t bIsVisibleInScenario = 1;
    int32_t iCloakFade = 0;
    // An asteroid's orbit group (its id), -1 for none.
    int32_t iOrbitGroupId = -1;
    std::string label;
    int32_t bThreatNear = 0;
    BodyLink pDockedIn;
    // The trail of a "ghost" body (saved as prSpermy); null for none.
    std::unique_ptr<cssParticleTrail> prSpermy;
    // The model instance: its nodes (components) and, for drawing, the state
    // object (world entry = this body) with its meshes, all owned.
    cssBodyModel model;
    cssStatesObject* pModelStates = nullptr;
    std::vector<cssMesh*> meshes;
    // The model instance the body draws, owned: its current level's model
    // goes to the render list. Null for a body that draws only its own
    // meshes (effect cards, the tools' stand-in hulls).
    std::unique_ptr<cssObject> pInstance;

    // A drawing-only body of a kind: not in the world, no owner, no
    // components, fully detected (the effects' canvas, the scene's tests and
    // demo scenes). It takes no number of the world's: its BodyId and body
    // transform id are -1.
    cssBody(int32_t kind, cssStates* base);
    // A world body: the model (may be null), unit type (may be null), owner,
    // register flag, position, the point it faces at start, scale factors.
    cssBody(const cssBodyModel* model, cssUnitType* unitType, int owner, int registerFlag, const D3DVECTOR& position,
            const D3DVECTOR& facing, const D3DVECTOR* scale = nullptr);
    ~cssBody() override;

    cssBody* pBodyOrNull() override { return this; }
    const cssBody* pBodyOrNull() const override { return this; }

    // Leaving play: event 6, the body transform's releases, the bodies on the
    // model's turning parts set free, docked bodies let out of the bays and
    // the body taken out of its carrier's.
    void vOnDestroy() override;
    // The bodies a turning part of the model carries get the free mission.
    void vFreePartBodies(BodyNode* part);
    // The per-frame update (afterburner, combat speed, attraction, missions).
    virtual void vUpd(float dt, D3DMATRIX* frame);
    void vUpdate(float dt, D3DMATRIX* frame) override { vUpd(dt, frame); }
    // The alias and systems step.
    virtual void vUpdAliases(float dt);
    void vUpdCombatSpeed();
    // The afterburner step of the per-frame update (bodies with an engine).
    void vUpdAfterBurner();

    // The label given by scripts and the editor (null or empty: none). On a
    // nav point "-1" and "-2" switch its missile-point flag off and on instead.
    const char* pSetLabel(const char* text);
    void vAppendNameNumber(int number);

    // A mesh of the model: flags, stage-0 texture id (-1: none); owned by the body.
    cssMesh* pAddMesh(uint32_t flags, int textureId);
    // The lights of the drawn model 0 join the scene's frame lights; when
    // displayed and in view the body's own meshes and its instance's model
    // of the current level (from level 1 on with model 0's "BOST" and
    // "ATMO" meshes) go to the global render list, with the states the
    // components set on the nodes; counts objects and polygons in
    // CullingCounters.
    virtual void vAddToRenderList(cssScene* scene, cssCamera* camera);
    // Shown or hidden; a carrier's bodies on its plots and in its docking
    // slots follow it.
    virtual void vSetDisplayed(int on);
    virtual int bIsInView() { return bInView; }

    // The view and the level of detail for the viewer's camera and view.
    // bIsInView: 0 not in view (hidden by the fog of war, outside the
    // frustum, or too small on screen), 1 wholly inside, 2 partly inside or
    // not clipped; the result is the body's in-view state (bInView). It
    // sets the projected width, height and size (fractions of the screen)
    // and the surface distance, adds a visibility record and chooses the
    // level of detail.
    virtual int bIsInView(cssCamera* camera, cssScene* view);
    // The surface distance and every mesh's camera distance; a displayed
    // body moves the view's near plane in to what is nearest.
    virtual void vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition);
    // Chooses iLevelOfDetail from the projected size; answers the number of
    // models of the instance.
    virtual int vSelectLOD(cssCamera* camera);
    // vSelectLOD, then the meshes of the chosen model get render state 2;
    // answers its value unchanged.
    int iPrepareLODMeshes(int value, cssCamera* camera = nullptr);
    // The pick test at screen point (x, y) (pixels of the view): the depth of
    // the front of the body's box there, -1 on a miss or when the body is
    // not drawn.
    virtual float fHitTest(int, int, float x, float y, cssCamera* camera, cssScene* view);
    // Every mesh of the body (its own and its instance's) names the body as
    // its owner.
    void vSetMeshOwner();
    // Takes the model instance the body draws: the instance's state object
    // places it with the body, its meshes name the body as owner, and the
    // nodes of the body's models reach their meshes and effects (glows set
    // by the components land on the drawn model).
    void vSetModelInstance(std::unique_ptr<cssObject> instance);
    // The colour of the model's first translucency effect (red, green,
    // blue): kept on its node and shown by the drawn instance's material,
    // marked changed (now, or when the instance comes). Nothing for a model
    // without a translucency effect.
    void vSetTranslucentColour(const D3DVECTOR& colour);

    // The alias queries (model 0; number n >= 0 is node n + 1 of the tag, a
    // negative number the first that exists). pStartUVAlias restarts the
    // frame animation of the UV alias (state 27, counter 0); null without
    // one. pGetBillboardAlias: the body carried by the billboard's mesh.
    // iGetLightAliasValue: the light alias's value, 0 without one.
    BodyNode* pStartUVAlias(int number, const char* tag);
    cssBody* pGetBillboardAlias(int number, const char* tag);
    int iGetLightAliasValue(int number, const char* tag);
    bool bMeshOwnerCloaked() const override { return iCloakLevel != 0 || bCloak != 0; }
    // Out of view (the world's visibility step) the translucent parts stand still.
    bool bMeshOwnerInView() const override { return bInView != 0; }
    cssWorldTransform* pMeshOwnerTransform() override { return this; }
    // The detection state for a team index (0..7).
    int iGetDetection(int team) const { return static_cast<int>((iFogowar >> (team * 2)) & 3u); }

    // The body record (version 2: the body's fields around the body-transform
    // record) and its references record (version 1).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    // The body record read into `out` (false when the stream failed), then
    // taken with what a load does after it (a body in the world is
    // announced as created).
    bool bReadRecord(cssStream& s, qel::RecordRead& out);
    void vTakeRecord(const qel::RecordRead& read);
    // The references record (its version line, then the body transform's).
    bool bReadReferencesRecord(cssStream& s, ReferencesRead& out);
    void vTakeReferencesRecord(const ReferencesRead& read);

    static int32_t iBodyIdCounter;
    static std::vector<cssBody*>& AllBodies();
    // The body of the list of all bodies with this BodyId (the newest when
    // two share it); null for none.
    static cssBody* pFindById(int32_t id);
    // Entering (at the head) and leaving the list of all bodies, with the
    // index by id; leaving answers whether the body was in the list.
    static void vEnterAllBodies(cssBody* body);
    // The response to one contact (collide.cpp).
    virtual void vCollide(stcContact* contact);
    // Ships in their update: the response to the strongest contact with
    // another body in play (else the first touching one), with the setting
    // "flag_ship_collision" on.
    void vRespondToContacts();
    // The door and logo of the body's sub-system taken up after its
    // components were (re)built: the door component, and the owner's logo.
    void vBindSubSystem();
    static bool bLeaveAllBodies(cssBody* body);

    // The model instance's record inside the body record.
    void vDumpModelInstance(cssStream& s) const;
    bool bLoadModelInstance(cssStream& s);
    // The same load in two steps: the read fills `out` with the effect state
    // of each node with an effect, in node order, and changes nothing (false
    // when refused); the take gives the nodes those states.
    bool bReadModelInstance(cssStream& s, std::vector<BodyNodeEffect>& out) const;
    void vTakeModelInstance(const std::vector<BodyNodeEffect>& read);
    // A loaded BodyId: the index follows and the counter passes it.
    void vSetBodyId(int32_t id);

private:
    bool bIndexed = false;
    void vBindModelStates(cssStates* base);
};

// How long the mover takes to reach the target (seconds of update ticks; 0
// below one), the gap between them to the out value.
float fGetTimeToReach(const cssBodyTransform* mover, const cssBodyTransform* target, float* distance = nullptr);

// The bodies' side of the mission queue: the queue of a body asks the body;
// any other object keeps the defaults.
class BodyQueueServices : public QueueBodyServices {
public:
    // While set, a body given a new mission leaves its formation first (a
    // group re-forming its members turns it off for a while).
    int32_t bDetachOnNewMission = 1;

    void vLeaveFormation(cssTransformAI& object) override;
    bool bArmSourceMarking(cssTransformAI& object) override;
    cssTransformAI* prUpdatingFormation(cssTransformAI& object) override;
    bool bIsFirstMember(const cssTransformAI& formation, const cssTransformAI* member) override;
    // The formation's own transform-AI slot.
    void vUpdFormationAI(cssTransformAI& formation) override;
    // An asteroid looks its orbit command up again.
    void vResetAsteroidState(cssTransformAI& object) override;
};
// Installs the bodies' side of the mission queue (tests use
// qel::Installed<QueueBodyServices>::Scope with Bodies_QueueServices()).
void Bodies_vInstallQueueServices();
BodyQueueServices& Bodies_QueueServices();

// The sound manager's view of the bodies: refreshes every body transform's
// sound copy (kind, destroyed flag, detection, radius, matrix, position,
// speed) and points the hum and chatter at them, in the order of the list of
// all body transforms. The world frame calls it before the sound update.
void Bodies_vFeedSound();
// Stops feeding: the sound manager sees no bodies (a world's end, tests).
void Bodies_vStopFeedingSound();
// A body transform leaving memory takes its copy out of the fed list.
void vForgetSoundEntry(cssBodyTransform* body);

// Turns the body towards level flight: facing a point ahead on the
// horizontal plane, rolled back upright, the "Up" angle added to the roll
// (idle ships and idle formations level themselves out).
void vTurnLevel(cssBodyTransform* body, float dt);

// Body-type services the render list asks (no sphere-drawn planets and no
// batched asteroids yet).
bool bBodyDrawsOwnSphere(cssBody* planet);
bool bAsteroidDrawnInBatch(cssBody* asteroid);

struct BodiesSettings;
// The display switches of the settings over the kinds of a body list: suns,
// asteroids, the first two planets and nav points.
void vApplyBodyDisplaySwitches(const BodiesSettings& settings, cssNode* bodies);

// The door component's whole class, for every user of the body core.
#include "game/bodies/doors.h"  // IWYU pragma: export
