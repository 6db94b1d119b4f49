#include "tools/qel-lab/lab/moviescenarios.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/navpoint.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/interface/uiaction.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldmovie.h"
#include "platform/fs/fs.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// The bytes of a script file in a saved world: their count and their hex
// digits.
void vSaveMovieBytes(cssStream& s, const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    s << " nbBytes: " << static_cast<int32_t>(bytes.size()) << " ";
    s.vWriteQuoted(hex.c_str());
    s << "\n";
}

bool bLoadMovieBytes(cssStream& s, std::string& bytes) {
    int32_t n = -1;
    s >> n;
    if (!s.bFailed() && (n < 0 || n > kMovieScriptMaxFile)) s.vFail("a script of %d bytes", n);
    if (s.bFailed()) return false;
    std::vector<char> hex(static_cast<size_t>(n) * 2 + 2, '\0');
    s.bReadText(hex.data(), hex.size());
    if (s.bFailed() || std::strlen(hex.data()) != static_cast<size_t>(n) * 2) {
        s.vFail("the script's %d bytes do not read", n);
        return false;
    }
    bytes.assign(static_cast<size_t>(n), '\0');
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (int32_t i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] =
            static_cast<char>((value(hex[static_cast<size_t>(2 * i)]) << 4) | value(hex[static_cast<size_t>(2 * i + 1)]));
    return true;
}

void vSaveDigests(cssStream& s, const std::vector<uint64_t>& digests) {
    s << " nbDigests: " << static_cast<int32_t>(digests.size());
    for (uint64_t d : digests) s << " " << static_cast<int32_t>(d >> 32) << " " << static_cast<int32_t>(d & 0xffffffffu);
    s << "\n";
}

bool bLoadDigests(cssStream& s, std::vector<uint64_t>& digests, int32_t most) {
    int32_t n = -1;
    s >> n;
    if (!s.bFailed() && (n < 0 || n > most)) s.vFail("%d digests, not 0 to %d", n, most);
    digests.clear();
    for (int32_t i = 0; i < n && !s.bFailed(); ++i) {
        int32_t hi = 0, lo = 0;
        s >> hi >> lo;
        digests.push_back((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo));
    }
    return !s.bFailed();
}

