/*
 * Turns the state of the observed body, the players, the renderer and the camera into positioned,
 * coloured lines of debug text. Info_vDrawBar reads the switches from the settings, lets
 * Info_vComposeBar fill a list of OverlayText with data from the installed InfoBarSource, and
 * hands that list to the text drawer. In editor mode a block with fixed positions is made.
 * Otherwise the report sections run one after the other on a shared Column, whose line counter
 * gives each text the next free row, so the order of the calls is the order on the screen.
 */
#include "game/shell/devtools/infobar.h"

#include <cmath>

#include "game/foundation/reference.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

// Places text on a grid of cells 8 wide and 13 high: column 2, row 3 lands at x = 16, y = 39.
// Nothing limits the row, so a long report simply runs on downwards.
void Info_vDrawLine(std::vector<OverlayText>& out, const std::string& text, int column, int row, DWORD rgb) {
    out.push_back({8 * column, 13 * row, text, rgb, true});
}

// Each number is followed by a space, the last one too: "Pos = " with (1, 2, 3) gives "Pos =
// 1.000000 2.000000 3.000000 ".
std::string Info_vFormatVector(const char* label, const D3DVECTOR& v) {
    return std::string(label) + qel::format("%f %f %f ", static_cast<double>(v.x), static_cast<double>(v.y),
                                            static_cast<double>(v.z));
}

void Info_vDrawListCount(std::vector<OverlayText>& out, const std::vector<const cssReference*>& list, int,
                         const char* name, int* line, DWORD rgb) {
    // Destroyed references that are still listed count in both numbers, while null entries count
    // only in the first. A list of three with one null and one destroyed entry prints "Nbr = 3,
    // Destroyed = 1".
    int destroyed = 0;
    for (const cssReference* r : list)
        if (r && r->bDestroyed) ++destroyed;
    Info_vDrawLine(out, qel::format("%s Nbr = %d, Destroyed = %d", name, static_cast<int>(list.size()), destroyed), 0,
                   (*line)++, rgb);
}

// The table is indexed by shape number, so its order matters. The proximity marker is matched
// before the table is used, and any other number outside 0..7 reads as COLLISION_NONE. The names
// end in a space because the caller appends the other body's name directly.
const char* Info_pcCollisionShapeName(int shape) {
    static const char* const kShapes[8] = {"COLLISION_BOX ",        "COLLISION_HARD ",       "COLLISION_CYLINDER ",
                                           "COLLISION_DBLSPHERE ",  "COLLISION_SOFTSPHERE ", "COLLISION_PROXSPHERE ",
                                           "COLLISION_RING ",       "COLLISION_NONE "};
    if (shape == InfoBarContact::kProximity) return "PROXIMITY ";
    return shape >= 0 && shape < 8 ? kShapes[shape] : kShapes[7];
}

// Returns an index into the mission list, or -1 for an empty one. A passive mission at the head
// gives way to the one behind it: a passive head with three missions gives 1, but a passive head
// on its own gives 0. The kind of the second mission is not looked at.
int Info_iCurrentMission(int headKind, int count) {
    if (count <= 0) return -1;
    return headKind == kInfoPassiveMissionKind && count > 1 ? 1 : 0;
}

// Reads the settings anew on each call, so a changed flag takes effect with the next bar. The
// composing code sees only the returned switches and never the settings themselves.
InfoBarSwitches Info_rSwitchesFromSettings() {
    const DebugSettings& d = g_Settings.Debug;
    InfoBarSwitches on;
    on.bEditor = g_Settings.game_mode == 1;
    on.iPlayerNum = g_Settings.Scenario.player_num;
    on.bPlayer = d.flag_infobar_player != 0;
    on.bRenders = d.flag_infobar_renders != 0;
    on.bMissions = d.flag_infobar_missions != 0;
    on.bStats = d.flag_infobar_stats != 0;
    on.bCollisions = d.flag_infobar_collisions != 0;
    on.bPhysics = d.flag_infobar_physics != 0;
    on.bPhysicsTrn = d.flag_infobar_physics_trn != 0;
    on.bPhysicsRot = d.flag_infobar_physics_rot != 0;
    on.bPhysicsSca = d.flag_infobar_physics_sca != 0;
    on.bPhysicsCam = d.flag_infobar_physics_cam != 0;
    return on;
}

