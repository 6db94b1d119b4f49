/*
 * Makes a small walking figure: a model of five nodes and the files that animate it. One table of
 * states drives the writing, so that the state definitions, motions, animation files and
 * transitions agree in name and number. The animations are built in memory as key tracks, turned
 * into bytes and then written to the folder under the given root. Only the walking state moves;
 * the other states hold a still pose.
 */
#include "game/bodies/testing/commando.h"

#include <cmath>
#include <vector>

#include "game/Lib/animation/Anim.h"
#include "game/Lib/animation/NameMgr.h"
#include "game/bodies/characteranimation.h"
#include "platform/fs/fs.h"

namespace {

// The states of the commando's machine: name and movement type flag.
struct StateRow {
    const char* name;
    // The flag is written next to UPRIGHT in the state's definition, one from each group of the
    // flag file.
    const char* flag;
    int frames;
};
const StateRow kStates[] = {
    {"Standing", "STANDING", 20},      {"Walking", "WALKING", 20},          {"HoverTwo", "HOVERTWO", 20},
    {"Hover", "HOVER", 20},            {"Landing", "LANDING", 20},          {"Flying", "FLYING", 20},
    {"TakeOff", "TAKEOFF", 20},        {"RepairLow", "REPAIRLOW", 20},      {"RepairLowLoop", "REPAIRLOWLOOP", 20},
    {"RepairLowBack", "REPAIRLOWBACK", 20}, {"Entering", "ENTERING", 100}, {"EnteringFire", "ENTERINGFIRE", 20},
    {"HitFromBottom", "HITFROMBOTTOM", 20}, {"Floating", "FLOATING", 100},
};

// The flag groups: posture, then the movement types in the character's
// numbering (their log names; the first value stands for none).
std::string FlagFile() {
    // NOMOVEMENT takes place 0 of the movement group, so the loop starts at 1 and each type's
    // place in the list equals its number.
    std::string text = "CHARACTER\nCHARACTER _UPRIGHT\nUPRIGHT _MOVEMENT\n  NOMOVEMENT";
    for (int type = 1; type < MOVEMENT_TYPE_COUNT; ++type) text += std::string(" ") + pcMovementTypeName(type);
    return text + "\n";
}

const char* const kParts[] = {"BODY01_S01", "GUN01_S01", "FOOT01_S01", "FOOT02_S01"};

// The quaternion takes the cosine first and works on half the angle, hence 360 and not 180: 30
// degrees gives about (0.966, 0.259, 0, 0).
cssQuaternion AboutX(float degrees) {
    const float half = degrees * 3.1415927f / 360.0f;
    return cssQuaternion(std::cos(half), std::sin(half), 0.0f, 0.0f);
}

// One cycle: the root moves by `stride` a frame along z; the feet swing
// against each other by `swing` degrees. The file's bytes into `bytes`.
bool bMakeAnimation(std::string& bytes, int frames, float stride, float swing) {
    auto* f = new AnimatedFrames;
    f->iFrameCount = frames;
    AnimationKeys* root = new AnimationKeys(frames);
    root->pName = GlobalNameManager.pAddName("");
    D3DVECTOR a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, stride * static_cast<float>(frames - 1));
    // Adding a key returns the track to go on with, so the result must be taken back each time
    // before the track is handed to the frames.
    root = root->pAddTranslationKey(0.0f, &a);
    // The last key sits on the last frame, frames - 1. With 20 frames and a stride of 0.1 the root
    // reaches z = 1.9 at frame 19. Without a stride the single key at 0 is enough.
    if (stride != 0.0f) root = root->pAddTranslationKey(static_cast<float>(frames - 1), &b);
    f->vAddTrack(root);
    for (const char* part : kParts) {
        AnimationKeys* k = new AnimationKeys(frames);
        k->pName = GlobalNameManager.pAddName(part);
        // Only FOOT01 passes as left and FOOT02 as right. BODY01 has the same digits in these
        // places, which is why the first letter is tested too.
        const bool left = part[4] == '0' && part[5] == '1' && part[0] == 'F';
        const bool right = part[4] == '0' && part[5] == '2' && part[0] == 'F';
        const float s = left ? swing : right ? -swing : 0.0f;
        cssQuaternion q0 = AboutX(-s), q1 = AboutX(s);
        k = k->pAddRotationKey(0.0f, &q0);
        // A swing of 30 over 20 frames takes the left foot from -30 degrees at frame 0 to 30 at
        // frame 10, and the right foot the other way. Parts without a swing keep one key at no
        // rotation.
        if (s != 0.0f) k = k->pAddRotationKey(static_cast<float>(frames / 2), &q1);
        f->vAddTrack(k);
    }
    // The bytes are taken before the frames are released.
    const bool ok = f->bSaveToMemory(bytes);
    f->vRelease();
    return ok;
}

BodyNode Node(const char* part, int type, D3DVECTOR lo, D3DVECTOR hi, D3DVECTOR pivot) {
    BodyNode n;
    n.partName = part;
    std::string name = part;
    // The node's name ends before the first mark, so "BODY01!S01" gives "BODY01" while partName
    // keeps the whole text. A part without a mark is used as it is.
    const size_t cut = name.find_first_of("!*#_");
    n.name = cut == std::string::npos ? name : name.substr(0, cut);
    n.iAliasType = type;
    n.rMin = lo;
    n.rMax = hi;
    n.rPivot = pivot;
    n.iVertexCount = 8;
    return n;
}

}  // namespace

