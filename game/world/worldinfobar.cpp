// The world's answer to the developer information bar: everything is read
// when the bar draws; nothing here changes what it reads.
#include "game/world/worldinfobar.h"

#include <cmath>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/shadow.h"
#include "game/bodies/bodies.h"
#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/defences.h"
#include "game/bodies/doors.h"
#include "game/bodies/sensors.h"
#include "game/bodies/weapons.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/foundation/installed.h"
#include "game/foundation/list.h"
#include "game/players/playertable.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/camera.h"
#include "game/scene/motion/transformai_pools.h"
#include "game/scene/viewport.h"
#include "game/tables/records.h"
#include "game/world/world.h"
#include "game/world/worldcollisions.h"
#include "game/world/worldtick.h"

namespace {

// Gives an empty string for a null one, so that record and class names can go into the output
// fields without a null test at each use.
const char* pcOr(const char* text) { return text ? text : ""; }

// The name an object shows: a body's name, else its own.
std::string sNameOf(const cssWorldTransform* object) {
    // Callers hand over targets and contact partners that may be null, and these show as an empty
    // name.
    if (!object) return "";
    const cssTransformAI* ai = dynamic_cast<const cssTransformAI*>(object);
    if (!ai) return "";
    // A body's own name wins only when it is not empty. A transform with no cssBody behind it, or
    // one whose body is unnamed, falls through to acName.
    if (const cssBodyTransform* t = dynamic_cast<const cssBodyTransform*>(ai))
        if (const cssBody* b = t->pBodyOrNull(); b && !b->name.empty()) return b->name;
    return ai->acName;
}

float fLength(const D3DVECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Centre distance and the distance between the two surfaces.
void vDistances(const cssWorldTransform* from, const cssWorldTransform* to, InfoBarCommand& k) {
    // With either end missing, both distances keep the values k came in with, so callers need no
    // test of their own.
    if (!from || !to) return;
    k.fDistance = fLength(to->TranslationVector - from->TranslationVector);
    // Centres 100 apart with radii of 30 and 20 leave 50 between the surfaces. At 40 apart the
    // result is -10: it is not clamped, and a negative value means the two bounding spheres
    // overlap.
    k.fRealDistance = k.fDistance - from->fRadiusMax - to->fRadiusMax;
}

// At most this many occupants are listed for a body's interiors.
constexpr size_t kInfoMaxOccupants = 64;

// The shape a contact was found with, by the bar's shape numbers: the
// oriented boxes met (a detailed contact), or the two bodies' spheres met;
// any other kind has no shape.
constexpr int kShapeBox = 0, kShapeDoubleSphere = 3, kShapeNone = 7;
int iShapeOfContact(int kind) {
    if (kind == COLLISION_BOXES) return kShapeBox;
    if (kind == COLLISION_SPHERES) return kShapeDoubleSphere;
    return kShapeNone;
}

// Contacts come first, then proximities, in the same entries list. Only contacts raise iCount, so
// entries may hold more than iCount items. Both parts append and nothing is cleared here.
void vCollisionsOf(const cssWorldTransform& object, InfoBarCollisions& out) {
    for (stcContact* c = object.pContacts; c; c = c->pNext) {
        ++out.iCount;
        // A contact without a partner still gets its entry, with an empty name and type 0.
        out.entries.push_back({iShapeOfContact(c->iKind), sNameOf(c->prOther),
                               c->prOther ? c->prOther->iTransformType : 0, cssCollisions::fGetContactDistance(c)});
    }
    // A proximity carries the kProximity marker in place of a shape number. Its distance is taken
    // from its contact when it has one, otherwise from the stored squared distance, so an fDist2
    // of 2500 shows as 50.
    for (stcProximity* p = object.pGetProximities(); p; p = p->pNext)
        out.entries.push_back({InfoBarContact::kProximity, sNameOf(p->prOther),
                               p->prOther ? p->prOther->iTransformType : 0,
                               p->pContact ? cssCollisions::fGetContactDistance(p->pContact) : std::sqrt(p->fDist2)});
}

void vMotionOf(const cssWorldTransform& w, InfoBarMotion& m) {
    m.bBreaked = w.bIsBreaked != 0;
    m.bAccelerated = w.bIsAccelerated != 0;
    m.position = w.TranslationVector;
    m.speed = w.rTranslationSpeed;
    m.accel = w.rTranslationAccel;
    m.angles = w.RotationVector;
    m.rotSpeed = w.rRotationSpeed;
    m.rotAccel = w.rRotationAccel;
    m.scale = w.ScaleVector;
    m.scaSpeed = w.rScalingSpeed;
    m.scaAccel = w.rScalingAccel;
}

// The tolerance is a separate argument because it lives in the stcMove part of the command, while
// this function sees only the stcFollow part.
void vFollowOf(const stcFollow& f, float tolerance, InfoBarCommand& k) {
    k.bForward = f.bMarkersDir != 0;
    k.bRelative = f.bIsMarkerRelative != 0;
    k.fMoveTol = tolerance;
    k.iCurrentMarker = f.iCurrentMarker;
    k.iMarkerCount = f.iMarkersNbr;
    k.markerScale = f.rMarkersScale;
    k.markerOffset = f.rMarkersOffset;
    k.fMeanDist = f.rMarkersMeanDist;
    // The marker index is checked at both ends before it is used: with 4 markers only 0 to 3 are
    // read. Otherwise fCurrentDist keeps its earlier value.
    if (f.pMarkersDist && f.iCurrentMarker >= 0 && f.iCurrentMarker < f.iMarkersNbr)
        k.fCurrentDist = f.pMarkersDist[f.iCurrentMarker];
}

// The moving and the facing half come in as two references, though for a move command both are the
// same object. The body is the one that carries out the command, and the distances are measured
// from it to the moving object.
void vMoveOf(const stcMove& m, const stcFace& f, const cssWorldTransform* body, InfoBarCommand& k) {
    k.target = sNameOf(m.MovingObject());
    vDistances(body, m.MovingObject(), k);
    k.moveOff = m.rRefMoveOffset;
    k.faceOff = f.rRefFaceOffset;
    k.iMoveSnapped = m.bIsSnapped;
    k.iMoveForever = m.bForever;
    k.iMovingDone = m.bMovingDone;
    k.fMoveTolerance = m.fTolerance;
    k.iMoveOffRel = m.bIsOffsetRelative;
    k.iMoveInSync = m.iMoveInSync;
    k.iComputeStopDistance = m.bComputeStopDistance;
    k.fStopDistance = m.fStopDistance;
    k.iComputeMoveDistance = m.bComputeMoveDistance;
    k.fMoveDistance = m.fMoveDistance;
    // Reaching is done only when both halves are: a body that has arrived but is still turning
    // does not count.
    k.bReachingDone = m.bMovingDone != 0 && f.bFacingDone != 0;
}

// The current command and the fields of its group.
void vCommandOf(cssCommand* c, const cssTransformAI& body, InfoBarCommand& k) {
    // bPresent is set only past this point, so it tells a missing command from one whose fields
    // all happen to be zero.
    if (!c) return;
    k.bPresent = true;
    k.name = pcOr(c->pGetName());
    k.iId = c->Command;
    k.iCheckLevel = c->bDoCheckLevel;
    k.iFirstUpd = c->bFirstUpd;
    k.iFlow = c->iCommandFlow;
    k.iOper = c->iCommandOp;
    // The first cast that succeeds chooses the group, so the order of these tests matters: a class
    // deriving from two of the tested types would be shown under the earlier one. A command that
    // matches none keeps just the common fields above.
    if (auto* a = dynamic_cast<cssCommandAttack*>(c)) {
        k.group = InfoCommandGroup::Attack;
        // The body the approach faces, else the chosen one of the target list.
        cssBodyTransform* target = a->prGetFaceTarget();
        // The sign is tested before the cast to size_t, and an index equal to the size is refused:
        // three targets allow 0 to 2. The chosen entry may still yield null, which sNameOf and
        // vDistances both accept.
        if (!target && a->iTargetCurrent >= 0 && static_cast<size_t>(a->iTargetCurrent) < a->Target.size())
            target = a->Target[static_cast<size_t>(a->iTargetCurrent)].get();
        k.target = sNameOf(target);
        vDistances(&body, target, k);
        if (a->prMove) {
            k.moveOff = a->prMove->rRefMoveOffset;
            k.faceOff = a->prMove->rRefFaceOffset;
        }
        // Shadow is tested before follow, and an attack with neither reports as a move, even when
        // prMove is null. Only the follow case fills the marker fields; a shadow gives just its
        // tolerance.
        if (a->prShadow) {
            k.iAttackMode = INFO_ATTACK_SHADOW;
            k.fMoveTol = a->prShadow->stcMove::fTolerance;
        } else if (a->prFollow) {
            k.iAttackMode = INFO_ATTACK_FOLLOW;
            vFollowOf(*a->prFollow, a->prFollow->stcMove::fTolerance, k);
        } else {
            k.iAttackMode = INFO_ATTACK_MOVE;
        }
    } else if (auto* f = dynamic_cast<cssCommandFollow*>(c)) {
        k.group = InfoCommandGroup::Follow;
        vFollowOf(*f, f->stcMove::fTolerance, k);
    } else if (auto* m = dynamic_cast<cssCommandMove*>(c)) {
        k.group = InfoCommandGroup::Pursue;
        // The command is passed twice because it is both the stcMove and the stcFace that vMoveOf
        // reads.
        vMoveOf(*m, *m, &body, k);
    } else if (auto* o = dynamic_cast<cssCommandOrbit*>(c)) {
        k.group = InfoCommandGroup::Orbit;
        cssWorldTransform* target = o->prGetTarget();
        k.target = sNameOf(target);
        k.fOrbitRadius = o->fGetDistance();
        // A scratch record takes the measured distances, so that k's own distance fields stay
        // untouched for an orbit. Only the centre distance is kept, as the real radius beside the
        // one the command asks for in fOrbitRadius.
        InfoBarCommand d;
        vDistances(&body, target, d);
        k.fRealOrbitRadius = d.fDistance;
        k.fOrbitSpeed = o->fTurnInc;
        k.fTurnsToDo = o->fTurnToDo;
        k.fTurnsDone = o->fTurnDone;
        k.faceOff = o->rRefFaceOffset;
    } else if (auto* l = dynamic_cast<cssCommandColocate*>(c)) {
        k.group = InfoCommandGroup::Colocate;
        k.target = sNameOf(l->prGetMoveRef());
        k.moveOff = l->rRefMoveOffset;
    } else if (auto* fc = dynamic_cast<cssCommandFace*>(c)) {
        k.group = InfoCommandGroup::Face;
        k.target = sNameOf(fc->prRefFace());
        k.faceOff = fc->rRefFaceOffset;
        k.iHasFaceUp = fc->bForceRefUp;
    }
}

void vMissionsOf(const cssTransformAI& body, InfoBarBody& out) {
    // Walks the whole tree of missions, orders and commands in queue order, keeping a name and a
    // priority at each level. The details of a command are filled further down, for the current
    // one alone.
    for (const cssMission& m : body.Missions()) {
        InfoBarMission line{pcOr(m.pGetName()), m.iPriority, m.iType, {}};
        for (const cssOrder& o : m.orders) {
            InfoBarOrder order{pcOr(o.pGetName()), o.iPriority, {}};
            for (const cssCommand& c : o.commands) order.commands.push_back({pcOr(c.pGetName()), c.iPriority});
            line.orders.push_back(std::move(order));
        }
        out.missions.push_back(std::move(line));
    }
    const auto& queue = body.Missions();
    // The choice rests on the type of the first mission and the length of the queue, with -1
    // standing in for the type when the queue is empty. A negative answer means there is no
    // current mission; any other is used directly as an index, so it must be below the count
    // passed in.
    int at = Info_iCurrentMission(queue.empty() ? -1 : queue[0].iType, static_cast<int>(queue.size()));
    if (at < 0) return;
    const cssMission& current = queue[static_cast<size_t>(at)];
    // The current command is the first one of the first order. If either list is empty,
    // out.command stays as it was, with bPresent not set.
    if (!current.orders.empty() && !current.orders[0].commands.empty())
        vCommandOf(&current.orders[0].commands[0], body, out.command);
}

// Appends the parts kind by kind, and the index starts again from 0 for each kind. The two numbers
// at the end of an entry are hull and armor for a frame; for the other kinds the first is a
// charge, or 0 where there is none, and the second is 0.
void vComponentsOf(const cssBodyTransform& body, InfoBarBody& out) {
    const char* frameName = body.pFrameRecord ? body.pFrameRecord->acName : "";
    for (size_t i = 0; i < body.frameStats.size(); ++i)
        out.components.push_back({InfoComponentKind::Frame, static_cast<int>(i), frameName, body.frameStats[i].Hull,
                                  body.frameStats[i].fArmor});
    // A generator is listed only when it has a power plant, since both its name and the reason to
    // show a charge hang on that record.
    if (const cssBodyGenerator* g = body.pGenerator.get(); g && g->pPowerPlant)
        out.components.push_back(
            {InfoComponentKind::Generator, 0, g->pPowerPlant->acName, g->charge.fGeneratorCharge, 0.0f});
    // A sensor slot without a record keeps its entry with an empty name, so the index shown still
    // matches the slot.
    if (const cssBodySensor* sensor = body.pSensor.get())
        for (size_t i = 0; i < sensor->ppSensorStats.size(); ++i)
            out.components.push_back({InfoComponentKind::Sensor, static_cast<int>(i),
                                      sensor->ppSensorStats[i] ? sensor->ppSensorStats[i]->acName : "", 0.0f, 0.0f});
    // Here the index is just the order in which ParkedBodies hands out the occupants, not a slot
    // number.
    if (const cssBody* b = body.pBodyOrNull(); b && b->pDoor) {
        int i = 0;
        for (const cssBody* occupant : b->pDoor->ParkedBodies(kInfoMaxOccupants))
            out.components.push_back({InfoComponentKind::Interior, i++, sNameOf(occupant), 0.0f, 0.0f});
    }
    // The charges are kept in a separate vector that may be shorter than the list of shields: with
    // three shields and two charges, the third shows 0.
    if (const cssBodyDefence* d = body.pDefence.get())
        for (size_t i = 0; i < d->ppDefenceStats.size(); ++i)
            out.components.push_back({InfoComponentKind::Shield, static_cast<int>(i),
                                      d->ppDefenceStats[i] ? d->ppDefenceStats[i]->acName : "",
                                      i < d->pfShieldCharge.size() ? d->pfShieldCharge[i] : 0.0f, 0.0f});
    // Weapons follow the same pattern as shields: an empty slot keeps its place, and a missing
    // charge reads as 0.
    if (const cssBodyWeapon* w = body.pWeapon.get())
        for (size_t i = 0; i < w->ppWeaponStats.size(); ++i)
            out.components.push_back({InfoComponentKind::Weapon, static_cast<int>(i),
                                      w->ppWeaponStats[i] ? w->ppWeaponStats[i]->acName : "",
                                      i < w->pfCharge.size() ? w->pfCharge[i] : 0.0f, 0.0f});
}

// An index out of range and an empty slot both give null, so the caller has a single case to test.
cssPlayer* pPlayerAt(int index) { return index >= 0 && index < kMaxPlayers ? aprPlayers[index] : nullptr; }

}  // namespace

bool WorldInfoBarSource::bViewingPlayer(std::string& name, int& resources) {
    if (!prViewingPlayer) return false;
    name = prViewingPlayer->acPlayerName;
    // The cast drops the fraction, so 1234.9 is shown as 1234.
    resources = static_cast<int>(prViewingPlayer->fGetAvailableResources());
    return true;
}

// Returns false, with out untouched, when there is no viewing player or no current body. The body
// may be a transform without a cssBody, so b can be null; the fields that need it are then skipped
// and keep their incoming values.
bool WorldInfoBarSource::bCurrentBody(InfoBarBody& out) {
    cssBodyTransform* t = prViewingPlayer ? prViewingPlayer->prGetCurrentBody() : nullptr;
    if (!t) return false;
    const cssBody* b = t->pBodyOrNull();
    out.name = sNameOf(t);
    // The id comes from the body when there is one and from the transform otherwise, so the two
    // kinds of object show ids from different fields.
    out.iBodyId = b ? b->BodyId : t->iBodyTransformId;
    out.iOwner = t->iOwner;
    out.iKind = t->iTransformType;
    out.bDestroyed = t->bDestroyed;
    // The formation flags are written only when the parent has the formation type and also really
    // is a cssFormation. Any other parent leaves all four as they came in.
    if (cssBodyTransform* parent = t->pGetParent(); parent && parent->iTransformType == TRANSFORMTYPE_FORMATION) {
        if (const cssFormation* f = dynamic_cast<const cssFormation*>(parent)) {
            out.bInFormation = true;
            out.bFormationCombat = f->bEnemyNear != 0;
            out.bFormationTurning = f->bTurning != 0;
            // A group that does not hold its roll level banks as one.
            out.bFormationRolling = f->bKeepLevel == 0;
        }
    }
    out.iRefCount = t->iRefCount;
    out.iListLevel = t->iListLevel;
    if (b) out.iLod = b->iLevelOfDetail;
    if (b) out.iRefreshFrame = b->iRefreshFrame;
    if (b) {
        // vChkBodiesVisibility clears pVisibility for the bodies in its list before it tests them
        // again, so one that was not found in view has no record and shows a depth of 0.
        out.fZValue = b->pVisibility ? b->pVisibility->fDepth : 0.0f;
        out.iVisibilityState = b->iVisibilityState;
    }
    out.radius = t->rRadius;
    out.fRadiusMax = t->fRadiusMax;
    out.fMass = t->fMass;
    out.fSpeedMax = t->fTranslationSpeedMax;
    out.fAccelMax = t->fTranslationAccelMax;
    out.fRotSpeedMax = t->fRotationSpeedMax;
    out.fRotAccelMax = t->fRotationAccelMax;
    out.currentMission = pcOr(t->pGetCurrentMissionName());
    out.currentOrder = pcOr(t->pGetCurrentOrderName());
    // These are the plain sizes of both lists, so a null entry, which vCounters skips, would still
    // be counted here.
    out.iUpdateListSize = static_cast<int>(cssBody::AllBodies().size() + cssFormation::AllFormations().size());
    // The helpers add to the missions, components and collisions already in out, so a record used
    // again without being emptied would show them twice.
    vMissionsOf(*t, out);
    vComponentsOf(*t, out);
    out.bCollidable = t->IsCollidable != 0;
    vCollisionsOf(*t, out.collisions);
    vMotionOf(*t, out.motion);
    return true;
}

bool WorldInfoBarSource::bCamera(InfoBarCamera& out) {
    cssBodyTransform* cam = prViewingPlayer ? prViewingPlayer->prGetCamera() : nullptr;
    if (!cam) return false;
    out.iId = cam->iBodyTransformId;
    // Only a cssCameraTransform has a mode name; for any other camera object out.mode is left
    // alone.
    if (const auto* view = dynamic_cast<const cssCameraTransform*>(static_cast<cssTransformAI*>(cam)))
        out.mode = pcOr(view->pGetModeName());
    // What the bar shows as the camera's command is the name of its current order.
    out.command = pcOr(cam->pGetCurrentOrderName());
    out.angles = cam->RotationVector;
    out.position = cam->TranslationVector;
    // The world position is the translation row of the world matrix, as Direct3D's row-vector
    // matrices keep it, whereas the position above is the transform's own TranslationVector.
    out.worldPosition = D3DVECTOR(cam->WorldMatrix._41, cam->WorldMatrix._42, cam->WorldMatrix._43);
    out.rotSpeed = cam->rRotationSpeed;
    out.fSpeedMax = cam->fTranslationSpeedMax;
    out.fAccelMax = cam->fTranslationAccelMax;
    out.fRotSpeedMax = cam->fRotationSpeedMax;
    out.fRotAccelMax = cam->fRotationAccelMax;
    out.bBreaked = cam->bIsBreaked != 0;
    out.bAccelerated = cam->bIsAccelerated != 0;
    vCollisionsOf(*cam, out.collisions);
    return true;
}

bool WorldInfoBarSource::bScene(InfoBarScene& out) {
    if (!g_pWorldScene) return false;
    // The values are matched by position, so they must stay in the order in which InfoBarScene
    // declares its fields: near, far, field of view.
    out = {g_pWorldScene->fNear, g_pWorldScene->fFar, g_pWorldScene->fFov};
    return true;
}

// There is no return value to report an absent player: out simply stays as the caller prepared it.
void WorldInfoBarSource::vPlayer(int index, InfoBarPlayer& out) {
    cssPlayer* p = pPlayerAt(index);
    if (!p) return;
    out.iResources = static_cast<int>(p->fGetAvailableResources());
    out.iTotalResources = static_cast<int>(p->fTotalResources);
    out.iShipsBuilt = p->iShipsBuilt;
    out.iCurrentFleet = p->prShips.iCount();
    out.iLargestFleet = p->iLargestFleet;
    out.iShipsKilled = p->iShipsKilled;
    out.iShipsLost = p->iShipsDestroyed;
    out.iResearchDone = p->iResearchDone;
    out.iResearchTotal = p->iMaxResearch;
    out.iPrototypesDone = p->protosResearched;
    out.iMaxTech = p->techLevel;
    // Empty hero slots are skipped, so a place in out.heroes is not the hero's slot number.
    for (const auto& hero : p->prHeros)
        if (hero) out.heroes.push_back({hero->acName, hero->iKills});
}

void WorldInfoBarSource::vCounters(InfoBarCounters& out) {
    const CullingCountersRecord& c = CullingCounters;
    // Both arrays use the same order: 0 is the total, 1 the culled and 2 the visible count.
    out.aiObjects[0] = c.iObjectsTotal;
    out.aiObjects[1] = c.iObjectsCulled;
    out.aiObjects[2] = c.iObjectsVisible;
    out.aiPolygons[0] = c.iPolygonsTotal;
    out.aiPolygons[1] = c.iPolygonsCulled;
    out.aiPolygons[2] = c.iPolygonsVisible;
    // A pool that has not been set up reports a maximum of 0. Commands are asked for by the plain
    // index 0, orders and missions by their named ones.
    auto max = [](int pool) { return apItemServers[pool] ? apItemServers[pool]->iMax : 0; };
    out.iCommandMax = max(0);
    out.iOrderMax = max(POOL_ORDER);
    out.iMissionMax = max(POOL_MISSION);
    // The bodies keep one list of all bodies and one of the formations: each
    // named list is the part of one kind, and the body transforms are both.
    static const std::pair<int, int> kKinds[] = {
        {INFO_LIST_SUN, TRANSFORMTYPE_SUN}, {INFO_LIST_FOG, TRANSFORMTYPE_FOG}, {INFO_LIST_DUST, TRANSFORMTYPE_DUST},
        {INFO_LIST_PLANET, TRANSFORMTYPE_PLANET}, {INFO_LIST_ASTEROID, TRANSFORMTYPE_ASTEROID},
        {INFO_LIST_ASTEROIDCLUSTER, TRANSFORMTYPE_ASTEROIDCLUSTER}, {INFO_LIST_CHARACTER, TRANSFORMTYPE_CHARACTER},
        {INFO_LIST_SHIP, TRANSFORMTYPE_SHIP}, {INFO_LIST_SATELLITE, TRANSFORMTYPE_SATELLITE},
        {INFO_LIST_PORTAL, TRANSFORMTYPE_PORTAL}, {INFO_LIST_IMPACT, TRANSFORMTYPE_IMPACT},
        {INFO_LIST_SHIELD, TRANSFORMTYPE_SHIELD}, {INFO_LIST_EXPLOSION, TRANSFORMTYPE_EXPLOSION},
        {INFO_LIST_BEAM, TRANSFORMTYPE_BEAM}, {INFO_LIST_BLASTER, TRANSFORMTYPE_BLASTER},
        {INFO_LIST_MISSILE, TRANSFORMTYPE_MISSILE}, {INFO_LIST_SCANNER, TRANSFORMTYPE_SCANNER},
        {INFO_LIST_MINEGROUP, TRANSFORMTYPE_MINEGROUP}, {INFO_LIST_MINE, TRANSFORMTYPE_MINE},
        // The particle list holds every single particle, debris and all.
        {INFO_LIST_PARTICLE, TRANSFORMTYPE_PARTICLE_DEBRIS}, {INFO_LIST_PARTICLE, TRANSFORMTYPE_PARTICLE},
        {INFO_LIST_PARTICLE, TRANSFORMTYPE_PARTICLE_IMPACT}, {INFO_LIST_PARTICLE, TRANSFORMTYPE_PARTICLE_CLOUD},
        {INFO_LIST_PARTICLE, TRANSFORMTYPE_PARTICLE_EXPLOSION}, {INFO_LIST_PARTICLE, TRANSFORMTYPE_PARTICLE_PUFFER}};
    for (const cssBody* b : cssBody::AllBodies()) {
        if (!b) continue;
        out.lists[INFO_LIST_BODYTRANSFORM].push_back(b);
        // The table is searched to its end for each body. Several particle types lead to the one
        // particle list, while a type with no row appears only among the body transforms.
        for (const auto& [list, kind] : kKinds)
            if (b->iTransformType == kind) out.lists[list].push_back(b);
    }
    // Formations are not part of AllBodies, so they are added in a second pass and come after all
    // bodies in the body transform list.
    for (const cssFormation* f : cssFormation::AllFormations()) {
        if (!f) continue;
        out.lists[INFO_LIST_BODYTRANSFORM].push_back(f);
        out.lists[INFO_LIST_FORMATION].push_back(f);
    }
    // The place in this array is the index in aiServerSizes, so the order here must agree with the
    // bar's server numbers.
    const cssBodyServer* servers[INFO_SERVER_COUNT] = {ImpactServer, ShieldServer, ExplosionServer,
                                                       BeamServer,   BlasterServer, ScannerServer};
    // The size reported is the server's count of free items, or 0 for a server that does not
    // exist.
    for (int i = 0; i < INFO_SERVER_COUNT; ++i) out.aiServerSizes[i] = servers[i] ? servers[i]->iFreeCount : 0;
    out.iNodeServerFree = NodeServer.iFreeCount;
    // The loop ends at the first empty pool rather than skipping it, so a place in out.pools
    // equals the pool's number. With pools 0 and 1 present and 2 missing, two lines are listed,
    // whatever comes after.
    for (int i = 0; i < POOL_COUNT && apItemServers[i]; ++i)
        out.pools.push_back({pcOr(apItemServers[i]->pcName), apItemServers[i]->iCount});
    // The scan missions' own class counts its endings; every mission of the
    // scan type ending is the base count.
    out.iAutoScanDestruct = g_BehaviourTallies.iAutoScanClassDestroyed;
    out.iAutoScanDestructBase = g_BehaviourTallies.iAutoScanDestroyed;
    out.iJoinFormationDestruct = g_BehaviourTallies.iJoinFormationDestroyed;
    out.iMissionUpdates = g_BehaviourTallies.iMissionUpdates;
    // The join-formation order's base count is not kept: it stays 0.
}

// The collision manager's counters of the last pass and their peaks.
void WorldInfoBarSource::vCollisionTotals(InfoBarCollisionTotals& out) {
    // The current counts are read from the manager itself, the peaks from variables kept outside
    // it.
    const cssCollisionManager& collisions = World_rCollisions();
    out.iTotalCollisions = collisions.iContactCount;
    out.iMaxCollisions = iPeakCollisions;
    out.iTotalProximities = collisions.iProximityCount;
    out.iMaxProximities = iPeakProximities;
}

// The source is a function static, built on the first call and alive until the program ends, so
// the installed pointer stays valid. A second call installs the same object again.
void World_vInstallInfoBarSource() {
    static WorldInfoBarSource source;
    qel::Installed<InfoBarSource>::install(&source);
}