// The world of both scenarios: two fighters of the human player and a
// destroyer of the computer, each on its way to a nav point of its own, all
// owned by the script once it records. The movie script is the world's,
// with the world's answers installed and the interface's commands.
class MovieWorldScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{41};
    ArmedTypes types;
    cssBodyModel marker;
    WorldHarness world{2, 41, WorldHarness::ScenarioWorld{}};
    WorldMovieWorld movieWorld;
    qel::Installed<MovieWorld>::Scope movieScope{&movieWorld};
    qel::Installed<MovieCommands>::Scope commandsScope{&UI_MovieCommands()};
    cssMovieScript script;
    cssMovieScript* const pPreviousScript = g_pMovieScript;
    const int iPreviousScriptV1 = g_Settings.Bodies.flag_script_v1;

    explicit MovieWorldScenario() {
        marker.name = "marker";
        marker.fRadius = 1.0f;
        world.vSetBounds(D3DVECTOR(-6000, -2000, -6000), D3DVECTOR(6000, 2000, 6000));
        world.bFeedSound = false;
        // Every id positive: the script's bodies take them negated.
        cssBody::iBodyIdCounter = 1;
        cssBodyTransform::iBodyTransformIdCounter = 1;
        g_UIActionTrace = stcUIActionTrace{};
        g_pMovieScript = &script;
        const D3DVECTOR goals[3] = {D3DVECTOR(1200, 0, 2400), D3DVECTOR(-1500, 300, 2000), D3DVECTOR(0, -200, -2600)};
        cssShip* ships[3] = {
            world.pAddShip(&types.fighterModel, &types.fighter.type, kLabHuman, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)),
            world.pAddShip(&types.fighterModel, &types.fighter.type, kLabHuman, D3DVECTOR(80, 0, 0), D3DVECTOR(80, 0, 1)),
            world.pAddShip(&types.destroyerModel, &types.destroyer.type, kLabComputer, D3DVECTOR(0, 0, 900),
                           D3DVECTOR(0, 0, 0))};
        for (int i = 0; i < 3; ++i) {
            auto* nav = new cssNavPoint(ships[i]->iOwner, &marker, nullptr, 1, goals[i], goals[i]);
            nav->IsCollidable = 0;
            ships[i]->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        }
    }
    ~MovieWorldScenario() override {
        script.vClear();
        world.vClear();
        g_pMovieScript = pPreviousScript;
        g_Settings.Bodies.flag_script_v1 = iPreviousScriptV1;
    }
    WorldHarness& World() override { return world; }

    // Behind the ships' start, looking over the fighters at the destroyer.
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(40.0f, 90.0f, -240.0f);
        frame->angles = D3DVECTOR(0.3f, 0.0f, 0.0f);
        return true;
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &marker};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }

    // The script's bodies now, oldest first.
    static std::vector<cssBodyTransform*> ScriptBodies() {
        std::vector<cssBodyTransform*> out;
        const auto& all = cssBodyTransform::AllBodyTransforms();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (!(*it)->bDestroyed && (*it)->iMovieFlag) out.push_back(*it);
        return out;
    }
    static int iScriptShips() {
        int n = 0;
        for (cssBodyTransform* b : ScriptBodies()) n += b->iTransformType == TRANSFORMTYPE_SHIP;
        return n;
    }
    // One digest of the script's bodies (their states and queues), by id.
    static uint64_t uScriptDigest() {
        std::vector<LabBodyDigest> mine;
        for (const LabBodyDigest& d : LabBodyDigests())
            if (d.iId < 0) mine.push_back(d);
        std::stable_sort(mine.begin(), mine.end(), [](const LabBodyDigest& a, const LabBodyDigest& b) {
            return a.iId < b.iId;
        });
        uint64_t h = 1469598103934665603ull;
        for (const LabBodyDigest& d : mine)
            for (uint64_t v : {static_cast<uint64_t>(static_cast<uint32_t>(d.iId)), static_cast<uint64_t>(d.iKind),
                               d.uDigest})
                h = (h ^ v) * 1099511628211ull;
        return h;
    }

    // A camera set that looks at the human player's first fighter from behind.
    int iRecordCameraSet() {
        CUIActionCameraSet set(40, 120.0f, 30.0f, true);
        set.Shot.iMode = 4;
        for (cssBodyTransform* b : ScriptBodies())
            if (b->iTransformType == TRANSFORMTYPE_SHIP) {
                set.Shot.rLookAt = b->TranslationVector;
                set.Shot.rPosition = b->TranslationVector + D3DVECTOR(0, 60, -200);
                set.Shot.aiBodies.push_back(b->iBodyTransformId);
                break;
            }
        return script.iAddCommand(set);
    }
    int iRecord(int kind, int frame) {
        CUIAction* made = UI_MovieCommands().pNew(kind);
        if (!made) return -1;
        const int index = script.iAddCommand(*made);
        delete made;
        return index < 0 ? -1 : script.iSetCommandFrame(index, frame);
    }

    // The world, the script's bodies (their movie flags are no part of a
    // body's record), the script with its state and what the interface's
    // commands did.
    bool bSaveMovieWorld(cssStream& s) const {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        const std::vector<cssBodyTransform*> mine = ScriptBodies();
        s << " nbScriptBodies: " << static_cast<int32_t>(mine.size());
        for (const cssBodyTransform* b : mine) s << " " << Lab_iBodyIndex(b);
        s << "\n iState: " << script.iState << " iCurrentFrame: " << script.iCurrentFrame
          << " bUntitled: " << int32_t{script.bUntitled} << " bModified: " << int32_t{script.bModified} << " acFileName: ";
        s.vWriteQuoted(script.acFileName);
        s << "\n";
        vSaveMovieBytes(s, script.sFileBytes(true));
        s << " bPlayerSnapshot: " << int32_t{script.PlayerSnapshot.bValid};
        for (int32_t v : script.PlayerSnapshot.aiValues) s << " " << v;
        const stcUIActionTrace& t = g_UIActionTrace;
        s << "\n aiTrace: " << t.iCameraSets << " " << t.iCameraTracks << " " << t.iCameraOrbits << " " << t.iFunkyTexts
          << " " << t.iFades << " " << t.iMatrices << " " << t.iLastKind << " " << t.iLastFrame << "\n";
        return !s.bWriteFailed();
    }
    bool bLoadMovieWorld(cssStream& s) {
        script.vClear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t n = -1;
        s >> n;
        if (!s.bFailed() && (n < 0 || n > 1000)) s.vFail("%d script bodies", n);
        for (int32_t i = 0; i < n && !s.bFailed(); ++i) {
            int32_t at = -1;
            s >> at;
            if (cssBodyTransform* b = Lab_pBodyAt(at)) b->iMovieFlag = 1;
        }
        int32_t state = 0, frame = 0, untitled = 1, modified = 0, valid = 0;
        char name[256] = "";
        s >> state >> frame >> untitled >> modified;
        s.bReadText(name, sizeof name);
        std::string bytes;
        if (s.bFailed() || !bLoadMovieBytes(s, bytes)) {
            s.vNoteFailure("the movie script");
            return false;
        }
        if (!bytes.empty() && !script.bLoadBytes(bytes, name)) {
            s.vFail("the movie script's bytes are refused");
            return false;
        }
        s >> valid;
        for (int32_t& v : script.PlayerSnapshot.aiValues) s >> v;
        stcUIActionTrace& t = g_UIActionTrace;
        s >> t.iCameraSets >> t.iCameraTracks >> t.iCameraOrbits >> t.iFunkyTexts >> t.iFades >> t.iMatrices >>
            t.iLastKind >> t.iLastFrame;
        if (s.bFailed()) {
            s.vNoteFailure("the movie script's state");
            return false;
        }
        script.PlayerSnapshot.bValid = valid != 0;
        script.iState = state;
        script.iCurrentFrame = frame;
        script.bUntitled = static_cast<uint8_t>(untitled);
        script.bModified = static_cast<uint8_t>(modified);
        std::snprintf(script.acFileName, sizeof script.acFileName, "%s", name);
        return true;
    }
};

