// bench_anim: one game tick of 1,000 characters, each advancing its machine
// set, taking its blended pose and reading every part from it (what the
// character body does per tick). Time per iteration = time per tick.
#include "game/Lib/animation/CharacterMotionController.h"
#include "game/Lib/animation/parse.h"
#include "platform/fs/fs.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kParts[] = {"", "BODY01", "HEAD01", "ARM01", "ARM02", "FOOT01", "FOOT02"};
// Must equal the number of kParts entries: WriteCycle counts with it, while Crowd walks the array
// itself.
constexpr int kPartCount = 7;
constexpr int kCharacters = 1000;

// A unit quaternion holds the cosine and sine of half the angle, hence 360 in place of 180: 90
// degrees gives w = x = 0.707.
cssQuaternion AboutX(float degrees) {
    const float half = degrees * 3.1415927f / 360.0f;
    return cssQuaternion(std::cos(half), std::sin(half), 0.0f, 0.0f);
}

// Builds a 20-frame cycle and saves it. Part 0 moves along z, from stride / 2 at frame 0 to stride
// at frame 10; the others swing about x, farther for a higher index. With swing 30, part 3 gets 30
// * 3 / 7 = 12.9 degrees, negative at frames 0 and 10, positive at 5 and 15.
void WriteCycle(const std::string& path, float swing, float stride) {
    auto* f = new AnimatedFrames;
    f->iFrameCount = 20;
    for (int p = 0; p < kPartCount; ++p) {
        AnimationKeys* k = new AnimationKeys(20);
        k->pName = GlobalNameManager.pAddName(kParts[p]);
        if (p == 0) {
            D3DVECTOR a(0, 0, stride / 2), b(0, 0, stride);
            // The plain track cannot hold a translation key, so the call returns a new object and
            // releases the old one; k must take the result.
            k = k->pAddTranslationKey(0.0f, &a);
            k = k->pAddTranslationKey(10.0f, &b);
        } else {
            for (int key = 0; key < 4; ++key) {
                cssQuaternion q = AboutX((key % 2 ? swing : -swing) * static_cast<float>(p) / kPartCount);
                k = k->pAddRotationKey(5.0f * key, &q);
            }
        }
        f->vAddTrack(k);
    }
    f->bSave(path.c_str());
    f->vRelease();
}

// Three states, one motion each, with a transition for each of the six ordered pairs. The NB_
// counts are written by hand and must follow when a state or transition is added. The motions say
// stand, walk and run while Crowd writes STAND.ANI, WALK.ANI and RUN.ANI, so loading depends on
// case being ignored and the extension being supplied.
const char* const kMachine =
    "STATE_MACHINE_DEFINITION MovementStateMachine INITIAL_MACHINE_STATE Standing\n"
    "STATE_FLAGS_FILENAME flags.txt REFERENCE_HIERARCHY_FILENAME none NB_STATES 3\n"
    "STATE_DEFINITION Standing EDITION_LOCATION 0 0 NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT STANDING\n"
    "  USING_MOTION_DEFINITION Stand\n"
    "STATE_DEFINITION Walking EDITION_LOCATION 0 0 NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT WALKING\n"
    "  USING_MOTION_DEFINITION Walk\n"
    "STATE_DEFINITION Running EDITION_LOCATION 0 0 NB_STATE_IDENTIFIER_FLAGS 2 UPRIGHT RUNNING\n"
    "  USING_MOTION_DEFINITION Run\n"
    "MOTION_DEFINITION Stand BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME stand\n"
    "MOTION_DEFINITION Walk BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME walk\n"
    "MOTION_DEFINITION Run BASIC_MOTION_DEFINITION ANIMATION_DEFINITION ANIMATION_FILENAME run\n"
    "STATE_TRANSITIONS_DEFINITION Standing NB_TRANSITIONS 2\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Standing FINAL_STATE Walking INTERPOLATION_TIME 5\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Standing FINAL_STATE Running INTERPOLATION_TIME 5\n"
    "STATE_TRANSITIONS_DEFINITION Walking NB_TRANSITIONS 2\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Walking FINAL_STATE Standing INTERPOLATION_TIME 5\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Walking FINAL_STATE Running BASIC_TRANSITION_TIMING 10 -1 "
    "INTERPOLATION_TIME 4\n"
    "STATE_TRANSITIONS_DEFINITION Running NB_TRANSITIONS 2\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Running FINAL_STATE Walking INTERPOLATION_TIME 4\n"
    "  TRANSITION_DEFINITION INITIAL_STATE Running FINAL_STATE Standing INTERPOLATION_TIME 6\n";

