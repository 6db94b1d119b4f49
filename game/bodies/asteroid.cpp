/*
 * Creates, moves, draws and saves the rocks of a field. A rock is made either from field
 * parameters, which give it spin, size and a place in a box or on an orbital track, or from an
 * exact position and angles; both constructors run vSetUp, which derives the class and owner from
 * the model's row. The track placement keeps its state in a function static and in the parameters
 * themselves, so the rocks of a track must be made one after another. The update marks scans,
 * chooses a disguise and pushes idle ships aside, then steps a cached orbit command directly or
 * falls back to the body's update. That cache must be dropped when the mission queue is reloaded,
 * as both load functions do.
 */
#include "game/bodies/asteroid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "game/bodies/bodyplayers.h"
#include "game/bodies/computer.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/servers.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/models/mesh.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/scene/motion/collisions.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/orbit.h"
#include "game/shell/config/netlink.h"
#include "game/shell/config/settings.h"
#include "game/shell/input/keys.h"
#include "platform/base/strings.h"
#include "platform/math/detm.h"

namespace {
// Written with the record that AsteroidRecord describes; a change to its fields needs a new number
// here.
constexpr int kAsteroidVersion = 2;
constexpr float kTwoPi = 6.2831855f;
// A quarter degree per update, in radians: the largest spin of a rock.
constexpr float kSpinMax = 0.004363323f;
constexpr float kDegree = 0.017453292f;
constexpr int kPlacementTries = 100;
// The developer's key command that upgrades every mine and base.
constexpr int kUpgradeKeyCommand = 45;

// The lists of rows of the model groups, in the order of their codes 3 .. 10.
struct ModelGroupRows {
    int iCode;
    // Both ends are included.
    int iFirst, iLast;
};
// The ranges do not overlap. Rows 0 to 3 and 52 to 64 belong to no group, so vSetUp sees code -1
// for them and leaves the class at its initial value. pFindModelGroup hands out pointers into this
// table, so it has to outlive its callers.
constexpr ModelGroupRows kModelGroups[] = {{3, 4, 7},   {4, 8, 11},  {5, 12, 15}, {6, 16, 19},
                                           {7, 20, 35}, {8, 36, 51}, {9, 65, 68}, {10, 69, 72}};

// fmod keeps the sign of its argument, so a negative remainder gets one turn added: -1 becomes
// about 5.283. A tiny negative value can round up to kTwoPi itself, so the result may equal the
// upper end.
float fWrap(float a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    return a;
}
D3DVECTOR rWrap(const D3DVECTOR& v) { return D3DVECTOR(fWrap(v.x), fWrap(v.y), fWrap(v.z)); }

// Scenery that never keeps a rock from its place.
bool bIgnoredByPlacement(int32_t kind) {
    return kind == TRANSFORMTYPE_FOG || kind == TRANSFORMTYPE_DUST || kind == TRANSFORMTYPE_MIST ||
           kind == TRANSFORMTYPE_STARFIELD || kind == TRANSFORMTYPE_ZONE;
}

// The orbital tracks of the field being made: asteroids left on the current
// track, its count, the largest radius on it, the angle of the last rock,
// and the group they belong to (a new group starts afresh).
struct TrackState {
    int iLeft = 0;
    int iCount = 0;
    float fLargest = 0.0f;
    float fLastAngle = 0.0f;
    int32_t iGroupId = -1;
    // Compared by address to notice a change of parameters; it is not read through here.
    const OrbitParams* pParams = nullptr;
};
// The static carries a half-filled track from one constructor call to the next.
TrackState& Tracks() {
    static TrackState state;
    return state;
}

const BodiesSettings& Bodies() { return g_Settings.Bodies; }

// The orbit commands' kinds.
bool bIsOrbitCommandType(int32_t type) { return type >= COMMAND_ORBIT && type <= COMMAND_ORBIT_POSsnap_FACEsnap; }

D3DVECTOR rCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR out;
    rCrossProduct(out, a, b);
    return out;
}

// The first command of the first order of a mission, or null.
cssCommand* pFirstCommand(const cssMission* m) {
    if (!m || m->orders.empty() || m->orders.front().commands.empty()) return nullptr;
    return &m->orders.front().commands.front();
}

// Whether anything up the chain of centres from `centre` moves.
bool bCentreChainMoves(cssWorldTransform* centre) {
    // The limit of 16 links ends the walk even if the centres form a loop.
    for (int link = 0; centre && link < 16; ++link) {
        auto* ai = dynamic_cast<cssTransformAI*>(centre);
        // A centre without an AI part can hold no orbit command, so it counts as standing still.
        if (!ai) return false;
        cssCommand* c = nullptr;
        for (int32_t type : {COMMAND_ORBIT, COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEsnap})
            if ((c = ai->prFindCommand(type)) != nullptr) break;
        if (!c) return false;
        const auto* orbit = dynamic_cast<const cssOrbit*>(c);
        if (!orbit) return false;
        const D3DVECTOR w = orbit->rRotationSpeed;
        // A zero speed at this link settles nothing, because the centre may itself be carried
        // round by its own centre. The walk therefore goes on upwards.
        if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f) return true;
        centre = c->prGetTarget();
    }
    return false;
}

}  // namespace

