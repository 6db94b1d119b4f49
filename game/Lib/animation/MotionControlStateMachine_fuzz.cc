// Fuzz target: state-machine definition files (the keyword grammar, motion
// blocks, transitions and constraints), loaded into a machine set that then
// runs a few frames.
#include "game/Lib/animation/CharacterMotionController.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The values of the _MOVE group count from 0, so NONE, STAND and WALK are 0, 1 and 2, the same
// three numbers the movement requests cycle through below.
const char* const kFlags = "CHAR CHAR _UPRIGHT UPRIGHT _MOVE NONE STAND WALK\n";

// The data folder: a flag file and two animations, made once.
const std::string& Folder() {
    // The folder is built on the first call only; later inputs reuse it and replace just the
    // definition file.
    static std::string folder = [] {
        char tmpl[] = "/tmp/qel_stm_fuzz_XXXXXX";
        std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        qel::fs::writeFileAtomic(dir + "/flags.txt", std::string(kFlags));
        for (const char* name : {"STAND.ANI", "WALK.ANI"}) {
            // Each animation is 20 frames long with one track, Arm, holding a single rotation key.
            // The key call returns the keys to go on with, so its result replaces k before the
            // track is added.
            auto* f = new AnimatedFrames;
            AnimationKeys* k = new AnimationKeys(20);
            k->pName = GlobalNameManager.pAddName("Arm");
            cssQuaternion q(0.9f, 0.1f, 0.0f, 0.0f);
            k = k->pAddRotationKey(5.0f, &q);
            f->vAddTrack(k);
            f->bSave((dir + "/" + name).c_str());
            f->vRelease();
        }
        return dir;
    }();
    // Removed at exit (the path is copied: the string may be gone by then).
    static char removeAtExit[256];
    // The first byte doubles as the flag for a registered handler: the array starts zero-filled,
    // so one handler is registered however many inputs run. The size test leaves room for at least
    // one zero after the copied path, which ends the string.
    if (!removeAtExit[0] && folder.size() < sizeof removeAtExit) {
        folder.copy(removeAtExit, folder.size());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
    }
    return folder;
}

// A complete definition that reaches many keywords at once: nested aiming motions, an equipment
// adjustment, both timing forms and a constraint inside a complex one. The constraint names this
// same machine, the only one in the set, so the lookup by name has something to find. File names
// are in lower case, while the files made above are in upper case, because the loader upper-cases
// them.
const char* const kMachine =
    "STATE_MACHINE_DEFINITION MovementStateMachine INITIAL_MACHINE_STATE Stand\n"
    "STATE_FLAGS_FILENAME flags.txt REFERENCE_HIERARCHY_FILENAME h NB_STATES 2\n"
    "STATE_DEFINITION Stand EDITION_LOCATION 0 0 NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT STAND USING_MOTION_DEFINITION S\n"
    "STATE_DEFINITION Walk EDITION_LOCATION 0 0 NB_STATE_IDENTIFIER_FLAGS 1 UPRIGHT_MOVE_WALK USING_MOTION_DEFINITION W\n"
    "MOTION_DEFINITION S BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME stand\n"
    "MOTION_DEFINITION W LEFT_RIGHT_UP_DOWN_AIMING_MOTION_DEFINITION LEFT_ANGLE 10 RIGHT_ANGLE 20 UP_ANGLE 30\n"
    "DOWN_ANGLE 40 CENTER_MOTION_DEFINITION BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "LEFT_MOTION_DEFINITION BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "RIGHT_MOTION_DEFINITION BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME stand\n"
    "UP_MOTION_DEFINITION UP_DOWN_AIMING_MOTION_DEFINITION UP_ANGLE 5 DOWN_ANGLE 5\n"
    "  TOP_MOTION_DEFINITION BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "  BOTTOM_MOTION_DEFINITION BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "DOWN_MOTION_DEFINITION BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "NB_EQUIPMENT_ADJUSTEMENTS 1 EQUIPMENT_ADJUSTEMENT_DEFINITION EQUIPMENT_TYPE Gun ANIMATION_DEFINITION "
    "ANIMATION_FILENAME stand\n"
    "STATE_TRANSITIONS_DEFINITION Stand NB_TRANSITIONS 1\n"
    "TRANSITION_DEFINITION INITIAL_STATE Stand FINAL_STATE Walk BASIC_TRANSITION_TIMING 3 -1 INTERPOLATION_TIME 0\n"
    "STATE_TRANSITIONS_DEFINITION Walk NB_TRANSITIONS 1\n"
    "SYNCHRONIZED_TRANSITION_DEFINITION TRANSITION_DEFINITION INITIAL_STATE Walk FINAL_STATE Stand\n"
    "RANGE_TRANSITION_TIMING 1 2 3 4 INTERPOLATION_TIME 2 COMPLEX_TRANSITION_CONSTRAINT_DEFINITION NB_CONSTRAINTS 1\n"
    "INVALID_STATE_CONSTRAINT_DEFINITION EXTERNAL_STATE_MACHINE MovementStateMachine NB_EXTERNAL_STATES 1\n"
    "EXTERNAL_STATE Walk NB_EXTERNAL_TRANSITIONS 0\n";

}  // namespace

// The loader takes a path, so the input first becomes a file beside the flag file and animations
// it may name. A refused definition is an ordinary outcome and returns 0 like an accepted one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/fuzz.stm";
    if (!qel::fs::writeFileAtomic(path, data, size)) return 0;
    PointerArray names;
    names.vAppend(const_cast<char*>(GlobalNameManager.pAddName("Arm")));
    std::string error;
    MotionControlStateMachineSet* set = LoadMotionControlStateMachineSet(path.c_str(), &names, 1.0f, &error);
    if (set) {
        CharacterMotionController controller;
        controller.vSetStateMachines(set);
        // 7 is larger than two pi and -1 is negative, so the poses are computed with values
        // outside one turn.
        set->vSetAim(0.3f, 7.0f);
        set->vSetTerrain(0.2f, -1.0f);
        // A step of 0.05 is one animation frame, so the run covers twelve frames and goes four
        // times through the requests 0, 1 and 2.
        for (int frame = 0; frame < 12; ++frame) {
            MovementRequest request{frame % 3};
            controller.iRequestMovement(&request);
            set->vUpdate(0.05f);
            // A loaded set has one machine, so the pose is not null here. It is held for the
            // caller and must be released in each round, or the pool of ten images could run out
            // and end the process.
            Image* pose = set->pGetAnimation();
            pose->vRelease();
        }
        delete set;
    }
    // Gives back the name taken at the top, on the loaded and the refused path alike, and only
    // after the set is gone.
    GlobalNameManager.vReleaseName(static_cast<const char*>(names.items[0]));
    return 0;
}

// One full definition gives the fuzzer every keyword in a working order to vary from.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::string text = kMachine;
    seeds.emplace_back(text.begin(), text.end());
}