// Holds the data folder, the part names and one machine set per character; controllers[i] drives
// sets[i]. The constructor writes the files before loading the machine that names them. The sets
// are loaded with the address of the one names list, so the destructor deletes them before
// releasing the names.
struct Crowd {
    std::string dir;
    PointerArray names;
    std::vector<MotionControlStateMachineSet*> sets;
    std::vector<CharacterMotionController> controllers;
    long tick = 0;

    Crowd() {
        char tmpl[] = "/tmp/qel_bench_anim_XXXXXX";
        dir = mkdtemp(tmpl);
        WriteCycle(dir + "/STAND.ANI", 4.0f, 0.0f);
        WriteCycle(dir + "/WALK.ANI", 30.0f, 2.0f);
        WriteCycle(dir + "/RUN.ANI", 50.0f, 4.0f);
        qel::fs::writeFileAtomic(dir + "/flags.txt",
                                 std::string("CHAR CHAR _UPRIGHT UPRIGHT _MOVEMENT NOMOVEMENT STANDING WALKING RUNNING\n"));
        qel::fs::writeFileAtomic(dir + "/machine.stm", std::string(kMachine));
        for (const char* p : kParts) names.vAppend(const_cast<char*>(GlobalNameManager.pAddName(p)));
        controllers.resize(kCharacters);
        for (int i = 0; i < kCharacters; ++i) {
            std::string error;
            sets.push_back(LoadMotionControlStateMachineSet((dir + "/machine.stm").c_str(), &names, 1.0f, &error));
            if (!sets.back()) {
                std::fprintf(stderr, "bench_anim: %s\n", error.c_str());
                std::exit(1);
            }
            controllers[static_cast<size_t>(i)].vSetStateMachines(sets.back());
        }
    }
    ~Crowd() {
        for (auto* s : sets) delete s;
        for (int i = 0; i < names.n; ++i) GlobalNameManager.vReleaseName(static_cast<const char*>(names.items[i]));
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // One tick: requests change now and then, so transitions and fades run.
    float Tick() {
        // The reads feed this sum and the caller consumes it, so the compiler cannot drop them as
        // unused.
        float sum = 0.0f;
        for (int i = 0; i < kCharacters; ++i) {
            // Spreads the requests out: each character asks once in 23 ticks, some 43 of the 1,000
            // per tick. Its request number steps through 1, 2, 3 and round again; character 0
            // sends 1 at tick 0, 2 at tick 23 and 3 at tick 46.
            if ((tick + i) % 23 == 0) {
                MovementRequest r{1 + static_cast<int>((tick / 23 + i) % 3)};
                controllers[static_cast<size_t>(i)].iRequestMovement(&r);
            }
            MotionControlStateMachineSet* set = sets[static_cast<size_t>(i)];
            set->vUpdate(1.0f / 20.0f);
            Image* pose = set->pGetAnimation();
            for (int p = 0; p < names.n; ++p) {
                cssQuaternion q;
                D3DVECTOR t;
                pose->bGetPartTransform(static_cast<const char*>(names.items[p]), &q, &t, 0.0f, p == 0, 1.0f);
                sum += q.w + t.z;
            }
            pose->vRelease();
        }
        ++tick;
        return sum;
    }
};

void BM_AnimTick1000Characters(benchmark::State& state) {
    // Built ahead of the timed loop, so file writing and loading are not measured; the tick count
    // carries on between iterations.
    Crowd crowd;
    for (auto _ : state) benchmark::DoNotOptimize(crowd.Tick());
    state.counters["characters"] = kCharacters;
}
BENCHMARK(BM_AnimTick1000Characters)->Unit(benchmark::kMillisecond);

// A state-flag file of 5,000 flags, each nested in the one before (some
// 60 KB): "F0 F0 _F1 F1 _F2 ... F4998 _F4999".
void BM_ReadFiveThousandNestedFlags(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "qel_bench_stateflags.txt").string();
    std::string text = "F0";
    // The last i is 4998, whose line introduces F4999, so there are 5,000 names, F0 to F4999, the
    // number checked below.
    for (int i = 0; i + 1 < 5000; ++i) text += " F" + std::to_string(i) + " _F" + std::to_string(i + 1) + "\n";
    qel::fs::writeFileAtomic(path, text);
    for (auto _ : state) {
        // Opening and closing lie inside the loop, so each iteration reads the file afresh; the
        // parents array is the caller's to free.
        TokenReader* r = OpenTokenReader(path.c_str());
        int* parents = ReadTokenHierarchy(r);
        benchmark::DoNotOptimize(parents);
        if (r->nKnown != 5000) state.SkipWithError("the flags did not read");
        delete[] parents;
        CloseTokenReader(r);
    }
    state.counters["file_bytes"] = double(text.size());
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFiveThousandNestedFlags)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

QEL_BENCHMARK_MAIN()