// The position in this list is the row number that the model groups refer to. Entries may be null,
// so readers test them.
std::vector<const cssBodyModel*>& AsteroidModelRows() {
    static std::vector<const cssBodyModel*> rows;
    return rows;
}

std::string AsteroidRowModelName(int row) {
    // Row 7 gives AST07. The width of two is a minimum, and 16 bytes hold even the longest int
    // with its sign, the prefix and the closing zero.
    char name[16];
    std::snprintf(name, sizeof name, "AST%02d", row);
    return name;
}

int iAsteroidModelRow(const cssBodyModel* model) {
    if (!model) return -1;
    const std::vector<const cssBodyModel*>& rows = AsteroidModelRows();
    // Identity is tried over the whole list before names, so an exact row wins over an earlier row
    // of the same name.
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == model) return static_cast<int>(r);
    // A model object at another address, such as a copy, is still found by its name, ignoring
    // case. With repeated names the first row is returned.
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] && qel::stricmp(rows[r]->name.c_str(), model->name.c_str()) == 0) return static_cast<int>(r);
    return -1;
}

// Returns a pointer to the group's code, or null if the model has no row or its row lies in no
// group. The optional position is the offset within the group: row 22 gives code 7 and position 2,
// and a failed search leaves -1.
const int* pFindModelGroup(const cssBodyModel* model, int* position) {
    if (position) *position = -1;
    const int row = iAsteroidModelRow(model);
    if (row < 0) return nullptr;
    for (const ModelGroupRows& g : kModelGroups)
        if (row >= g.iFirst && row <= g.iLast) {
            if (position) *position = row - g.iFirst;
            return &g.iCode;
        }
    return nullptr;
}

// --- Construction -------------------------------------------------------------------------------------

int32_t cssAsteroid::iAsteroidCounter = 0;

// Holds the living rocks, newest first, without owning them: vSetUp inserts at the front and the
// destructor erases.
std::vector<cssAsteroid*>& cssAsteroid::AsteroidList() {
    static std::vector<cssAsteroid*> list;
    return list;
}

// Needed between fields: if a new one reused the same group id and parameter address,
// vPlaceOnTrack would otherwise carry on the old track.
void cssAsteroid::vResetTrackState() { Tracks() = TrackState(); }

// Makes a rock of a generated field. Without params it is only set up and joined to the group,
// with no spin, scale or place chosen. If the box has no room, the rock is given up through
// bDestroy and never joins the group.
cssAsteroid::cssAsteroid(const cssBodyModel* model, cssUnitType* unitType, OrbitParams* params, OrbitGroup* group)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    // Must come first: the spin, the scale and the track angle below depend on the class and
    // serial set here.
    vSetUp(true, params);
    if (!params) {
        if (group) vJoinGroup(group, nullptr);
        return;
    }
    OrbitParams& p = *params;
    // Spin: rocks with something on them turn about their up axis only.
    if (iAsteroidClass == RESOURCES || iAsteroidClass == MINE || iAsteroidClass == BASE) {
        const float y = fGetRandomFloat(-kSpinMax, kSpinMax) * p.ast_rot_y;
        rRotationSpeed = D3DVECTOR(0.0f, y, 0.0f);
    } else {
        const float x = fGetRandomFloat(0.0f, kTwoPi);
        const float y = fGetRandomFloat(0.0f, kTwoPi);
        vSetAnglesToPoint(D3DVECTOR(0, 0, 0), D3DVECTOR(x, y, 0.0f));
        // The draws go into separate locals because C++ does not fix the order in which arguments
        // are evaluated. Drawing inside the constructor call could assign the same random sequence
        // to different axes.
        const float sx = fGetRandomFloat(-kSpinMax, kSpinMax) * p.ast_rot_x;
        const float sy = fGetRandomFloat(-kSpinMax, kSpinMax) * p.ast_rot_y;
        const float sz = fGetRandomFloat(-kSpinMax, kSpinMax) * p.ast_rot_z;
        rRotationSpeed = D3DVECTOR(sx, sy, sz);
    }
    cssBodyTransform* centre = group ? dynamic_cast<cssBodyTransform*>(group->prCentre.pGet()) : nullptr;
    // A destroyed centre counts as none, so the rock is placed in the box instead of on a track.
    if (centre && centre->bDestroyed) centre = nullptr;
    if (iAsteroidClass == PLAIN) {
        // Plain rocks without a centre are twice as large: a range of 1 to 3 becomes 2 to 6.
        // Scaling comes before placing, since both placements use the rock's radius.
        const float lo = centre ? p.ast_size_range_min : 2.0f * p.ast_size_range_min;
        const float hi = centre ? p.ast_size_range_max : 2.0f * p.ast_size_range_max;
        vApplyScale(fGetRandomFloat(lo, hi));
    }
    if (!centre) {
        if (!bPlaceInBox(p)) {
            bDestroy(false);
            return;
        }
    } else {
        vPlaceOnTrack(p, group, centre);
    }
    if (group) vJoinGroup(group, &p);
}