namespace {

// Angles and angular speeds arrive in radians and are converted only here, at the moment of
// printing.
D3DVECTOR rDegrees(const D3DVECTOR& v) { return v * kRadiansToDegrees; }
double dDegrees(float radians) { return static_cast<double>(radians * kRadiansToDegrees); }
// Euclidean length, so (3, 4, 0) gives 5.
double dLength(const D3DVECTOR& v) { return static_cast<double>(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); }

// The column of the game report: one line after the other from the top.
class Column {
public:
    // Keeps a reference to the caller's list, which therefore has to outlive the column.
    explicit Column(std::vector<OverlayText>& out) : m_Out(out) {}
    void vAdd(const std::string& text, DWORD rgb) { Info_vDrawLine(m_Out, text, 0, m_iLine++, rgb); }
    // Leaves an empty row by moving the counter alone; no text entry is made for it.
    void vSkip() { ++m_iLine; }
    // Gives Info_vDrawListCount the same counter that vAdd uses, so lines added by either way
    // follow each other without overlapping.
    int* pLine() { return &m_iLine; }
    std::vector<OverlayText>& Out() { return m_Out; }

private:
    std::vector<OverlayText>& m_Out;
    int m_iLine = 0;
};

// The y positions are fixed multiples of the row height 13 (195 is row 15, 338 is row 26). A part
// that has no data leaves its rows blank, and the other parts stay where they are.
void vEditorBlock(InfoBarSource& source, std::vector<OverlayText>& out) {
    auto at = [&](int y, const std::string& t) { out.push_back({0, y, t, kInfoBlueA, true}); };
    std::string name;
    int resources = 0;
    // The result is not tested: if the source leaves the two variables alone, an empty name and 0
    // are printed.
    source.bViewingPlayer(name, resources);
    at(195, qel::format("%s", name.c_str()));
    at(208, qel::format("Resources: %d", resources));
    InfoBarCamera camera;
    if (source.bCamera(camera)) {
        at(234, Info_vFormatVector("Camera Angles = ", rDegrees(camera.angles)));
        at(247, Info_vFormatVector("Camera world pos = ", camera.worldPosition));
    }
    InfoBarBody b;
    // The player and camera lines added above remain even when no body is observed.
    if (!source.bCurrentBody(b)) return;
    at(273, qel::format("Observing %s", b.name.c_str()));
    at(286, qel::format("RadiusMax = %f", static_cast<double>(b.fRadiusMax)));
    at(299, b.currentMission.empty() ? std::string("Mission MISSION_FREE")
                                     : qel::format("Mission = %s", b.currentMission.c_str()));
    at(325, Info_vFormatVector("Pos = ", b.motion.position));
    at(338, Info_vFormatVector("Angles = ", rDegrees(b.motion.angles)));
}

void vPlayers(const InfoBarSwitches& on, InfoBarSource& source, Column& c) {
    if (!on.bPlayer) return;
    for (int i = 0; i < on.iPlayerNum; ++i) {
        // A new record for each player, so that values or heroes of the previous one cannot carry
        // over if the source fills only some of the fields.
        InfoBarPlayer p;
        source.vPlayer(i, p);
        c.vAdd(qel::format("Player%d ", i), kInfoBlueB);
        c.vAdd(qel::format("  Res:%d", p.iResources), kInfoBlueB);
        c.vAdd(qel::format("  Total Res:%d", p.iTotalResources), kInfoBlueB);
        c.vAdd(qel::format("  Ships Built:%d", p.iShipsBuilt), kInfoBlueB);
        c.vAdd(qel::format("  Current Fleet:%d", p.iCurrentFleet), kInfoBlueB);
        c.vAdd(qel::format("  Largest Fleet:%d", p.iLargestFleet), kInfoBlueB);
        c.vAdd(qel::format("  Ships Killed:%d", p.iShipsKilled), kInfoBlueB);
        c.vAdd(qel::format("  Ships Lost:%d", p.iShipsLost), kInfoBlueB);
        c.vAdd(qel::format("  Research Done:%d", p.iResearchDone), kInfoBlueB);
        c.vAdd(qel::format("  Prototypes Done:%d", p.iPrototypesDone), kInfoBlueB);
        c.vAdd(qel::format("  Max Tech:%d", p.iMaxTech), kInfoBlueB);
        // A player without research to do has none of it done.
        int percent = p.iResearchTotal > 0
                          ? static_cast<int>(static_cast<float>(p.iResearchDone) / p.iResearchTotal * 100.0f)
                          : 0;
        // The share is computed in float, since an integer division would give 0 until all
        // research is done, and is then truncated: 3 of 8 is 37.5 and prints as 37.
        c.vAdd(qel::format("  Researched:%d percent", percent), kInfoBlueB);
        for (const auto& [hero, kills] : p.heroes)
            c.vAdd(qel::format("  Hero %s Kills: %d ", hero.c_str(), kills), kInfoBlueB);
        c.vSkip();
    }
}

void vRenders(const InfoBarSwitches& on, InfoBarSource& source, Column& c) {
    if (!on.bRenders) return;
    // Indexed by list number, so the names must stay in the order of the INFO_LIST_ constants.
    // Because the size is given, a forgotten name would compile and leave a null pointer at the
    // end.
    static const char* const kLists[INFO_LIST_COUNT] = {
        "BodyTransform", "Formation", "Sun",    "Fog",       "Dust",      "Planet",   "Asteroid",   "Asteroid Cluster",
        "Character",     "Ship",      "Satellite", "Portal", "Impact",    "Shield",   "Explosion",  "Beam",
        "Blaster",       "Missile",   "Particle",  "Scanner", "Mine Group", "Mine"};
    // The lists followed by their body server's size.
    static const std::pair<int, const char*> kServers[INFO_SERVER_COUNT] = {
        {INFO_LIST_IMPACT, "rImpactServer size %d"}, {INFO_LIST_SHIELD, "rShieldServer size %d"},
        {INFO_LIST_EXPLOSION, "rExplosionServer size %d"}, {INFO_LIST_BEAM, "rBeamServer size %d"},
        {INFO_LIST_BLASTER, "rBlasterServer size %d"}, {INFO_LIST_SCANNER, "rScannerServer size %d"}};
    InfoBarCounters n;
    // One call fetches all the counters, and every line of this section is printed from that
    // record.
    source.vCounters(n);
    c.vAdd(qel::format("Object - Total= %d  Culled= %d  Visible= %d", n.aiObjects[0], n.aiObjects[1], n.aiObjects[2]),
           kInfoYellow);
    c.vAdd(qel::format("Polygon - Total= %d  Culled= %d  Visible= %d", n.aiPolygons[0], n.aiPolygons[1],
                       n.aiPolygons[2]),
           kInfoYellow);
    c.vAdd(qel::format("command max %d, order max %d, mission max %d", n.iCommandMax, n.iOrderMax, n.iMissionMax),
           kInfoBlueB);
    for (int i = 0; i < INFO_LIST_COUNT; ++i) {
        // Writes straight into the output list, advancing the column's counter through the
        // pointer.
        Info_vDrawListCount(c.Out(), n.lists[i], 0, kLists[i], c.pLine(), kInfoYellow);
        // Two different indices meet here: the position in kServers selects the size in
        // aiServerSizes, and the first member of the pair names the list after which the line
        // appears. A new entry must therefore be placed in the order of aiServerSizes. Its text
        // serves as the format and needs exactly one "%d".
        for (int s = 0; s < INFO_SERVER_COUNT; ++s)
            if (kServers[s].first == i) c.vAdd(qel::format(kServers[s].second, n.aiServerSizes[s]), kInfoYellow);
    }
    c.vAdd(qel::format("rNodeServer size %d", n.iNodeServerFree), kInfoYellow);
    c.vAdd("Missions Servers:", kInfoYellow);
    for (const auto& [pool, count] : n.pools) c.vAdd(qel::format("%s %d", pool.c_str(), count), kInfoYellow);
    c.vAdd(qel::format("MissionAutoScanDestructCount = %d", n.iAutoScanDestruct), kInfoYellow);
    c.vAdd(qel::format("MissionAutoScanDestructBaseCount = %d", n.iAutoScanDestructBase), kInfoYellow);
    c.vAdd(qel::format("OrderJoinFormationDestructCount = %d", n.iJoinFormationDestruct), kInfoYellow);
    c.vAdd(qel::format("OrderJoinFormationDestructBaseCount = %d", n.iJoinFormationDestructBase), kInfoYellow);
    c.vAdd(qel::format("Nbr Missions Updates = %d", n.iMissionUpdates), kInfoYellow);
    c.vSkip();
}

// Has no switch of its own: whenever the game report is made, these lines are in it.
void vBody(const InfoBarBody& b, Column& c) {
    auto add = [&](const std::string& t) { c.vAdd(t, kInfoYellow); };
    add(qel::format("Observing %s", b.name.c_str()));
    add(qel::format("Observing %d", b.iBodyId));
    add(qel::format("Owner is %d", b.iOwner));
    if (b.bInFormation) {
        add(qel::format("Formation %s in combat", b.bFormationCombat ? "is" : "is NOT"));
        add(qel::format("Formation %s turning", b.bFormationTurning ? "is" : "is NOT"));
        add(qel::format("Formation %s rolling", b.bFormationRolling ? "is" : "is NOT"));
    }
    // std::to_string chooses its overload by the field's type, so the "%s" stays correct whatever
    // the width of the integer.
    add(qel::format("Ref Count = %s", std::to_string(b.iRefCount).c_str()));
    add(qel::format("Update level = %s", std::to_string(b.iListLevel).c_str()));
    // vScene uses the same limit for the visibility state, so a change of the kind numbers
    // concerns both places.
    if (b.iKind >= 9) {
        add(qel::format("Current LOD = %s", std::to_string(b.iLod).c_str()));
        add(qel::format("Body Z Value = %f", static_cast<double>(b.fZValue)));
    }
    add(qel::format("Refresh Frame = %d", b.iRefreshFrame));
    add(Info_vFormatVector("Radius = ", b.radius));
    add(qel::format("RadiusMax = %f", static_cast<double>(b.fRadiusMax)));
    add(qel::format("Mass = %f", static_cast<double>(b.fMass)));
    add(qel::format("Speed Max = %f", static_cast<double>(b.fSpeedMax)));
    add(qel::format("Accel Max = %f", static_cast<double>(b.fAccelMax)));
    add(qel::format("Rot speed Max = %f", dDegrees(b.fRotSpeedMax)));
    add(qel::format("Rot accel Max = %f", dDegrees(b.fRotAccelMax)));
}

// The follow lines of the attack (follow and shadow modes) and follow groups.
void vFollowLines(const InfoBarCommand& k, Column& c) {
    auto add = [&](const std::string& t) { c.vAdd(t, kInfoYellow); };
    add(k.bForward ? "   Follow is FORWARD" : "   Follow is BACKWARD");
    add(k.bRelative ? "   Follow is RELATIVE" : "   Follow is ABSOLUTE");
    add(qel::format("   MoveTol = %f", static_cast<double>(k.fMoveTol)));
    add(qel::format("   Current Marker = %d", k.iCurrentMarker));
    add(qel::format("      Nbr = %d", k.iMarkerCount));
    add(Info_vFormatVector("      Scale = ", k.markerScale));
    add(Info_vFormatVector("      Offset = ", k.markerOffset));
}

// One command record serves all groups, and the group decides which of its fields are printed.
// There is no default case: a group without a case of its own adds no lines, and a compiler that
// checks enum switches can report it.
void vCommandGroup(const InfoBarCommand& k, Column& c) {
    auto add = [&](const std::string& t) { c.vAdd(t, kInfoYellow); };
    auto f = [](float v) { return static_cast<double>(v); };
    // Points into the command's own string, so it is good only as long as the record lives
    // unchanged.
    const char* target = k.target.c_str();
    switch (k.group) {
        case InfoCommandGroup::None:
            break;
        case InfoCommandGroup::Attack: {
            static const char* const kModes[3] = {"SHADOW", "FOLLOW", "MOVE"};
            // A mode outside 0..2 is turned into INFO_ATTACK_MOVE before it is used as an index.
            // Such a command also prints no follow lines, because the test below uses the
            // corrected value.
            int mode = k.iAttackMode >= 0 && k.iAttackMode < 3 ? k.iAttackMode : INFO_ATTACK_MOVE;
            add(qel::format("Attacking = %s", target));
            add(qel::format("   Distance = %f", f(k.fDistance)));
            add(qel::format("   Real Distance = %f", f(k.fRealDistance)));
            add(Info_vFormatVector("   MoveOff = ", k.moveOff));
            add(Info_vFormatVector("   FaceOff = ", k.faceOff));
            add(qel::format("   Attack mode = %s", kModes[mode]));
            if (mode != INFO_ATTACK_MOVE) vFollowLines(k, c);
            break;
        }
        // Shares its first lines with the attack group and then adds the two distances that only
        // this group prints.
        case InfoCommandGroup::Follow:
            vFollowLines(k, c);
            add(qel::format("      Mean dist = %f", f(k.fMeanDist)));
            add(qel::format("      Current dist = %f", f(k.fCurrentDist)));
            break;
        case InfoCommandGroup::Pursue:
            add(qel::format("   Pursuing = %s", target));
            add(qel::format("   Distance = %f", f(k.fDistance)));
            add(qel::format("   Real Distance = %f", f(k.fRealDistance)));
            add(Info_vFormatVector("   MoveOff = ", k.moveOff));
            add(Info_vFormatVector("   FaceOff = ", k.faceOff));
            add(qel::format("   Move Snapped = %d", k.iMoveSnapped));
            add(qel::format("   Move Forever = %d", k.iMoveForever));
            add(qel::format("   bMovingDone = %d", k.iMovingDone));
            add(qel::format("   Move Tolerance = %f", f(k.fMoveTolerance)));
            add(qel::format("   Move Off Rel = %d", k.iMoveOffRel));
            add(qel::format("   Move In Sync = %d", k.iMoveInSync));
            add(qel::format("   bComputeStopDistance = %d", k.iComputeStopDistance));
            add(qel::format("   fStopDistance = %f", f(k.fStopDistance)));
            add(qel::format("   bComputeMoveDistance = %d", k.iComputeMoveDistance));
            add(qel::format("   fMoveDistance = %f", f(k.fMoveDistance)));
            add(k.bReachingDone ? "   bReachingDone = true" : "   bReachingDone = false");
            break;
        case InfoCommandGroup::Orbit:
            add(qel::format("Orbiting = %s", target));
            add(qel::format("   Orbit radius = %f", f(k.fOrbitRadius)));
            add(qel::format("   Real orbit radius = %f", f(k.fRealOrbitRadius)));
            add(qel::format("   Orbit speed = %f", f(k.fOrbitSpeed)));
            add(qel::format("   Turns to do = %f", f(k.fTurnsToDo)));
            add(qel::format("   Turns done = %f", f(k.fTurnsDone)));
            add(Info_vFormatVector("   MoveOff = ", k.moveOff));
            add(Info_vFormatVector("   FaceOff = ", k.faceOff));
            break;
        case InfoCommandGroup::Colocate:
            add(qel::format("   Colocating = %s", target));
            add(Info_vFormatVector("   MoveOff = ", k.moveOff));
            break;
        case InfoCommandGroup::Face:
            add(qel::format("   Facing = %s", target));
            add(Info_vFormatVector("   FaceOff = ", k.faceOff));
            add(qel::format("   HasFaceUp = %d", k.iHasFaceUp));
            add(Info_vFormatVector("   FaceUp = ", k.faceUp));
            break;
    }
}

void vMissions(const InfoBarSwitches& on, const InfoBarBody& b, Column& c) {
    auto add = [&](const std::string& t) { c.vAdd(t, kInfoYellow); };
    // With the switch off, or for a destroyed body, a single line stands in for the whole section,
    // and the mission and command records are not read.
    if (!on.bMissions || b.bDestroyed) {
        add(qel::format("Current Command = %s", b.currentOrder.c_str()));
        return;
    }
    add(qel::format("Update list size = %d", b.iUpdateListSize));
    for (const InfoBarMission& m : b.missions) add(qel::format("Mission = %s, %d", m.name.c_str(), m.iPriority));
    // The head's kind is read only when there is a head. The -1 passed for an empty list has no
    // effect, since a count of 0 already gives -1. With a passive head and one more mission the
    // result is 1, so the orders of the second mission are listed.
    int at = Info_iCurrentMission(b.missions.empty() ? -1 : b.missions[0].iKind, static_cast<int>(b.missions.size()));
    if (at >= 0) {
        const InfoBarMission* current = &b.missions[static_cast<size_t>(at)];
        for (const InfoBarOrder& o : current->orders) add(qel::format("Order = %s, %d", o.name.c_str(), o.iPriority));
        // Only the first order's commands are listed, and the emptiness test protects the access
        // to orders[0].
        if (!current->orders.empty())
            for (const InfoBarCommandLine& k : current->orders[0].commands)
                add(qel::format("Command = %s, %d", k.name.c_str(), k.iPriority));
    }
    const InfoBarCommand& k = b.command;
    // The lists above are printed even when no command record is present; only the details need
    // it.
    if (!k.bPresent) return;
    add(qel::format("Current Command = %s", k.name.c_str()));
    add(qel::format(" Id = %d", k.iId));
    add(qel::format(" Check Level = %d", k.iCheckLevel));
    add(qel::format(" First Upd = %d", k.iFirstUpd));
    add(qel::format(" Flow = %d", k.iFlow));
    add(qel::format(" Oper = %d", k.iOper));
    vCommandGroup(k, c);
}

void vComponents(const InfoBarSwitches& on, const InfoBarBody& b, Column& c) {
    if (!on.bStats) return;
    auto f = [](float v) { return static_cast<double>(v); };
    for (const InfoBarComponent& p : b.components) {
        const char* name = p.name.c_str();
        // Stays empty for a kind without a case, and the vAdd after the switch then still uses up
        // a row.
        std::string t;
        switch (p.kind) {
            case InfoComponentKind::Frame:
                t = qel::format("Frame%d (%s) = %f, %f", p.iIndex, name, f(p.fValue), f(p.fValue2));
                break;
            case InfoComponentKind::Generator:
                t = qel::format("Generator%d (%s) = %f", p.iIndex, name, f(p.fValue));
                break;
            case InfoComponentKind::Sensor:
                t = qel::format("Sensor%d (%s) ", p.iIndex, name);
                break;
            case InfoComponentKind::Interior:
                // For an interior the name field holds the occupant and not the component's own
                // name.
                t = qel::format("Interior%d has occupant %s", p.iIndex, name);
                break;
            case InfoComponentKind::Shield:
                t = qel::format("Shield%d (%s) = %f", p.iIndex, name, f(p.fValue));
                break;
            case InfoComponentKind::Weapon:
                t = qel::format("Weapon%d (%s) = %f", p.iIndex, name, f(p.fValue));
                break;
        }
        c.vAdd(t, kInfoLightGreen);
    }
}

// Used for the body's contacts and for the camera's. The count comes from the source and not from
// the size of entries, so it need not equal the number of lines that follow.
void vContactLines(const InfoBarCollisions& k, Column& c) {
    c.vAdd(qel::format("Nbr Collision = %d", k.iCount), kInfoLightGreen);
    for (const InfoBarContact& e : k.entries) {
        std::string t = Info_pcCollisionShapeName(e.iShape);
        // Kind 0 gets a fixed text, and its name field is ignored. Otherwise shape 0 against
        // "Rock" at distance 2.5 gives "COLLISION_BOX Rock 2.500000".
        t += e.iOtherKind == 0 ? std::string("WORLDTRANSFORM has no name") : e.other;
        t += qel::format(" %f", static_cast<double>(e.fDistance));
        c.vAdd(t, kInfoBlueA);
    }
}

void vCollisions(const InfoBarSwitches& on, InfoBarSource& source, const InfoBarBody& b, Column& c) {
    if (!on.bCollisions) return;
    c.vAdd(b.bCollidable ? "Body is collisionnable" : "Body is not collisionnable", kInfoLightGreen);
    InfoBarCollisionTotals t;
    // The totals are asked of the source separately, while the contacts printed after them belong
    // to the observed body.
    source.vCollisionTotals(t);
    c.vAdd(qel::format("Total Collisions = %d", t.iTotalCollisions), kInfoLightGreen);
    c.vAdd(qel::format("Max Collisions = %d", t.iMaxCollisions), kInfoLightGreen);
    c.vAdd(qel::format("Total Proximities = %d", t.iTotalProximities), kInfoLightGreen);
    c.vAdd(qel::format("Max Proximities = %d", t.iMaxProximities), kInfoLightGreen);
    vContactLines(b.collisions, c);
}

void vPhysics(const InfoBarSwitches& on, InfoBarSource& source, const InfoBarBody& b, Column& c) {
    // This switch governs the whole section: the translation, rotation, scale and camera switches
    // have no effect while it is off.
    if (!on.bPhysics) return;
    const InfoBarMotion& m = b.motion;
    auto add = [&](const std::string& t) { c.vAdd(t, kInfoBlueA); };
    c.vAdd(m.bBreaked ? "Body is breaked" : "Body is not breaked", kInfoLightGreen);
    c.vAdd(m.bAccelerated ? "Body is accelerated" : "Body is not accelerated", kInfoLightGreen);
    if (on.bPhysicsTrn) {
        add(Info_vFormatVector("Pos = ", m.position));
        add(Info_vFormatVector("Speed = ", m.speed));
        add(qel::format("Speed Value = %f", dLength(m.speed)));
        add(Info_vFormatVector("Accel = ", m.accel));
        add(qel::format("Accel Value = %f", dLength(m.accel)));
    }
    if (on.bPhysicsRot) {
        add(Info_vFormatVector("Angles = ", rDegrees(m.angles)));
        add(Info_vFormatVector("RotSpeed = ", rDegrees(m.rotSpeed)));
        // The vector is converted before its length is taken, so the value is in degrees like the
        // line above it.
        add(qel::format("RotSpeed Value = %f", dLength(rDegrees(m.rotSpeed))));
        add(Info_vFormatVector("RotAccel = ", rDegrees(m.rotAccel)));
    }
    if (on.bPhysicsSca) {
        add(Info_vFormatVector("Scale = ", m.scale));
        add(Info_vFormatVector("ScaSpeed = ", m.scaSpeed));
        add(qel::format("ScaSpeed Value = %f", dLength(m.scaSpeed)));
        add(Info_vFormatVector("ScaAccel = ", m.scaAccel));
    }
    InfoBarCamera cam;
    // The switch is tested first, so the source is not asked for a camera that would not be shown.
    // Without a camera the whole block is left out.
    if (on.bPhysicsCam && source.bCamera(cam)) {
        add(qel::format("Cam id = %d", cam.iId));
        add(qel::format("Cam mode = %s", cam.mode.c_str()));
        add(qel::format("Cam command = %s", cam.command.c_str()));
        add(Info_vFormatVector("Cam Angles = ", rDegrees(cam.angles)));
        add(Info_vFormatVector("Cam pos = ", cam.position));
        add(Info_vFormatVector("Cam world pos = ", cam.worldPosition));
        add(Info_vFormatVector("Cam RotSpeed = ", rDegrees(cam.rotSpeed)));
        add(qel::format("Speed Max = %f", static_cast<double>(cam.fSpeedMax)));
        add(qel::format("Accel Max = %f", static_cast<double>(cam.fAccelMax)));
        add(qel::format("Rot speed Max = %f", dDegrees(cam.fRotSpeedMax)));
        add(qel::format("Rot accel Max = %f", dDegrees(cam.fRotAccelMax)));
        add(cam.bBreaked ? "Camera is breaked" : "Camera is not breaked");
        add(cam.bAccelerated ? "Camera is accelerated" : "Camera is not accelerated");
        vContactLines(cam.collisions, c);
    }
}

void vScene(InfoBarSource& source, const InfoBarBody& b, Column& c) {
    InfoBarScene s;
    // Near, far and field of view are packed into a vector only to reuse the formatter. The third
    // value is converted to degrees, so about 1.047 radians prints as roughly 60.
    if (source.bScene(s))
        c.vAdd(Info_vFormatVector("Scene(n, f, fov) = ", D3DVECTOR(s.fNear, s.fFar, s.fFov * kRadiansToDegrees)),
               kInfoBlueA);
    if (b.iKind >= 9) {
        static const char* const kStates[3] = {"OBJ_NOT_VISIBLE", "OBJ_VISIBLE", "OBJ_CLIPPED"};
        int v = b.iVisibilityState;
        // A state outside 0..2 is shown as OBJ_NOT_VISIBLE and never used as an index.
        c.vAdd(v >= 0 && v <= 2 ? kStates[v] : kStates[0], kInfoLightGreen);
    }
}

}  // namespace