// --- movie-replay ----------------------------------------------------------------------------------

// The recording runs 600 frames; a fade put at its last frame afterwards
// sets the script's end there, so a playback runs frames 0 to 597 (the last
// two frames end it) and the tick of frame 597 ends it: 597 frames compare.
constexpr int kRecordFrames = 600;
constexpr int kPlayedFrames = kRecordFrames - 3;
constexpr int kCameraSetFrames[2] = {10, 300};

class MovieReplayScenario : public MovieWorldScenario {
public:
    // 0 recording, 1 the first playback (the file with its settings block),
    // 2 the second (the file without it), 3 done.
    int32_t iPhase = 0;
    std::vector<uint64_t> recorded;
    std::vector<uint64_t> played[2];
    // The first frame of each playback whose digest differed (-1: none).
    int32_t aiFirstMismatch[2] = {-1, -1};
    // Both files as they were written, the second for the second playback.
    std::string withBlock, withoutBlock;
    int32_t iFileSizes[2] = {0, 0};

    void vTick() override {
        const int now = world.iUpdateCounter;
        if (now == 0) {
            // As the Movie Scripter opens: recording starts and the script rewinds.
            script.vStartRecording();
            script.vRewind();
        }
        if (iPhase == 0) {
            if (script.iCurrentFrame == kCameraSetFrames[0] || script.iCurrentFrame == kCameraSetFrames[1])
                iRecordCameraSet();
            if (script.iCurrentFrame == kRecordFrames) vStartFirstPlayback();
        } else if (iPhase == 1 && script.iState == kMovieScriptIdle) {
            vStartSecondPlayback();
        }
        world.vTick();
    }

    void vObserve(int) override {
        if (iPhase == 0) {
            recorded.push_back(uScriptDigest());
        } else if (iPhase <= 2) {
            std::vector<uint64_t>& mine = played[iPhase - 1];
            // The tick that ends a playback takes the script's bodies away.
            if (script.iState == kMovieScriptIdle) {
                if (iPhase == 2) iPhase = 3;
                return;
            }
            const size_t frame = mine.size();
            mine.push_back(uScriptDigest());
            if (aiFirstMismatch[iPhase - 1] < 0 && (frame >= recorded.size() || recorded[frame] != mine.back()))
                aiFirstMismatch[iPhase - 1] = static_cast<int32_t>(frame);
        }
    }