// Makes a rock at a known place, drawing no field resources or spin. The scale is applied to plain
// rocks only; others keep the size of their model.
cssAsteroid::cssAsteroid(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position,
                         const D3DVECTOR& angles, const D3DVECTOR* scale, OrbitGroup* group)
    : cssBody(model, unitType, -1, 1, position, position) {
    vSetUp(false, nullptr);
    if (scale && iAsteroidClass == PLAIN) {
        vSetScale(*scale);
        vSetSize(this->model.fRadius, this->model.fRadius, this->model.fRadius);
    }
    vSetDisplayed(1);
    vSetWorldPosition(*this, position);
    // Old and current values are set alike, for the angles below too, so the new rock starts with
    // no movement between them.
    rPositionOld = position;
    RotationVector = angles;
    rAnglesOld = angles;
    vUpdRotationMatrix();
    vUpdWorldMatrix();
    if (group) vJoinGroup(group, group->Params.get());
}

// Shared by both constructors. With field set, resources are drawn from the parameters, and null
// params give a range of 0 to 0; without it the resources stay as the body made them.
void cssAsteroid::vSetUp(bool field, const OrbitParams* params) {
    iTransformType = TRANSFORMTYPE_ASTEROID;
    // Serials start at 0 and count rocks of all fields; vPlaceOnTrack uses them to choose where a
    // fresh random angle is taken.
    iClassSerial = iAsteroidCounter++;
    vAppendNameNumber(iClassSerial);
    iOwner = -1;
    iOrbitGroupId = -1;
    if (pComputer) pComputer->iChangeDoctrine(9);
    const int* group = pFindModelGroup(&model);
    const int code = group ? *group : -1;
    int owner = -1;
    const float resMin = params ? static_cast<float>(params->Resource_Min) : 0.0f;
    const float resMax = params ? static_cast<float>(params->Resource_Max) : 0.0f;
    switch (code) {
        case 3:
        case 4:
            iAsteroidClass = ARTIFACT;
            iArtifactType = code == 3 ? 2 : 3;
            iArtifactIndex = iGetRandomInt(0, 8);
            break;
        case 5:
        case 6:
            iAsteroidClass = MINE;
            owner = code == 5 ? 0 : 1;
            if (field) vSetResources(fGetRandomFloat(resMin, resMax));
            break;
        case 7:
        case 8:
            iAsteroidClass = BASE;
            owner = code == 7 ? 0 : 1;
            break;
        case 9:
            iAsteroidClass = RESOURCES;
            if (field) {
                // The draw is symmetric about zero, so about half of these rocks end up plain and
                // empty. With a maximum of 100, a draw of 40 gives a resource rock holding 40, and
                // a draw of -30 gives a plain rock holding 0.
                const float r = fGetRandomFloat(-resMax, resMax);
                iAsteroidClass = r > 0.0f ? RESOURCES : PLAIN;
                vSetResources(r > 0.0f ? r : 0.0f);
            }
            break;
        case 10:
            iAsteroidClass = RESOURCES;
            if (field) vSetResources(fGetRandomFloat(resMin, resMax));
            break;
        default:
            break;
    }
    PlayerTable& players = Players_Table();
    // Only codes 5 to 8, the mines and bases, set an owner; the other rocks get no team or race.
    if (owner >= 0) {
        iOwner = owner;
        iTeamId = players.iTeam(owner);
        if (field) iRaceId = players.iRace(owner);
        // The owner's side knows its mines and bases for what they are.
        const int count = std::min(players.iPlayerCount(), kPlayerNumMax);
        for (int p = 0; p < count; ++p)
            if (players.bHasPlayer(p) && players.iTeam(p) == iTeamId) aiScanned[p] = 1;
        if (iAsteroidClass == MINE || iAsteroidClass == BASE) Players_Units().vAddBodyTransform(this);
    } else {
        iTeamId = -1;
        iRaceId = -1;
    }
    bIsAccelerated = 0;
    bIsBreaked = 0;
    AsteroidList().insert(AsteroidList().begin(), this);
}

void cssAsteroid::vApplyScale(float s) {
    vSetScaleXYZ(s, s, s);
    vSetSize(model.fRadius, model.fRadius, model.fRadius);
    vUpdWorldMatrix();
}

// The group must not be null. Null params leave the collision and click flags alone. Nothing here
// looks for an earlier entry, so joining twice would list the rock twice; the stored id is what
// the destructor later uses to leave.
void cssAsteroid::vJoinGroup(OrbitGroup* group, const OrbitParams* params) {
    if (params) {
        IsCollidable = params->iCollisionable;
        bIsClickable = params->iInteractive;
    }
    pContacts = nullptr;
    group->asteroids.push_back(this);
    iOrbitGroupId = group->iId;
}