// Appends to the list without clearing it, so the caller must pass an empty one to get this bar
// alone.
void Info_vComposeBar(const InfoBarSwitches& on, InfoBarSource& source, std::vector<OverlayText>& out) {
    if (on.bEditor) {
        vEditorBlock(source, out);
        return;
    }
    InfoBarBody b;
    // This also leaves out the player and renderer sections, although they print nothing about the
    // body.
    if (!source.bCurrentBody(b)) return;  // no bar without a current body
    Column c(out);
    // All the sections read the same body record fetched above, so their lines agree with each
    // other. Moving a call moves its block of lines on the screen.
    vPlayers(on, source, c);
    vRenders(on, source, c);
    vBody(b, c);
    vMissions(on, b, c);
    vComponents(on, b, c);
    vCollisions(on, source, b, c);
    vPhysics(on, source, b, c);
    vScene(source, b, c);
}

void Info_vDrawBar(IDirectDrawSurface4* surface) {
    std::vector<OverlayText> texts;
    Info_vComposeBar(Info_rSwitchesFromSettings(), qel::Installed<InfoBarSource>::get(), texts);
    // An empty list, as when no body is observed outside the editor, skips the drawing call
    // altogether.
    if (!texts.empty()) DebugText_bDraw(surface, texts);
}
