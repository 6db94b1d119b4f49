/*
 * Runs a small command-line tool with two jobs: building an animation file from a text
 * description, and stepping a character state machine while printing part poses. Main picks the
 * command and passes on its arguments and the two output streams, so results go to one and errors
 * to the other. Write parses one statement a line into a current track, hands finished tracks to
 * the frame set and saves it at the end. Pose parses its options, finds or takes the part names,
 * loads the machine set with them, then alternates requests, printing and updates frame by frame.
 * Exit codes are 2 for wrong arguments, 1 for failed work and 0 for success.
 */
#include "tools/qel-anim/animtool.h"

#include "game/Lib/animation/CharacterMotionController.h"
#include "game/foundation/datawarning.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace animtool {

namespace {

// Printed to the output stream when help is asked for and to the error stream by Usage, so the
// limits and defaults it gives must follow the parsers below, such as the default of 20 frames in
// Write.
const char kUsage[] =
    "usage: qel-anim write DESC.txt OUT.ANI\n"
    "       qel-anim pose FILE.stm --frames N|--at F[,F...] [--request TYPE@FRAME]... [--parts A,B...]\n"
    "                     [--scale S] [--data FOLDER]\n"
    "write builds an animation file (\".ANI\") from a text description, one statement a line\n"
    "(';' starts a comment):\n"
    "  frames N                    length of the cycle (default 20)\n"
    "  part [NAME]                 starts a part's track (no name: the root)\n"
    "  rot TIME W X Y Z            rotation key (quaternion)\n"
    "  turn TIME AX AY AZ DEGREES  rotation key (axis and angle)\n"
    "  move TIME X Y Z             translation key\n"
    "  morph TIME N                morph key of N vertices, followed by N lines\n"
    "  vertex X Y Z NX NY NZ TU TV\n"
    "pose runs a character's state machine set (\".stm\") one frame per update and prints\n"
    "its state and the pose of every part: --frames N for the first N frames, --at for\n"
    "the frames listed; --request starts a movement at a frame.\n";

int Usage(FILE* err) {
    std::fputs(kUsage, err);
    return 2;
}

// A wrong argument, named.
int Wrong(FILE* err, const std::string& what) {
    std::fprintf(err, "qel-anim: %s (qel-anim --help shows the commands)\n", what.c_str());
    return 2;
}

// Succeeds only when the rest of the line holds exactly n finite numbers: "1.5x", a missing value
// or an extra word all fail. strtof accepts "nan" and "inf", hence the isfinite test. On failure v
// may be partly filled, so callers must not use it.
bool ParseFloats(std::istringstream& in, float* v, int n) {
    for (int i = 0; i < n; ++i) {
        std::string word;
        if (!(in >> word)) return false;
        char* end = nullptr;
        v[i] = std::strtof(word.c_str(), &end);
        if (end == word.c_str() || *end != 0 || !std::isfinite(v[i])) return false;
    }
    std::string extra;
    return !(in >> extra);
}

// Takes the whole text as a decimal number; empty text and trailing characters fail. strtol clamps
// an overflowing value to the limits of long instead of failing here, so a caller that needs a
// range has to test it.
bool ParseInt(const std::string& text, long& v) {
    char* end = nullptr;
    v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == 0;
}

// Keeps empty items between separators but yields none after a trailing one: "a,,b" gives "a", "",
// "b", while "a," gives only "a". Empty text gives an empty list. So "--parts ,arm" selects the
// unnamed root and then arm.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

// Every part name of the animations a motion plays, in order.
void CollectParts(Motion* m, std::vector<const char*>& parts) {
    // Duplicates are found by comparing pointers, not text, so a name is listed once only as long
    // as equal names share one pointer.
    auto addFrames = [&](MC_Animation* a) {
        if (!a || !a->pFrames) return;
        for (int i = 0; i < a->pFrames->nTracks; ++i) {
            const char* n = a->pFrames->ppTracks[i]->pName;
            if (std::find(parts.begin(), parts.end(), n) == parts.end()) parts.push_back(n);
        }
    };
    if (auto* b = dynamic_cast<BasicMotion*>(m)) addFrames(b->pAnimation);
    // An interpolated motion is walked down into its reference motions, which may themselves be
    // interpolated. The motion passed in must not be null, because its equipment adjustments are
    // read without a test.
    if (auto* i = dynamic_cast<InterpolatedMotion*>(m))
        for (Motion* r : i->ppReferenceMotions) CollectParts(r, parts);
    for (EquipmentAdjustement* e : m->ppEquipmentAdjustments) addFrames(e);
}

}  // namespace