// Tries random points until one is clear of other collidable bodies, and returns false after
// kPlacementTries failures. The rock is really moved to each point tested, so on failure it stays
// at the last one.
bool cssAsteroid::bPlaceInBox(const OrbitParams& p) {
    const D3DVECTOR lo(p.ast_minx, p.ast_miny, p.ast_minz), hi(p.ast_maxx, p.ast_maxy, p.ast_maxz);
    // Half extents and centre of the box: an axis from 10 to 30 gives h = 10 and c = 20.
    const D3DVECTOR h = (hi - lo) * 0.5f;
    const D3DVECTOR c = hi - h;
    // The string's frame: z from its start to its end.
    const D3DVECTOR start(p.afStringStart[0], p.afStringStart[1], p.afStringStart[2]);
    const D3DVECTOR end(p.afStringEnd[0], p.afStringEnd[1], p.afStringEnd[2]);
    D3DVECTOR zs = end - start, xs, ys;
    if (p.iStringMode) {
        // A string whose start and end coincide has no direction, so the world's z axis stands in.
        if (fNormalize(zs) <= 1e-8f) zs = D3DVECTOR(0, 0, 1);
        xs = rCross(D3DVECTOR(0, 1, 0), zs);
        // A string running along the y axis makes the first cross product vanish. For zs = (0, 1,
        // 0) this line yields (0, 0, 1), which is perpendicular to the string.
        if (Magnitude(xs) < 0.0001f) xs = rCross(rCross(zs, D3DVECTOR(0, 0, 1)), zs);
        fNormalize(xs);
        // Already of unit length, as zs and xs are perpendicular unit vectors.
        ys = rCross(zs, xs);
    }
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
        const D3DVECTOR P = rGetRandomD3DVECTOR(lo, hi);
        D3DVECTOR at = P;
        if (!p.iStringMode) {
            // Inside the ellipsoid the box holds (a flat axis holds only its middle).
            auto term = [](float v, float mid, float half) {
                // Avoids dividing by zero on a flat axis; the 2 alone pushes the sum past 1 and
                // rejects the point.
                if (half == 0.0f) return v == mid ? 0.0f : 2.0f;
                const float q = (v - mid) / half;
                return q * q;
            };
            const float e = term(P.x, c.x, h.x) + term(P.y, c.y, h.y) + term(P.z, c.z, h.z);
            // A point halfway out on all three axes sums to 0.75 and is kept; a corner of the box
            // sums to 3 and is not. Rejected points use up an attempt, and roughly half of a full
            // box lies outside the ellipsoid.
            if (detm::sqrtf(e) > 1.0f) continue;
        } else {
            // In string mode the box is measured along the string's axes. A P.z of 50 lies 50
            // units from the start towards the end, and the box, not the end point, limits how far
            // it goes.
            at = start + xs * P.x + ys * P.y + zs * P.z;
        }
        vSetWorldPosition(*this, at);
        rPositionOld = at;
        vUpdWorldMatrix();
        bool free = true;
        for (const cssBodyTransform* b : all) {
            // The rock is skipped because it is itself one of the bodies compared.
            if (b == this || !b->IsCollidable || b->bDestroyed || bIgnoredByPlacement(b->iTransformType)) continue;
            const D3DVECTOR d = b->TranslationVector - at;
            const float r = b->fRadiusMax + fRadiusMax;
            // Squares are compared to save a root. Bodies that just touch are allowed: radii 3 and
            // 2 are free at distance 5 but not at 4.9.
            if (d.x * d.x + d.y * d.y + d.z * d.z < r * r) {
                free = false;
                break;
            }
        }
        if (free) return true;
    }
    return false;
}

// Picks an angle on the current track and gives the rock an orbit mission round the centre, which
// must not be null. It advances p.fCurrentOrbit for the rocks that follow, so the same parameter
// object has to be passed for the whole field.
void cssAsteroid::vPlaceOnTrack(OrbitParams& p, OrbitGroup* group, cssBodyTransform* centre) {
    TrackState& t = Tracks();
    const int32_t groupId = group ? group->iId : -1;
    // Another group or another parameter object starts new tracks instead of filling up the old
    // one.
    if (t.iGroupId != groupId || t.pParams != &p) {
        t = TrackState();
        t.iGroupId = groupId;
        t.pParams = &p;
    }
    if (t.iLeft <= 0) {
        // At least one rock a track, as the count is a divisor below.
        t.iCount = std::max(1, iGetRandomInt(std::max(1, p.ast_per_track_min), std::max(1, p.ast_per_track_max)));
        t.iLeft = t.iCount;
    }
    --t.iLeft;
    const float tilt = fWrap(fGetRandomFloat(-p.ast_plane_span, p.ast_plane_span));
    const int n = t.iCount;
    // With 8 rocks on a track, step is about 0.785 and half about 0.393.
    const float step = kTwoPi / static_cast<float>(n);
    const float half = kTwoPi / static_cast<float>(2 * n);
    float theta;
    // The serial runs across the whole class, so this random restart need not fall on a track's
    // first rock. A count of 1 always lands here.
    if (iClassSerial % n == 0) {
        theta = fGetRandomFloat(0.0f, kTwoPi);
    } else if (p.ast_evenspread) {
        // The advance lies between half a step and one and a half steps, so it averages one step:
        // 0.393 to 1.178 for 8 rocks.
        theta = t.fLastAngle + fGetRandomFloat(half, half + step);
    } else {
        // A radius of 1 replaces a zero orbit to keep the division below defined.
        const float radius = p.fCurrentOrbit > 0.0f ? p.fCurrentOrbit : 1.0f;
        // Leaves a gap that grows with the rock's size and shrinks with the orbit: a rock of
        // radius 10 on an orbit of 300 starts tan(0.05), about 0.05 radians, past the last one.
        const float lo = t.fLastAngle + detm::tanf(1.5f * fRadiusMax / radius);
        theta = fGetRandomFloat(lo, lo + half + step);
    }
    t.fLastAngle = theta;

    const float radius = p.fCurrentOrbit;
    cssOrbit tmpl(1, 0, -1.0f);
    tmpl.fPlaneAngX = p.ast_plane_angleX;
    tmpl.fPlaneAngY = p.ast_plane_angleY;
    tmpl.bCreatePos = 1;
    tmpl.bCreateRefPos = 1;
    tmpl.bCreateRefRelativePos = p.ast_relorbit;
    tmpl.vSetDistance(radius);
    tmpl.vSetAngles(tilt, theta, 0.0f);
    // The angular speed falls as the radius grows, so rocks cover the same distance along any
    // track: ast_speed degrees at radius 1000, half that at 2000. A zero radius gets no speed.
    const float w = radius != 0.0f ? p.ast_speed * kDegree / radius * 1000.0f : 0.0f;
    tmpl.vSetAngularSpeed(0.0f, w, 0.0f);
    prGiveMission(MISSION_ORBIT_POSsnap_FACEno, centre, centre, cssTargetArg::Orbit(&tmpl), 1, 1);
    if (group) {
        group->fMinOrbit = std::min(group->fMinOrbit, radius);
        group->fMaxOrbit = std::max(group->fMaxOrbit, radius);
    }
    t.fLargest = std::max(t.fLargest, fRadiusMax);
    // True just after the first rock of a track is placed: with 5 rocks, iLeft is then 4. The
    // rocks after it use the wider orbit; a largest radius of 10 and a track distance of 5 move it
    // from 300 to 325. The very first serial does not widen it.
    if (t.iLeft == t.iCount - 1 && iClassSerial != 0) {
        p.fCurrentOrbit += 2.0f * t.fLargest + p.ast_track_dist;
        t.fLargest = 0.0f;
    }
    if (p.ast_speed > -0.0001f && p.ast_speed < 0.0001f && !bCentreChainMoves(centre)) {
        // Nothing it circles moves: placed once, then left alone.
        vUpd(1.0f, nullptr);
        // Must follow the update above, which needs the orbit mission to bring the rock to its
        // track. The free mission then replaces the orbit.
        prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
    }
}

