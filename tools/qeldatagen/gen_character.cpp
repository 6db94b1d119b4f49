/*
 * Writes the two sample commando folders, each with four animations, a state-flag file and a
 * movement machine. MachineFile fills a text template with the extra states and their transitions,
 * and WriteCycle builds the animation tracks and saves them through the animation library. The
 * pieces are tied together by name: the machine's motions name the animations, and its state flags
 * must be words of the flag file. The order of the movement words there fixes their numbers,
 * counted from 0: STANDING is 1, WALKING 4 and RUNNING 33, as the header's enum has them.
 */
#include "tools/qeldatagen/gen_character.h"

#include "game/Lib/animation/Anim.h"
#include "platform/fs/fs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char* const kCharacterFolder = "animations/cmdo";
const char* const kEnemyCharacterFolder = "animations/ecmdo";
// WriteCycle gives entry 0 to the root track and entry i + 1 to part i, so the key lists in
// WriteCharacter must keep this order.
const char* const kCharacterParts[] = {"", "BODY01", "HEAD01", "ARM01", "ARM02", "FOOT01", "FOOT02", nullptr};

namespace {

// The flag groups: posture (one value), then the movement types in the
// numbering the character body uses, and RUNNING after them.
const char* const kFlagFile =
    "; State flags of the sample character. Values one level below a flag are\n"
    "; that flag's values; the second flag's values are the movement types.\n"
    "CHARACTER\n"
    "CHARACTER _UPRIGHT\n"
    "UPRIGHT _MOVEMENT\n"
    "  NOMOVEMENT STANDING STANDINGINMOTION FLOATING WALKING SIDESTEPLEFT SIDESTEPRIGHT TAKEOFF\n"
    "  FLYING HOVER HOVERTWO LANDING REPAIRING CUTTING DEPLOYWEAPON ENTERING ENTERINGFIRE\n"
    "  HITREGAINCONTROL HITFROMFRONT REPAIRLOW REPAIRLOWLOOP REPAIRLOWBACK REPAIRMED REPAIRMEDLOOP\n"
    "  REPAIRMEDBACK REPAIRHIGH REPAIRHIGHLOOP REPAIRHIGHBACK HITFROMBACK HITFROMTOP HITFROMBOTTOM\n"
    "  HITFROMLEFT HITFROMRIGHT RUNNING\n";

// A printf template with seven arguments, in this order: the number of states, the extra state
// definitions, the count and extra lines for Standing, the same two for Walking, and the
// transition blocks of the extra states. Running takes no extra lines, so its count stays a plain
// 2. A literal percent sign in this text would have to be doubled.
const char* const kMachineFile =
    "; Movement machine of the sample character.\n"
    "STATE_MACHINE_DEFINITION MovementStateMachine\n"
    "INITIAL_MACHINE_STATE Standing\n"
    "STATE_FLAGS_FILENAME stateflags.txt\n"
    "REFERENCE_HIERARCHY_FILENAME hierarchy.txt\n"
    "NB_STATES %d\n"
    "\n"
    "STATE_DEFINITION Standing\n"
    "  EDITION_LOCATION 100 100\n"
    "  NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT UPRIGHT_MOVEMENT_STANDING\n"
    "  USING_MOTION_DEFINITION Stand\n"
    "STATE_DEFINITION Walking\n"
    "  EDITION_LOCATION 300 100\n"
    "  NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT WALKING\n"
    "  USING_MOTION_DEFINITION Walk\n"
    "STATE_DEFINITION Running\n"
    "  EDITION_LOCATION 500 100\n"
    "  NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT RUNNING\n"
    "  USING_MOTION_DEFINITION Run\n"
    "%s"
    "\n"
    "MOTION_DEFINITION Stand\n"
    "  BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME stand\n"
    "MOTION_DEFINITION Walk\n"
    "  BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "MOTION_DEFINITION Run\n"
    "  BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME run\n"
    "MOTION_DEFINITION Hold\n"
    "  BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME hold\n"
    "\n"
    "STATE_TRANSITIONS_DEFINITION Standing\n"
    "  NB_TRANSITIONS %d\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Standing FINAL_STATE Walking INTERPOLATION_TIME 5\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Standing FINAL_STATE Running INTERPOLATION_TIME 5\n"
    "%s"
    "STATE_TRANSITIONS_DEFINITION Walking\n"
    "  NB_TRANSITIONS %d\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Walking FINAL_STATE Standing INTERPOLATION_TIME 5\n"
    "  ; into the run at mid-stride, where both cycles stand at frame 10\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Walking FINAL_STATE Running\n"
    "    BASIC_TRANSITION_TIMING 10 -1 INTERPOLATION_TIME 4\n"
    "%s"
    "STATE_TRANSITIONS_DEFINITION Running\n"
    "  NB_TRANSITIONS 2\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Running FINAL_STATE Walking\n"
    "    BASIC_TRANSITION_TIMING 0 0 INTERPOLATION_TIME 4\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Running FINAL_STATE Standing INTERPOLATION_TIME 6\n"
    "%s";

// The commando's other movement states: each holds a pose (the long hold
// lets entering and floating reach their action times), and each may go
// to every state of the commando but running.
struct ExtraState {
    const char* name;
    // Must be one of the movement words of the flag file.
    const char* flag;
};
const ExtraState kCommandoStates[] = {
    {"HoverTwo", "HOVERTWO"},           {"Hover", "HOVER"},         {"Landing", "LANDING"},
    {"Flying", "FLYING"},               {"TakeOff", "TAKEOFF"},     {"RepairLow", "REPAIRLOW"},
    {"RepairLowLoop", "REPAIRLOWLOOP"}, {"RepairLowBack", "REPAIRLOWBACK"}, {"Entering", "ENTERING"},
    {"EnteringFire", "ENTERINGFIRE"},   {"HitFromBottom", "HITFROMBOTTOM"}, {"Floating", "FLOATING"},
};

std::string Transition(const char* from, const char* to) {
    return std::string("  TRANSITION_DEFINITION INITIAL_STATE ") + from + " FINAL_STATE " + to +
           " INTERPOLATION_TIME 2\n";
}

// The machine file with the commando's states added to the three cycles.
std::string MachineFile() {
    // `states` collects the state definitions, `toExtras` the transitions from a cycle into each
    // extra state, and `extras` the complete transition blocks that lead out of the extra states.
    std::string states, toExtras, extras;
    const int count = static_cast<int>(sizeof kCommandoStates / sizeof kCommandoStates[0]);
    for (const ExtraState& e : kCommandoStates) {
        states += std::string("STATE_DEFINITION ") + e.name + "\n  EDITION_LOCATION 700 100\n" +
                  "  NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT " + e.flag + "\n  USING_MOTION_DEFINITION Hold\n";
        // The "@" holds the place of the source state, which is filled in below, once for Standing
        // and once for Walking.
        toExtras += Transition("@", e.name);
        // The count must match the lines that follow: with 12 extra states, each leads to the 11
        // others, Standing and Walking, which is 13, or count + 1.
        extras += std::string("STATE_TRANSITIONS_DEFINITION ") + e.name + "\n  NB_TRANSITIONS " +
                  std::to_string(count + 1) + "\n" + Transition(e.name, "Standing") + Transition(e.name, "Walking");
        // Entries are compared by address, which leaves out the transition from a state to itself.
        for (const ExtraState& to : kCommandoStates)
            if (&to != &e) extras += Transition(e.name, to.name);
    }
    const auto from = [&toExtras](const char* name) {
        std::string out = toExtras;
        // The search goes on from the start of the inserted name, so a name that held an "@"
        // itself would never let the loop end.
        for (size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at)) out.replace(at, 1, name);
        return out;
    };
    const std::string standing = from("Standing"), walking = from("Walking");
    // The 64 spare bytes leave room for the three numbers and the closing null.
    const size_t size = std::strlen(kMachineFile) + states.size() + standing.size() + walking.size() +
                        extras.size() + 64;
    std::string text(size, '\0');
    // The arguments must keep the template's order. With 12 extra states the numbers are 15
    // states, then 14 transitions each for Standing and Walking: their own 2 and the 12 into the
    // extra states.
    const int n = std::snprintf(text.data(), text.size(), kMachineFile, 3 + count, states.c_str(), 2 + count,
                                standing.c_str(), 2 + count, walking.c_str(), extras.c_str());
    // Cuts the buffer to the length written; a formatting error, reported as a negative number,
    // gives an empty text.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// The time is in frames; the value is an angle in degrees.
struct Key {
    float time, value;
};

cssQuaternion AboutX(float degrees) {
    const float half = degrees * 3.1415927f / 360.0f;
    return cssQuaternion(std::cos(half), std::sin(half), 0.0f, 0.0f);
}

// One 20-frame cycle: the root moves `stride` along z per cycle; each other
// part turns about x through its keys (degrees).
bool WriteCycle(const std::string& path, float stride, const std::vector<std::vector<Key>>& parts,
                int frameCount = 20) {
    auto* frames = new AnimatedFrames;
    frames->iFrameCount = frameCount;
    AnimationKeys* root = new AnimationKeys(frameCount);
    root->pName = GlobalNameManager.pAddName(kCharacterParts[0]);
    // The loader takes the first key as the loop translation: half a stride
    // there and a whole one at mid-cycle move the root evenly.
    D3DVECTOR a(0.0f, 0.0f, stride / 2.0f), b(0.0f, 0.0f, stride);
    // Adding a key returns the track to go on with, so the result must be kept and the track
    // handed over after its last key. A stride of 2 gives z = 1 at frame 0 and z = 2 at frame 10;
    // a stride of 0 needs just the first key.
    root = root->pAddTranslationKey(0.0f, &a);
    if (stride != 0.0f) root = root->pAddTranslationKey(10.0f, &b);
    frames->vAddTrack(root);
    for (size_t i = 0; i < parts.size(); ++i) {
        // At most six parts fit, since the name after the last one is the null that ends the
        // table.
        AnimationKeys* track = new AnimationKeys(frameCount);
        track->pName = GlobalNameManager.pAddName(kCharacterParts[i + 1]);
        for (const Key& k : parts[i]) {
            cssQuaternion q = AboutX(k.value);
            track = track->pAddRotationKey(k.time, &q);
        }
        frames->vAddTrack(track);
    }
    const bool ok = frames->bSave(path.c_str());
    // The frames are released whether or not the save worked, and not before it, as the save still
    // needs the tracks.
    frames->vRelease();
    return ok;
}

}  // namespace