cssBodyModel CommandoModel() {
    cssBodyModel m;
    m.name = "CMDO";
    m.fRadius = 2.0f;
    m.nodes.push_back(Node("SKIN01_S01", MESHALIAS_NONE, D3DVECTOR(-0.5f, 0, -0.3f), D3DVECTOR(0.5f, 1.8f, 0.3f),
                           D3DVECTOR(0, 0, 0)));
    m.nodes.push_back(Node("BODY01!S01", MESHALIAS_TRANSFORM, D3DVECTOR(-0.4f, 0.5f, -0.2f),
                           D3DVECTOR(0.4f, 1.6f, 0.2f), D3DVECTOR(0, 1.0f, 0)));
    m.nodes.push_back(Node("GUN01!S01", MESHALIAS_TRANSFORM, D3DVECTOR(-0.05f, -0.05f, 0.0f),
                           D3DVECTOR(0.05f, 0.05f, 0.6f), D3DVECTOR(0.3f, 1.2f, 0.2f)));
    // The parent is an index into m.nodes, and 1 is BODY01. A node put in before the body would
    // shift it, and this line must directly follow the adding of the gun.
    m.nodes.back().iParent = 1;
    m.nodes.push_back(Node("FOOT01!S01", MESHALIAS_TRANSFORM, D3DVECTOR(-0.1f, -0.05f, -0.15f),
                           D3DVECTOR(0.1f, 0.05f, 0.25f), D3DVECTOR(-0.2f, 0.0f, 0.0f)));
    m.nodes.push_back(Node("FOOT02!S01", MESHALIAS_TRANSFORM, D3DVECTOR(-0.1f, -0.05f, -0.15f),
                           D3DVECTOR(0.1f, 0.05f, 0.25f), D3DVECTOR(0.2f, 0.0f, 0.0f)));
    return m;
}

// Returns false as soon as the folder, an animation or a write fails; files already written by
// then stay where they are.
bool bWriteCommandoAnimations(const std::string& root, float stride, float swing) {
    const std::string folder = root + "/qeldata/animations/cmdo";
    if (!qel::fs::makeDirectories(folder)) return false;
    // The files are scratch of a test or a lab run (a folder of its own,
    // made for a world and removed with it): they are not flushed to disk,
    // which a scenario reloaded at every tick of a sweep would wait on for
    // each of them.
    qel::fs::FolderWriter out(folder, false);
    if (!out.isOpen()) return false;
    auto put = [&out](const std::string& name, const std::string& bytes) {
        return out.write(name, bytes.data(), bytes.size());
    };
    std::string stm =
        "STATE_MACHINE_DEFINITION MovementStateMachine\n"
        "INITIAL_MACHINE_STATE HoverTwo\n"
        "STATE_FLAGS_FILENAME stateflags.txt\n"
        "REFERENCE_HIERARCHY_FILENAME hierarchy.txt\n";
    // The count comes from the table, so a new row needs no other change here. The initial state
    // named above must remain one of the rows.
    const int count = static_cast<int>(sizeof kStates / sizeof kStates[0]);
    stm += "NB_STATES " + std::to_string(count) + "\n";
    int y = 100;
    for (const StateRow& s : kStates) {
        // The place grows before it is used, so the first state stands at 140 and the next at 180.
        // The motion is the state's name with an "M" behind it, and the loop below must define it
        // under the same name.
        stm += std::string("STATE_DEFINITION ") + s.name + "\n  EDITION_LOCATION 100 " + std::to_string(y += 40) +
               "\n  NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT " + s.flag + "\n  USING_MOTION_DEFINITION " + s.name +
               "M\n";
    }
    for (const StateRow& s : kStates) {
        std::string file = s.name;
        // The file name is the state's name in capitals: HoverTwo refers to HOVERTWO and its bytes
        // go to HOVERTWO.ANI.
        for (char& c : file) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        stm += std::string("MOTION_DEFINITION ") + s.name +
               "M\n  BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME " + file + "\n";
        const bool walks = std::string(s.name) == "Walking";
        std::string animation;
        if (!bMakeAnimation(animation, s.frames, walks ? stride : 0.0f, walks ? swing : 0.0f) ||
            !put(file + ".ANI", animation))
            return false;
    }
    for (const StateRow& from : kStates) {
        // Every state leads to each of the others but not to itself, hence count - 1: the 14 rows
        // give 13 transitions each, 182 in all.
        stm += std::string("STATE_TRANSITIONS_DEFINITION ") + from.name + "\n  NB_TRANSITIONS " +
               std::to_string(count - 1) + "\n";
        // Rows are told apart by address, so both loops must go by reference; with copies a state
        // would no longer recognise itself.
        for (const StateRow& to : kStates)
            if (&to != &from)
                stm += std::string("  TRANSITION_DEFINITION INITIAL_STATE ") + from.name + " FINAL_STATE " + to.name +
                       " INTERPOLATION_TIME 2\n";
    }
    // The state machine is written last, and only once the animations and the flag file it refers
    // to have been written.
    return put("stateflags.txt", FlagFile()) && put("statemachine.stm", stm);
}