// The rock leaves the unit lists before the body's own handling; the destructor repeats the
// removal for rocks deleted without passing here.
void cssAsteroid::vOnDestroy() {
    Players_Units().vRemoveBody(iOwner, this, 0);
    cssBody::vOnDestroy();
}

cssAsteroid::~cssAsteroid() {
    if ((iAsteroidClass == MINE || iAsteroidClass == BASE) && iOwner >= 0 && iOwner < kPlayerNumMax)
        Players_Statistics().vChangeAsteroidBases(iOwner, 1);
    Players_Units().vRemoveBody(iOwner, this, 0);
    auto& list = AsteroidList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Asteroid removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    // The group is found by the stored id, so no pointer to it has to be kept.
    OrbitGroup_vLeave(iOrbitGroupId, this);
    StuffOut("Asteroid destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

// --- The update ---------------------------------------------------------------------------------------

void cssAsteroid::vLookUpOrbitCommand() {
    // Only a free rock or one on an orbit takes the short road; any other
    // head mission (a reach, a tow's belong, an empty queue) is left to the
    // body's update, which runs it.
    iOrbitLookup = ORBIT_NOT_LOOKED;
    // An early return below leaves the state at ORBIT_NOT_LOOKED, which sends vUpd to the body's
    // update and makes it look again next time.
    prOrbitCommand = nullptr;
    const cssMission* head = pGetMission(0);
    if (!head) return;
    if (head->iType == MISSION_FREE) {
        iOrbitLookup = ORBIT_NONE;
        return;
    }
    // Relies on the orbit missions being numbered without foreign kinds between the first and the
    // last.
    if (head->iType < MISSION_ORBIT || head->iType > MISSION_ORBIT_POSsnap_FACEsnap) return;
    cssCommand* c = pFirstCommand(head);
    // The cast is checked here so that vStepOrbit can count on getting an orbit from the cached
    // command.
    if (c && bIsOrbitCommandType(c->iType) && dynamic_cast<cssOrbit*>(c)) {
        iOrbitLookup = ORBIT_COMMAND;
        prOrbitCommand = c;
    }
}

void cssAsteroid::vChooseDisguise() {
    // Cleared first, so each early return below means that the rock is drawn as it is.
    pDisguiseLevel = nullptr;
    const bool looksPlain = !model.name.empty() && model.name[0] == 'A' &&
                            (iAsteroidClass == PLAIN || iAsteroidClass == RESOURCES);
    if (looksPlain) return;
    const int status = Body_Effects().iGetAsteroidStatus(this);
    if (status != 0 && status != 'E') return;
    const int row = iAsteroidModelRow(&model);
    // Rows 12 to 51 are the mine and base models, codes 5 to 8 in the group table.
    if (row < 12 || row > 51) return;
    const std::vector<const cssBodyModel*>& rows = AsteroidModelRows();
    // Chooses among rows 69 to 72, the models of code 10, and the same row always gets the same
    // look: 22 % 4 is 2, so row 22 uses row 71.
    const size_t rich = static_cast<size_t>(69 + row % 4);
    if (rich >= rows.size() || !rows[rich]) return;
    const cssBodyModel* look = rows[rich];
    const int levels = look->iModels();
    // Keeps the level within what this look offers: level 5 of a look with 3 models becomes 2.
    // Level 0 is the row's own model, and level 2 is otherModels[1].
    const int level = std::clamp(static_cast<int>(iLevelOfDetail), 0, levels - 1);
    pDisguiseLevel = level == 0 ? look : &look->otherModels[static_cast<size_t>(level - 1)];
}

// Notes which players have seen through a mine or base. The flag is only set here, not taken back
// when detection drops; the owner's team got its flags in vSetUp.
void cssAsteroid::vMarkScanned() {
    if (iAsteroidClass != MINE && iAsteroidClass != BASE) return;
    PlayerTable& players = Players_Table();
    const int count = std::min(players.iPlayerCount(), kPlayerNumMax);
    for (int p = 0; p < count; ++p) {
        if (!players.bHasPlayer(p)) continue;
        const int team = players.iTeam(p);
        // Two bits a team in the detection word: teams 0 .. 15.
        if (team < 0 || team > 15 || team == iTeamId) continue;
        if (iGetDetection(team) == 3) aiScanned[p] = 1;
    }
}

namespace {
// A ship or formation that waits for nothing: free, defending alone, or a
// member of a formation that is itself idle or a plain group at rest.
bool bIdleForPush(cssBodyTransform* q) {
    const cssMission* head = q->iMissionCount() > 0 ? q->pGetMission(0) : nullptr;
    // An empty queue does not count as idle.
    if (!head) return false;
    if (head->iType == MISSION_FREE) return true;
    const cssMission* second = q->iMissionCount() > 1 ? q->pGetMission(1) : nullptr;
    // Defending is idle only as the sole mission; with something queued behind it, only a BELONG
    // in second place can still qualify.
    if (head->iType == MISSION_DEFEND && q->iMissionCount() == 1) return true;
    const bool belongs = head->iType == MISSION_BELONG ||
                         (head->iType == MISSION_DEFEND && second && second->iType == MISSION_BELONG);
    if (!belongs) return false;
    cssBodyTransform* parent = q->prGetParent(0);
    if (!parent) return false;
    if (parent->iTransformType == TRANSFORMTYPE_FORMATION && parent->iGetFormationUsage() == 1 &&
        parent->iGetFormationUsageType() <= 1)
        return true;
    const cssMission* parentHead = parent->iMissionCount() > 0 ? parent->pGetMission(0) : nullptr;
    return parentHead && parentHead->iType == MISSION_FREE;
}
}  // namespace

// Gives idle ships and formations near a moving rock a speed away from it. It runs before the
// orbit step, so on the short road it uses the movement of the previous step.
void cssAsteroid::vClearTheWay() {
    if (!Bodies().flag_asteroid_push || !bIsClickable) return;
    const D3DVECTOR v = rTranslationSpeed;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return;
    cssBodyTransform* ownParent = prGetParent(0);
    // A rock carried by a formation pushes only for a tow or a line of its own.
    if (ownParent && ownParent->iGetFormationUsage() < 3) return;
    const float speed = Magnitude(v);
    for (stcContact* c = pContacts; c; c = c->pNext) {
        auto* q = dynamic_cast<cssBodyTransform*>(c->prOther);
        if (!q) continue;
        if (q == ownParent || q->prGetParent(0) == this) break;
        if (q->bDestroyed) continue;
        if (q->iTransformType != TRANSFORMTYPE_SHIP && q->iTransformType != TRANSFORMTYPE_FORMATION) continue;
        const int kind = q->iGetUnitType();
        if (kind == 61 || kind == 63) continue;
        const float r = fRadiusMax + q->fRadiusMax;
        const float d2 = c->fDist2;
        // Contacts beyond five times the summed radii are ignored: for a sum of 20, farther than
        // 100. Both sides are squared.
        if (d2 > 25.0f * r * r) continue;
        if (!q->pComputer || q->pComputer->bIsDisabled) continue;
        D3DVECTOR toRock = TranslationVector - q->TranslationVector;
        const float len = Magnitude(toRock);
        if (len >= 1e-8f) toRock = toRock * (1.0f / len);
        // toRock points from the ship to the rock, so a positive product with the rock's speed
        // means the gap is opening.
        if (toRock.x * v.x + toRock.y * v.y + toRock.z * v.z > 0.05f) continue;  // moving away
        if (!bIdleForPush(q)) continue;
        if (r == 0.0f) continue;
        // The push weakens with the square of the distance: when touching, k is 1 and the ship
        // gets the rock's full speed, and at twice that distance k is 4 and it gets a quarter. The
        // two zero tests keep the divisions defined.
        const float k = d2 / (r * r);
        if (k == 0.0f) continue;
        D3DVECTOR pushed = toRock * (-(speed / k));
        // When bodies overlap, k falls below 1 and the push would grow without bound. The cap is
        // the larger of the rock's top speed and a fifth of the ship's: 4 and 50 give 10.
        const float limit = std::max(fTranslationSpeedMax, q->fTranslationSpeedMax / 5.0f);
        const float plen = Magnitude(pushed);
        if (plen > limit && plen >= 1e-8f) pushed = pushed * (limit / plen);
        // Replaces the ship's speed instead of adding to it, so if two rocks push the same ship
        // the later one counts.
        q->rTranslationSpeed = pushed;
    }
}

// The scan marks, disguise and push come first because the short road returns early. That road
// handles free and orbiting rocks; other missions run through cssBody::vUpd.
void cssAsteroid::vUpd(float dt, D3DMATRIX* frame) {
    if (!Bodies().flag_asteroids || bDestroyed) return;
    vChooseDisguise();
    vMarkScanned();
    vClearTheWay();
    if (Bodies().fast_asteroids) {
        // What was cached must still lead the queue (a queue that changed
        // without being cleared may have let it go).
        const cssMission* head = pGetMission(0);
        if ((iOrbitLookup == ORBIT_COMMAND && pFirstCommand(head) != prOrbitCommand) ||
            (iOrbitLookup == ORBIT_NONE && (!head || head->iType != MISSION_FREE)))
            iOrbitLookup = ORBIT_NOT_LOOKED;
        if (iOrbitLookup == ORBIT_NOT_LOOKED) vLookUpOrbitCommand();
        if (iOrbitLookup != ORBIT_NOT_LOOKED) {
            if (iOrbitLookup == ORBIT_COMMAND) {
                vStepOrbit();
            } else {
                vUpdMotion(dt, frame);
                vUpdWorldMatrix();
            }
            // The short road returns before the body's update, so the docking bays are updated
            // here.
            if (cssDockManager* bays = pBaysOf(this)) bays->vUpdateBays();
            return;
        }
    }
    cssBody::vUpd(dt, frame);
    vUpdWorldMatrix();
}

// Turns the cached orbit by one step and puts the rock at the resulting place. Speeds are added
// once a call and not scaled by time. While bit 0 of the world pause is set, only the matrix is
// rebuilt.
void cssAsteroid::vStepOrbit() {
    auto* orbit = dynamic_cast<cssOrbit*>(prOrbitCommand);
    if (!orbit) return;
    if (!(g_iWorldPause & 1)) {
        orbit->rAnglesOld = orbit->RotationVector;
        orbit->RotationVector = rWrap(orbit->RotationVector + orbit->rRotationSpeed);
        // The matrix must hold the new angles before it turns the orbit's offset below.
        orbit->vUpdRotationMatrix();
        orbit->fTurnDone += orbit->fTurnInc;
        D3DVECTOR at;
        vRotateVector(*orbit, at, orbit->TranslationVector);
        // Without a target the rock circles the world's origin. With one at (500, 0, 0) and a
        // turned offset of (100, 0, 0), it lands at (600, 0, 0).
        if (cssWorldTransform* centre = prOrbitCommand->prGetTarget()) {
            // A relative orbit also turns with its centre, so its plane tilts as the centre does;
            // this must precede adding the centre's position.
            if (orbit->bCreateRefRelativePos) {
                D3DVECTOR turned;
                vRotateVector(*centre, turned, at);
                at = turned;
            }
            at = at + centre->TranslationVector;
        }
        // Has to be taken before the move, while TranslationVector still holds the old place.
        // vClearTheWay reads it on the next update.
        rTranslationSpeed = at - TranslationVector;
        vSetWorldPosition(*this, at);
        rPositionOld = at;
        rAnglesOld = RotationVector;
        RotationVector = rWrap(RotationVector + rRotationSpeed);
    }
    vUpdWorldMatrix();
}

void cssAsteroid::vUpd(float dt) {
    // Runs before the bDestroyed test, so a rock destroyed in the course of it is not upgraded.
    cssTransformAI::vUpd(dt);
    // A key read inside the tick would part the peers of a network game.
    if (!bDestroyed && !netLink().bNetworkGame() && Keys_bCommandTriggered(kUpgradeKeyCommand)) iUpgradeBase();
}

void cssAsteroid::vUpdAliases(float dt) {
    if (!Bodies().flag_asteroids || bDestroyed) return;
    cssBody::vUpdAliases(dt);
}

// A disguised rock is listed with its other visible meshes switched off, leaving those whose names
// begin with ASS. The flags are restored straight after the body has added it.
void cssAsteroid::vAddToRenderList(cssScene* scene, cssCamera* camera) {
    cssModel* drawn = pDisguiseLevel && pInstance ? pInstance->pGetModel(iLevelOfDetail) : nullptr;
    if (!drawn) {
        cssBody::vAddToRenderList(scene, camera);
        return;
    }
    // The mine or base on the rock is hidden for this frame's list.
    std::vector<std::pair<cssMesh*, int32_t>> hidden;
    for (cssModelLevel* level : drawn->levels) {
        if (!level) continue;
        for (cssMesh* m : level->meshes)
            if (m && m->bDrawVisible && qel::strnicmp(m->acName, "ASS", 3) != 0) {
                // Only meshes that were visible are noted, with their exact value, so restoring
                // cannot reveal one that was already hidden.
                hidden.emplace_back(m, m->bDrawVisible);
                m->bDrawVisible = 0;
            }
    }
    cssBody::vAddToRenderList(scene, camera);
    for (const auto& [m, clip] : hidden) m->bDrawVisible = clip;
}

// Resources live in the first frame entry. A rock without one reads as 0, and vSetResources
// silently drops what it is given.
float cssAsteroid::fResources() const { return frameStats.empty() ? 0.0f : frameStats[0].fFrameResources; }

void cssAsteroid::vSetResources(float r) {
    if (!frameStats.empty()) frameStats[0].fFrameResources = r;
}

// --- The record ---------------------------------------------------------------------------------------

namespace {
using A = cssAsteroid;

// The record hands over a const rock while the body's dump is called on a non-const one, hence the
// cast.
void vDumpBodyPart(const A& a, cssStream& s) { const_cast<A&>(a).cssBody::vDump(s); }
bool bReadBodyPart(const A& a, cssStream& s, int, qel::RecordRead& out) {
    return const_cast<A&>(a).cssBody::bReadRecord(s, out);
}
void vTakeBodyPart(A& a, qel::RecordRead& read) { a.cssBody::vTakeRecord(read); }

// 1 and the resources, or 0 (a rock without a frame entry).
struct ResourcesRead {
    int32_t bHas = 0;
    float fResources = 0.0f;
};
void vDumpResources(const A& a, cssStream& s) {
    const int32_t has = a.frameStats.empty() ? 0 : 1;
    s << has << "\n";
    if (has) s << a.frameStats[0].fFrameResources << "\n";
}
bool bReadResources(const A&, cssStream& s, int, ResourcesRead& out) {
    s >> out.bHas;
    // A flag other than 0 or 1 fails the read before a value is taken from the stream.
    if (s.bFailed() || (out.bHas != 0 && out.bHas != 1)) return false;
    if (out.bHas) s >> out.fResources;
    return !s.bFailed();
}
void vTakeResources(A& a, ResourcesRead& read) {
    if (read.bHas) a.vSetResources(read.fResources);
}

const qel::RecordDescription<A>& AsteroidRecord() {
    // The order of the entries is the order in the stream, so moving one would make saved records
    // unreadable. A class outside 0 to 4 is refused.
    static const qel::RecordDescription<A> record(
        kAsteroidVersion,
        {qel::field<&A::iOrbitGroupId, A>("", qel::kRecordEndsLine), qel::field<&A::iArtifactType>("", qel::kRecordEndsLine),
         qel::field<&A::iArtifactIndex>("", qel::kRecordEndsLine),
         qel::ranged(qel::field<&A::iAsteroidClass>("", qel::kRecordEndsLine), 0, 4),
         qel::held<A, qel::RecordRead>(&vDumpBodyPart, &bReadBodyPart, &vTakeBodyPart),
         qel::held<A, ResourcesRead>(&vDumpResources, &bReadResources, &vTakeResources, 2)});
    return record;
}
}  // namespace

void cssAsteroid::vDump(cssStream& s) { AsteroidRecord().vDump(*this, s); }

void cssAsteroid::vLoad(cssStream& s) {
    // Loading overwrites iOwner, and the old one is needed to take the rock out of the right
    // player's units.
    const int32_t ownerBefore = iOwner;
    if (!AsteroidRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The owner the record gave takes the rock again below.
    if (ownerBefore >= 0) Players_Units().vRemoveBody(ownerBefore, this, 0);
    if (OrbitGroup* g = pFindOrbitGroup(iOrbitGroupId)) {
        // The rock may already be in this group from its construction, and a second entry would
        // list it twice.
        if (std::find(g->asteroids.begin(), g->asteroids.end(), this) == g->asteroids.end())
            g->asteroids.push_back(this);
    }
    // The cached command may belong to the queue that was there before the load.
    vForgetOrbitCommand();
    if (iOwner >= 0 && Players_Table().iPlayerCount() > 0) Players_Units().vAddBodyTransform(this);
    // Rocks with something on them spin about their up axis only: the
    // strongest of the saved components (a saved (0, y, 0) keeps its y).
    if (iAsteroidClass == RESOURCES || iAsteroidClass == MINE || iAsteroidClass == BASE) {
        // A saved (0.001, -0.003, 0.002) becomes (0, -0.003, 0): sizes are compared without sign,
        // but the sign is kept. On equal sizes the later component wins.
        float spin = rRotationSpeed.x;
        for (float v : {rRotationSpeed.y, rRotationSpeed.z})
            if (std::fabs(v) >= std::fabs(spin)) spin = v;
        rRotationSpeed = D3DVECTOR(0.0f, spin, 0.0f);
    }
}

void cssAsteroid::vSaveReferences(cssStream& s) const {
    // The version that vLoadReferences asks for; the two functions must change together, including
    // the end mark.
    s << static_cast<int32_t>(1) << "\n";
    cssBody::vSaveReferences(s);
    s.vSaveEnd();
}

void cssAsteroid::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, 1)) return;
    cssBody::vLoadReferences(s);
    // A failed read stops before the end mark is consumed and leaves the cached lookup as it was.
    if (s.bFailed()) return;
    s.vLoadEnd();
    // The queue may change with the references: look the command up again.
    vForgetOrbitCommand();
}

void cssAsteroid::vHashState(BodyHash& h) const {
    // Not the class serial: it only places a field's rocks and is not saved.
    cssBody::vHashState(h);
    h.vInt(iAsteroidClass);
    h.vInt(iArtifactType);
    h.vInt(iArtifactIndex);
    h.vInt(iOrbitGroupId);
    // A rock without a frame entry contributes 0 here, the same as one whose resources are spent.
    h.vFloat(fResources());
}