namespace {
// One character's files: its animations, state flags and machine.
bool WriteCharacter(const std::string& folder, const char* machineName) {
    // The folder must be there before the first file is written. In the walk and the run the arms
    // swing against each other and so do the feet: the walk starts with the arms at -30 and 30
    // degrees and the feet at 20 and -20, and reaches the mirrored pose at frame 10.
    if (!qel::fs::makeDirectories(folder)) return false;
    // Parts: body, head, left and right arm, left and right foot.
    const bool ok =
        WriteCycle(folder + "/STAND.ANI", 0.0f,
                   {{{0, 0}}, {{0, 0}, {10, 4}}, {{0, 5}}, {{0, 5}}, {{0, 0}}, {{0, 0}}}) &&
        WriteCycle(folder + "/WALK.ANI", 2.0f,
                   {{{0, 3}}, {{0, 0}}, {{0, -30}, {10, 30}}, {{0, 30}, {10, -30}}, {{0, 20}, {10, -20}},
                    {{0, -20}, {10, 20}}}) &&
        WriteCycle(folder + "/RUN.ANI", 4.0f,
                   {{{0, 12}}, {{0, -4}}, {{0, -50}, {10, 50}}, {{0, 50}, {10, -50}}, {{0, 35}, {10, -35}},
                    {{0, -35}, {10, 35}}}) &&
        WriteCycle(folder + "/HOLD.ANI", 0.0f, {{{0, 0}}, {{0, 0}}, {{0, 5}}, {{0, 5}}, {{0, 0}}, {{0, 0}}}, 100) &&
        qel::fs::writeFileAtomic(folder + "/stateflags.txt", std::string(kFlagFile)) &&
        qel::fs::writeFileAtomic(folder + "/" + machineName, MachineFile());
    // The first file that fails ends the chain; those written before it stay on disk.
    return ok;
}
}  // namespace

// Each folder gets its own full copy of the files, and the machine's file name is the one
// difference. A failure in the first folder leaves the second unwritten.
bool GenCharacter(const std::string& dataRoot) {
    // The commando and the enemy commando share the sample's animations.
    return WriteCharacter(dataRoot + "/" + kCharacterFolder, "statemachine.stm") &&
           WriteCharacter(dataRoot + "/" + kEnemyCharacterFolder, "statemachineecm.stm");
}