    void vStartFirstPlayback() {
        // The last frame's fade sets the script's end.
        iRecord(kMovieFade, kRecordFrames - 1);
        char dir[] = "/tmp/qelmoviereplayXXXXXX";
        if (!::mkdtemp(dir)) return;
        const std::string with = std::string(dir) + "/replay.mvs";
        const std::string without = std::string(dir) + "/replay_nosettings.mvs";
        withoutBlock = script.sFileBytes(false);
        if (script.bSaveFile(with.c_str())) {
            std::string why;
            qel::fs::writeFileAtomic(without, withoutBlock);
            std::FILE* f = std::fopen(with.c_str(), "rb");
            if (f) {
                char chunk[4096];
                for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) withBlock.append(chunk, got);
                std::fclose(f);
            }
            // The file with its settings block read with the setting off: the data decides.
            g_Settings.Bodies.flag_script_v1 = 0;
            if (script.bLoadFile(with.c_str())) {
                script.iPlay();
                iPhase = 1;
            }
        }
        iFileSizes[0] = static_cast<int32_t>(withBlock.size());
        iFileSizes[1] = static_cast<int32_t>(withoutBlock.size());
        std::remove(with.c_str());
        std::remove(without.c_str());
        ::rmdir(dir);
    }
    void vStartSecondPlayback() {
        // The file without the block read with the setting on: the data decides again.
        g_Settings.Bodies.flag_script_v1 = 1;
        if (script.bLoadBytes(withoutBlock, "replay_nosettings.mvs")) {
            script.iPlay();
            iPhase = 2;
        } else {
            iPhase = 3;
        }
    }

    std::string Check(int ticks) const override;

    bool bSave(cssStream& s) const override {
        if (!bSaveMovieWorld(s)) return false;
        s << " iPhase: " << iPhase << " aiFirstMismatch: " << aiFirstMismatch[0] << " " << aiFirstMismatch[1]
          << " iFileSizes: " << iFileSizes[0] << " " << iFileSizes[1] << "\n";
        vSaveDigests(s, recorded);
        vSaveDigests(s, played[0]);
        vSaveDigests(s, played[1]);
        vSaveMovieBytes(s, withBlock);
        vSaveMovieBytes(s, withoutBlock);
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!bLoadMovieWorld(s)) return false;
        s >> iPhase >> aiFirstMismatch[0] >> aiFirstMismatch[1] >> iFileSizes[0] >> iFileSizes[1];
        if (s.bFailed() || !bLoadDigests(s, recorded, kRecordFrames) || !bLoadDigests(s, played[0], kRecordFrames) ||
            !bLoadDigests(s, played[1], kRecordFrames) || !bLoadMovieBytes(s, withBlock) ||
            !bLoadMovieBytes(s, withoutBlock)) {
            s.vNoteFailure("what the replay saw");
            return false;
        }
        return true;
    }
};

std::string MovieReplayScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    if (iScriptShips() != 3 && iPhase < 3 && script.iState != kMovieScriptIdle)
        return LabFormat("the script owns %.0f ships, not 3", iScriptShips());
    if (ticks < kRecordFrames) return {};
    if (recorded.size() != static_cast<size_t>(kRecordFrames))
        return LabFormat("%.0f frames were recorded, not %.0f", recorded.size(), kRecordFrames);
    // The ships were on their way: no two frames alike.
    for (size_t f = 1; f < recorded.size(); ++f)
        if (recorded[f] == recorded[f - 1]) return LabFormat("frames %.0f and %.0f of the recording are alike", f - 1, f);
    // The file with the settings block is 113 entries and its version longer.
    if (iFileSizes[0] - iFileSizes[1] != 4 * (kMovieSnapshotEntries + 1))
        return LabFormat("the files are %.0f and %.0f bytes: the settings block is not their difference",
                         iFileSizes[0], iFileSizes[1]);
    for (int p = 0; p < 2; ++p) {
        if (aiFirstMismatch[p] >= 0)
            return LabFormat("playback %.0f differs from the recording at frame %.0f", p + 1, aiFirstMismatch[p]);
        const bool over = p == 0 ? iPhase >= 2 : iPhase >= 3;
        if (over && played[p].size() != static_cast<size_t>(kPlayedFrames))
            return LabFormat("playback %.0f ran %.0f frames, not %.0f", p + 1, played[p].size(), kPlayedFrames);
    }
    // Each camera set ran once in the recording and once in each playback;
    // the fade put at the last frame never.
    if (ticks >= kRecordFrames + 2 * (kPlayedFrames + 1)) {
        if (iPhase != 3) return LabFormat("the replay is in phase %.0f, not done", iPhase);
        if (!ScriptBodies().empty()) return "the script's bodies stayed after the playback ended";
        if (g_UIActionTrace.iCameraSets != 6 || g_UIActionTrace.iFades != 0)
            return LabFormat("%.0f camera sets and %.0f fades ran, not 6 and 0", g_UIActionTrace.iCameraSets,
                             g_UIActionTrace.iFades);
    }
    return {};
}