int Write(const std::string& descPath, const std::string& outPath, FILE* out, FILE* err) {
    std::string text;
    if (!qel::fs::readTextFile(descPath, text, size_t(16) << 20)) {
        std::fprintf(err, "qel-anim: %s: cannot be read\n", sShownText(descPath).c_str());
        return 1;
    }
    auto* frames = new AnimatedFrames;
    // The track being built belongs to this function until finishTrack adds it to frames; null
    // means that no part has started yet.
    AnimationKeys* track = nullptr;
    int frameCount = 20;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    int pendingVertices = 0;
    float morphTime = 0.0f;
    std::vector<MorphVertex> vertices;
    std::string error;
    auto finishTrack = [&]() {
        if (track) frames->vAddTrack(track);
        track = nullptr;
    };
    // Stops at the first error, which leaves lineNo on the offending line for the message at the
    // end.
    while (error.empty() && std::getline(lines, line)) {
        ++lineNo;
        if (size_t c = line.find(';'); c != std::string::npos) line.resize(c);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        float v[8];
        // Tested before every other statement, so a morph key of 3 vertices must be followed by 3
        // vertex lines. Blank and comment-only lines in between are fine, as they were skipped
        // above.
        if (pendingVertices > 0 && word != "vertex") {
            error = "expected a vertex line";
        } else if (word == "frames") {
            std::string n;
            long count;
            // Refused once a part exists because each track is constructed with the frame count; a
            // later change would leave earlier tracks with another length than the file.
            if (!(in >> n) || !ParseInt(n, count) || count < 1 || count > 1000000 || frames->nTracks || track)
                error = "frames takes a whole number from 1, before the first part";
            else
                frameCount = static_cast<int>(count);
        } else if (word == "part") {
            std::string name;
            in >> name;
            if (name.size() > 255) {
                error = "part name longer than 255 characters";
            } else {
                // A new part closes the one before it, so tracks enter the file in the order of
                // the part lines.
                finishTrack();
                track = new AnimationKeys(frameCount);
                track->pName = GlobalNameManager.pAddName(name.c_str());
            }
        } else if (!track) {
            error = "'" + word + "' before the first part";
        } else if (word == "rot") {
            if (!ParseFloats(in, v, 5)) error = "rot takes TIME W X Y Z";
            else {
                cssQuaternion q(v[1], v[2], v[3], v[4]);
                // The add calls return the track to go on with, so the result must replace the old
                // pointer.
                track = track->pAddRotationKey(v[0], &q);
            }
        } else if (word == "turn") {
            // A parse failure and a zero axis both end up as length 0 and share one error; this
            // also keeps the division by len below from dividing by zero.
            const float len = ParseFloats(in, v, 5) ? std::sqrt(v[1] * v[1] + v[2] * v[2] + v[3] * v[3]) : 0.0f;
            if (len == 0.0f) error = "turn takes TIME AX AY AZ DEGREES with a non-zero axis";
            else {
                // A quaternion holds half the angle, so degrees are multiplied by pi / 360, and
                // dividing by len normalises the axis. For "turn 0 0 0 2 90", half is 0.785, s is
                // 0.707 / 2 = 0.354, and the result is w 0.707, x 0, y 0, z 0.707.
                const float half = v[4] * 3.1415927f / 360.0f, s = std::sin(half) / len;
                cssQuaternion q(std::cos(half), v[1] * s, v[2] * s, v[3] * s);
                track = track->pAddRotationKey(v[0], &q);
            }
        } else if (word == "move") {
            if (!ParseFloats(in, v, 4)) error = "move takes TIME X Y Z";
            else {
                D3DVECTOR d(v[1], v[2], v[3]);
                track = track->pAddTranslationKey(v[0], &d);
            }
        } else if (word == "morph") {
            std::string t, n;
            long count;
            char* end = nullptr;
            // The time is stored in morphTime within the condition, since the key itself can only
            // be added once its last vertex line has been read.
            if (!(in >> t >> n) || !ParseInt(n, count) || count < 1 || count > 1000000 ||
                !std::isfinite(morphTime = std::strtof(t.c_str(), &end)) || *end != 0)
                error = "morph takes TIME and a vertex count from 1";
            else
                pendingVertices = static_cast<int>(count);
        } else if (word == "vertex") {
            if (pendingVertices == 0) error = "vertex outside a morph key";
            else if (!ParseFloats(in, v, 8)) error = "vertex takes X Y Z NX NY NZ TU TV";
            else {
                vertices.push_back(MorphVertex{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
                // After "morph 5 3" the third vertex line brings the counter to 0: the three
                // vertices are copied to a new array, added as a key at time 5, and the buffer is
                // cleared for the next morph key. The array is handed over and not freed here.
                if (--pendingVertices == 0) {
                    auto* list = new MorphVertex[vertices.size()];
                    std::copy(vertices.begin(), vertices.end(), list);
                    track = track->pAddMorphingKey(morphTime, static_cast<int>(vertices.size()), list);
                    vertices.clear();
                }
            }
        } else {
            error = "unknown statement '" + word + "'";
        }
    }
    if (error.empty() && pendingVertices > 0) error = "the file ends inside a morph key";
    // Runs after an error too, so that the last track is handed to frames before frames is
    // released.
    finishTrack();
    frames->iFrameCount = frameCount;
    if (error.empty() && !frames->bSave(outPath.c_str(), &error)) {
        std::fprintf(err, "qel-anim: %s\n", sShownText(error).c_str());
        frames->vRelease();
        return 1;
    }
    // Only description errors get here, as a failed save has already returned; that is why this
    // message carries a line number and the other does not.
    if (!error.empty()) {
        std::fprintf(err, "qel-anim: %s:%d: %s\n", sShownText(descPath).c_str(), lineNo, sShownText(error).c_str());
        frames->vRelease();
        return 1;
    }
    std::fprintf(out, "%s: %d frames, %d parts\n", outPath.c_str(), frameCount, frames->nTracks);
    frames->vRelease();
    return 0;
}

int Pose(const std::vector<std::string>& args, FILE* out, FILE* err) {
    if (args.empty()) return Usage(err);
    const std::string stm = args[0];
    std::vector<long> frameList;
    std::map<long, std::vector<int>> requests;
    std::vector<std::string> partNames;
    // Tells an empty --parts list from an absent one: only the absent option makes the tool search
    // the animations for names.
    bool partsGiven = false;
    float scale = 1.0f;
    std::string dataFolder;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool known = a == "--frames" || a == "--at" || a == "--request" || a == "--parts" || a == "--scale" ||
                           a == "--data";
        if (!known) return Wrong(err, "unknown option " + a);
        if (i + 1 >= args.size()) return Wrong(err, a + " needs a value");
        const std::string& v = args[++i];
        // A single number is a count, so "--frames 5" lists frames 0 to 4. With a comma the value
        // is a list of frame numbers, as for --at: "--frames 5,9" shows just frames 5 and 9.
        if (a == "--frames" && v.find(',') == std::string::npos) {
            // The first N frames.
            long n;
            if (!ParseInt(v, n) || n < 1 || n > 100000) return Wrong(err, "--frames " + v + ": give a count from 1 to 100000");
            for (long f = 0; f < n; ++f) frameList.push_back(f);
        } else if (a == "--frames" || a == "--at") {
            for (const std::string& f : Split(v, ',')) {
                long n;
                if (!ParseInt(f, n) || n < 0 || n > 1000000)
                    return Wrong(err, a + " " + v + ": give frame numbers from 0 to 1000000, separated by commas");
                frameList.push_back(n);
            }
        } else if (a == "--request") {
            size_t at = v.find('@');
            long type, frame;
            if (at == std::string::npos || !ParseInt(v.substr(0, at), type) || !ParseInt(v.substr(at + 1), frame) ||
                frame < 0 || frame > 1000000)
                return Wrong(err, "--request " + v + ": give TYPE@FRAME, e.g. 4@0");
            // Requests for the same frame are kept in the order given and are made in that order.
            requests[frame].push_back(static_cast<int>(type));
        } else if (a == "--parts") {
            partNames = Split(v, ',');
            partsGiven = true;
        } else if (a == "--scale") {
            char* end = nullptr;
            scale = std::strtof(v.c_str(), &end);
            if (v.empty() || *end != 0 || !std::isfinite(scale)) return Wrong(err, "--scale " + v + ": give a number");
        } else {
            dataFolder = v;
        }
    }
    if (frameList.empty()) return Wrong(err, "pose needs --frames N or --at F[,F...]");
    // The frame loop walks this list with one index and never goes back, so it needs ascending
    // order.
    std::sort(frameList.begin(), frameList.end());

    // Parts: given, or found in the machine's animations (a first load).
    PointerArray names;
    std::string error;
    if (!partsGiven) {
        PointerArray none;
        // The first load gets an empty name list and serves only to discover the parts; the set
        // that is played is loaded again below with the full list.
        MotionControlStateMachineSet* probe = LoadMotionControlStateMachineSet(stm.c_str(), &none, scale, &error,
                                                                               dataFolder);
        if (!probe) {
            std::fprintf(err, "qel-anim: %s\n", sShownText(error).c_str());
            return 1;
        }
        std::vector<const char*> parts;
        for (MotionControlState* s : probe->ppMachines[0]->pDefinition->ppStates) CollectParts(s->pMotion, parts);
        // Moves the unnamed root to the front and leaves the others in the order found: "arm", "",
        // "leg" becomes "", "arm", "leg".
        std::stable_sort(parts.begin(), parts.end(), [](const char* a, const char* b) { return !*a && *b; });
        // Copies the names into strings, so they no longer depend on the probe when it is deleted.
        for (const char* p : parts) partNames.push_back(p);
        delete probe;
    }
    for (const std::string& n : partNames) names.vAppend(const_cast<char*>(GlobalNameManager.pAddName(n.c_str())));
    MotionControlStateMachineSet* set = LoadMotionControlStateMachineSet(stm.c_str(), &names, scale, &error, dataFolder);
    int rc = 0;
    if (!set) {
        std::fprintf(err, "qel-anim: %s\n", sShownText(error).c_str());
        rc = 1;
    } else {
        CharacterMotionController controller;
        controller.vSetStateMachines(set);
        MotionControlStateMachine* m = set->ppMachines[0];
        // Counts through every frame from 0, listed or not, because each pose depends on the
        // updates before it. It ends after the last listed frame, so requests for later frames are
        // never made.
        for (long frame = 0, next = 0; next < static_cast<long>(frameList.size()); ++frame) {
            // The loop may add to the next frame's entry while reading this one, because inserting
            // into a std::map leaves references to other entries valid.
            for (int type : requests[frame]) {
                MovementRequest request{type};
                const int r = controller.iRequestMovement(&request);
                std::fprintf(out, "frame %ld request %d: %s\n", frame, type,
                             r == 1 ? "started" : (r == 0 ? "not now" : "no transition"));
                // A request that may not fire yet is asked again next frame,
                // as the character does.
                if (r == 0 && type != controller.status.iStateId) requests[frame + 1].push_back(type);
            }
            // Printing comes after this frame's requests and before its update, so frame 0 shows
            // the machine before any update. The inner loop skips repeats: "--at 3,1,3" prints
            // frames 1 and 3 once each.
            if (frame == frameList[static_cast<size_t>(next)]) {
                while (next < static_cast<long>(frameList.size()) && frameList[static_cast<size_t>(next)] == frame) ++next;
                std::fprintf(out, "frame %ld state %s time %g", frame, m->current.pState->pcName, m->current.fTime);
                if (m->target.pState)
                    std::fprintf(out, " -> %s time %g progress %g", m->target.pState->pcName, m->target.fTime,
                                 m->fTransitionProgress());
                if (m->fade.pImage) std::fprintf(out, " fade %g", m->fade.fWeight);
                std::fprintf(out, "\n");
                Image* pose = set->pGetAnimation();
                for (int i = 0; i < names.n; ++i) {
                    const char* part = static_cast<const char*>(names.items[i]);
                    cssQuaternion q;
                    D3DVECTOR t;
                    // A part for which the pose gives no transform is left out without a line,
                    // unlike one found with no rotation keys, which is printed as off. The track
                    // lookup below relies on this test, since it uses the found track directly.
                    if (!pose->bGetPartTransform(part, &q, &t, 0.0f, 0, 0.0f)) continue;
                    int on;
                    RotationKey* keys;
                    pose->pFrames->pFindTrack(part)->vGetRotationKeys(on, keys);
                    if (!on) {
                        std::fprintf(out, "  \"%s\" off\n", part);
                        continue;
                    }
                    std::fprintf(out, "  \"%s\" rot %.6f %.6f %.6f %.6f move %.6f %.6f %.6f\n", part, q.w, q.x, q.y,
                                 q.z, t.x, t.y, t.z);
                }
                pose->vRelease();
            }
            // One frame is a twentieth of a second, so frame 20 shows the state after one second
            // of updates.
            set->vUpdate(1.0f / 20.0f);
        }
        delete set;
    }
    // Gives back each name added before the load, also when the load failed. It comes after the
    // set is deleted, because the set was loaded with these names.
    for (int i = 0; i < names.n; ++i) GlobalNameManager.vReleaseName(static_cast<const char*>(names.items[i]));
    // A file the machine names was missing or refused (named above): the
    // poses shown are not the ones asked for.
    if (rc == 0 && iDataWarningCount() > 0) rc = 1;
    return rc;
}

int Main(int argc, char** argv, FILE* out, FILE* err) {
    vClearDataWarnings();  // what this run names decides its exit code
    if (argc < 2) return Usage(err);
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, out);
        return 0;
    }
    if (command == "write")
        return argc == 4 ? Write(argv[2], argv[3], out, err) : Wrong(err, "write takes a description and the file to write");
    if (command == "pose") {
        if (argc < 3) return Wrong(err, "pose takes a state machine file (.stm) and --frames N");
        // Drops the program name and the command, so the state machine file becomes args[0] and
        // the options start at args[1].
        return Pose(std::vector<std::string>(argv + 2, argv + argc), out, err);
    }
    return Wrong(err, "unknown command " + command);
}

}  // namespace animtool