// --- event-play --------------------------------------------------------------------------------------

constexpr int kEventEnd = 90;  // the last command's frame: the event plays frames 0 to 88

class EventPlayScenario : public MovieWorldScenario {
public:
    std::string sFolder;
    char acPreviousFolder[sizeof g_Settings.event_script_directory] = {};
    // What the run saw: the tick the event's ships came, the most of them,
    // the tick the event ended.
    int32_t iShipsCameAt = -1, iMostShips = 0, iEndedAt = -1;

    EventPlayScenario() {
        std::memcpy(acPreviousFolder, g_Settings.event_script_directory, sizeof acPreviousFolder);
        char dir[] = "/tmp/qeleventplayXXXXXX";
        if (::mkdtemp(dir)) sFolder = dir;
        std::snprintf(g_Settings.event_script_directory, sizeof g_Settings.event_script_directory, "%s", sFolder.c_str());
        // The event: the ships on their way, a camera set at frame 5, a text
        // at 20, and two fades on the last two frames, which do not play.
        script.vStartRecording();
        iRecord(kMovieFunkyText, 20);
        const int set = iRecordCameraSet();
        script.iSetCommandFrame(set, 5);
        iRecord(kMovieFade, kEventEnd - 1);
        iRecord(kMovieFade, kEventEnd);
        script.bSaveFile((sFolder + "/arrival.evt").c_str());
        // Until the event plays, the world holds none of its bodies.
        script.vClear();
        world.rRunTriggers(false, kLabHuman);
        auto* play = Lab_pAction<cssPlayEventAction>(ACTION_PLAY_EVENT);
        // Named as a scenario's author might: the name's case is no matter.
        std::snprintf(play->acEvent, sizeof play->acEvent, "%s", "Arrival.EVT");
        play->iMode = 0;
        Lab_vAddTrigger("arrival", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS), {play});
    }
    ~EventPlayScenario() override {
        std::remove((sFolder + "/arrival.evt").c_str());
        ::rmdir(sFolder.c_str());
        std::memcpy(g_Settings.event_script_directory, acPreviousFolder, sizeof acPreviousFolder);
    }

    void vTick() override { world.vTick(); }
    void vObserve(int ticks) override {
        const int ships = iScriptShips();
        if (ships > 0 && iShipsCameAt < 0) iShipsCameAt = ticks;
        iMostShips = std::max(iMostShips, ships);
        if (iShipsCameAt >= 0 && iEndedAt < 0 && script.iState == kMovieScriptIdle) iEndedAt = ticks;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (iShipsCameAt >= 0 && iShipsCameAt != 1)
            return LabFormat("the event's ships came after tick %.0f, not after the first", iShipsCameAt);
        if (ticks < 1) return {};
        if (iShipsCameAt < 0) return "the trigger did not play the event";
        if (iMostShips != 3) return LabFormat("the event held %.0f ships, not 3", iMostShips);
        if (ticks < kEventEnd) return {};
        // Frame 0 ran in the tick that started the event; the script ends
        // when its frame reaches the end frame less one.
        if (iEndedAt != kEventEnd - 1) return LabFormat("the event ended after tick %.0f, not %.0f", iEndedAt, kEventEnd - 1);
        if (iScriptShips() != 0) return "the event's ships stayed after it ended";
        const stcUIActionTrace& t = g_UIActionTrace;
        if (t.iCameraSets != 1 || t.iFunkyTexts != 1 || t.iFades != 0)
            return LabFormat("the event ran %.0f camera sets, %.0f texts and %.0f fades, not 1, 1 and 0", t.iCameraSets,
                             t.iFunkyTexts, t.iFades);
        if (TriggerList) return "the trigger that played the event is still listed";
        return {};
    }
    bool bSave(cssStream& s) const override {
        if (!bSaveMovieWorld(s)) return false;
        s << " iShipsCameAt: " << iShipsCameAt << " iMostShips: " << iMostShips << " iEndedAt: " << iEndedAt << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!bLoadMovieWorld(s)) return false;
        s >> iShipsCameAt >> iMostShips >> iEndedAt;
        return !s.bFailed();
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeMovieReplay() { return std::make_unique<MovieReplayScenario>(); }
std::unique_ptr<LabScenario> LabMakeEventPlay() { return std::make_unique<EventPlayScenario>(); }
