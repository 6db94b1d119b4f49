// qel-view MODEL [--data DIR] [--shot OUT.png] [--frames N] [--scale S] [--at N] [--still] [--paused]
// qel-view --generated TYPE | --starfield SEED [--stars N] [same options]
// qel-view --roster [same options]
// Shows one model instance of the data folder ("<DIR>/models/pod.res",
// textures included) turning slowly under the camera, with the status
// overlay. --generated shows the sample effect card of generator type 0 to 7,
// --starfield the sample star field built from the game random stream seeded
// with SEED (seen from its centre; its digest is printed). --log writes the
// model code's log files ("stuff.txt", "debug.txt", "objects.txt") in the
// working folder; --yaw and --tilt turn the model (radians). In an SDL window
// when there is a display (closed by its close button, Escape, Ctrl+C or
// SIGTERM), else off screen (EGL) for 120 frames or --frames N.
// --shot writes one frame to a PNG file and exits, drawn off screen on the GL
// device when QEL_HEADLESS=1 or no display; --no-overlay leaves the status
// text out (frames that compare by their pixels alone). QEL_HEADLESS=1
// without --shot draws on the recording device. The damage decals that a
// body shows only where it was hit stay hidden unless --decals is given.
// --roster shows the sample ships of both races side by side (Vazod above,
// Zavuruzi below: fighter, heavy fighter, destroyer), each made as large as
// the others, seen from behind with their boosters burning at full glow and
// their exhaust caps hidden, as the ships' engines show them in flight.
// --in-turn (a test tool option) takes several MODELs, --generated types and
// --starfield seeds and shows each in turn, alone, as a run of its own would:
// the models and textures loaded afresh, drawn for the frames or the shot
// asked; one line per source says "qel-view: SOURCE: shown" (SOURCE as asked:
// MODEL, "--generated TYPE" or "--starfield SEED") or why not. One
// start of the device serves them all.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include "game/effects/effects.h"
#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/models/effects.h"
#include "game/models/generate.h"
#include "game/models/object.h"
#include "game/models/submask.h"
#include "game/scene/material.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/startframework.h"
#include "game/shell/device/surfacepng.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tools/qel-pod/samples_generated.h"

namespace {


// The world matrix of a turn about y by `yaw` and a tilt about x.
void vTurn(D3DMATRIX& m, float yaw, float tilt) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cx = std::cos(tilt), sx = std::sin(tilt);
    m = D3DMatrixIdentity();
    // Row vectors: yaw first, then tilt.
    m._11 = cy;
    m._12 = sy * sx;
    m._13 = -sy * cx;
    m._21 = 0;
    m._22 = cx;
    m._23 = sx;
    m._31 = sy;
    m._32 = -cy * sx;
    m._33 = cy * cx;
}

// The decal pieces of a model (a hole, a burn and a scar), drawn by the body
// where it is hit.
bool bIsDamageDecal(const cssMesh& m) {
    for (const char* name : {"HOLE01", "BURN01", "SCAR01"})
        if (strncasecmp(m.acName, name, 6) == 0) return true;
    return false;
}

// What the body that carries the instance does to it when it is made, before
// the effects run: the star field lights its fixed see-through stars (flag
// 0x800000) at 0.57; a ship's components set every animated part that waits
// for them to follow its parent (a part on a parent mesh) or to copy the
// body (mode 17 or 22), as the weapon mounts are set.
void vDressAsBody(cssModel& m, bool starfield) {
    for (cssModelLevel* level : m.levels)
        for (cssMesh* mesh : level->meshes)
            if (starfield && (mesh->uFlags & SUBMASK_TRANSLUFIXED) && mesh->pMaterial) {
                mesh->pMaterial->vSetEmissive(MaterialColor{0.57f, 0.57f, 0.57f});
                mesh->pMaterial->vApply();
            }
    for (cssMeshAlias* a : m.effects) {
        std::vector<cssMeshAlias*> parts = {a};
        if (a->iGetType() == MESHALIAS_HOLDER) parts = static_cast<cssMeshAliasHolder*>(a)->children;
        for (cssMeshAlias* part : parts)
            if (part->iGetType() == MESHALIAS_TRANSFORM && part->iMode == ALIASMODE_TRANSFORM_EVENT && part->pMesh)
                part->vSetMode(part->pMesh->pParentMesh ? ALIASMODE_TRANSFORM_NONE : ALIASMODE_TRANSFORM_COPY);
    }
}

// Engines in flight: every booster glow at the level, the exhaust caps hidden.
int iBurnBoosters(cssModel& m, float level) {
    int boosters = 0;
    while (cssMeshAlias* a = m.pFindAliasByName(MESHALIAS_GLOW, "BOOS", boosters)) {
        auto* glow = static_cast<cssMeshAliasGlow*>(a);
        glow->I.fIntensity = glow->I.fClamp(level);
        glow->vSetIntensity(glow->I.fIntensity);
        ++boosters;
    }
    for (int n = 0; cssMesh* cap = m.pFindMesh("BCAP", 0xFFFFFFFFu, n); ++n) cap->bDrawEnabled = 0;
    return boosters;
}

// The models of the roster view, row by row.
const char* const kRosterModels[] = {"lfgt01.pod", "hfgt01.pod", "dstr01.pod", "elfgt01.pod", "ehfgt01.pod", "edstr01.pod"};
constexpr int kRosterColumns = 3;
constexpr float kRosterRadius = 4.0f;   // every ship made this large
constexpr float kRosterSpacing = 8.5f;  // between the centres

const char kUsage[] =
    "usage: qel-view MODEL|--generated TYPE|--starfield SEED|--roster [options]\n"
    "Shows one model of the data folder (DIR/models/pod.res) turning under the camera, in a window\n"
    "when there is a display; --shot writes one frame to a PNG file instead and exits.\n"
    "  MODEL             a model file name of the archive (\"lfgt01\" or \"lfgt01.pod\")\n"
    "  --generated TYPE  the sample effect card of generator type 0 to 7\n"
    "  --starfield SEED  the sample star field from the game random stream (its digest is printed)\n"
    "  --stars N         stars of the star field (1 to 10000)\n"
    "  --roster          the sample fighters, heavy fighters and destroyers of both races\n"
    "  --data DIR        the data folder (default \"qeldata\")\n"
    "  --shot OUT.png    draw off screen, write the frame and exit (needs an OpenGL device)\n"
    "  --frames N        stop after N frames (default: until closed; 120 off screen)\n"
    "  --at N            frames of effect animation before the shot\n"
    "  --scale S         scale of the model\n"
    "  --yaw A, --tilt A the model's turn and tilt in radians\n"
    "  --still           the model does not turn;  --paused  only the paused world's effects run\n"
    "  --decals          show the damage decals;  --no-overlay  leave the status text out\n"
    "  --log             write the model code's log files in the working folder\n"
    "  --in-turn         (tests) several MODELs, --generated and --starfield, each shown alone in turn\n"
    "  --help            this text\n"
    "The window closes with its close button, Escape, Ctrl+C or SIGTERM.\n";

int iUsage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A wrong argument: named, with the way to the usage.
int iBadArgument(const std::string& what) {
    std::fprintf(stderr, "qel-view: %s (qel-view --help lists the options)\n", what.c_str());
    return 2;
}

// A number of the command line: the whole text a finite decimal number.
bool bReadFloat(const std::string& text, float& out) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != 0 || errno != 0 || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A whole decimal number in [low, high], or false.
bool bReadNumber(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno != 0 || v < low || v > high) return false;
    out = v;
    return true;
}

// Frames drawn off screen when neither --shot nor --frames says how many.
constexpr int kOffscreenFrames = 120;

// The device the view draws on: a window when there is a display; off screen
// on the GL device (EGL) for a picture or without a display; the recording
// device for QEL_VIEW_RECORD (it prints every device call of each frame) and
// for QEL_HEADLESS=1 runs that keep no picture.
struct ViewDevice {
    qel::gfx::BackendKind kind = qel::gfx::BackendKind::Sdl;
    bool record = false;
    bool offscreen = false;
};

ViewDevice ChooseViewDevice(bool picture) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* headless = std::getenv("QEL_HEADLESS");
    const bool hasDisplay = (display && *display) || (wayland && *wayland);
    const bool wantsHeadless = headless && std::strcmp(headless, "1") == 0;
    ViewDevice d;
    d.record = std::getenv("QEL_VIEW_RECORD") != nullptr;
    if (d.record || (wantsHeadless && !picture))
        d.kind = qel::gfx::BackendKind::Recording;
    else if (wantsHeadless || !hasDisplay)
        d.kind = qel::gfx::BackendKind::Egl;
    d.offscreen = d.kind != qel::gfx::BackendKind::Sdl;
    if (d.offscreen) qel::window::setHeadlessScreen(1280, 1024);
    qel::gfx::setBackend(d.kind);
    qel::gfx::setRecording(d.record);
    return d;
}

// True when the archive at `path` holds `model`, else says so.
bool bHasModel(const BigFileArchive* archive, const std::string& path, const std::string& model) {
    for (const BigFileMember& m : archive->members)
        if (strcasecmp(m.acName, model.c_str()) == 0) return true;
    std::fprintf(stderr, "qel-view: no model %s in %s (qel-big list %s shows them)\n", sShownText(model).c_str(),
                 sShownText(path).c_str(), sShownText(path).c_str());
    return false;
}

// The model archive of the data folder. Null after saying what is wrong.
BigFileArchive* pOpenModelArchive(const std::string& path) {
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "qel-view: no model archive %s: make the sample data with qeldatagen, or give --data DIR\n",
                     sShownText(path).c_str());
        return nullptr;
    }
    BigFileArchive* archive = BigFile_Open(path.c_str());
    if (!archive) {
        std::fprintf(stderr, "qel-view: %s is not a readable model archive\n", sShownText(path).c_str());
        return nullptr;
    }
    return archive;
}

// The window's messages of one frame: true when the view is to close (its
// close button, Escape, Ctrl+C or SIGTERM). The view keeps no settings, so
// the close ends the loop here rather than in the game's window procedure
// (which would write the game's settings file).
bool bViewPumpSaysClose() {
    MSG msg;
    bool close = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT || msg.message == WM_CLOSE || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) {
            close = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return close;
}

// The instance to show: a model of the archive, a sample effect card or the
// sample star field.
std::unique_ptr<cssObject> pMakeObject(const std::string& model, int generated, bool starfield, int32_t seed,
                                       int stars, float scale) {
    const D3DVECTOR s{scale, scale, scale};
    if (generated >= 0) {
        for (const podw::SampleGenerated& g : podw::SampleGeneratedModels())
            if (g.type == generated)
                return std::make_unique<cssObject>(g.type, g.source, g.texture, g.flags, g.frames, g.rows, s,
                                                   Presets_pFind("StatesShip0"), &g.sheets);
        return nullptr;
    }
    if (starfield) {
        StarFieldDescription sky;
        podw::vSampleStarTypes(sky.types);
        sky.iStars = stars;
        sky.rScale = s;
        sky.pPresets = Presets_pFind("StatesStar");
        // The digest of the stars as the generator makes them, from the same
        // seed and types as the model below.
        StarType types[kStarTypeCount];
        podw::vSampleStarTypes(types);
        vSetRandomSeed(seed);
        cssObjMesh set;
        vGenerateStarField(set, sky.acName, types, stars, 0);
        char digest[33];
        vMeshSetDigest(set, digest);
        std::printf("star field seed %d, %d stars: digest %s\n", static_cast<int>(seed), stars, digest);
        vSetRandomSeed(seed);
        return std::make_unique<cssObject>(sky);
    }
    return std::make_unique<cssObject>(model.c_str(), s, Presets_pFind("StatesShip0"));
}

}  // namespace

// The body the effects see: the turning transform of the view.
struct ViewOwner final : cssMeshOwner {
    explicit ViewOwner(cssWorldTransform* t) : transform(t) {}
    bool bMeshOwnerCloaked() const override { return false; }
    cssWorldTransform* pMeshOwnerTransform() override { return transform; }
    cssWorldTransform* transform;
};

// The effects of the instance as the game runs them for a body in view: the
// world step (every mode with the viewer's camera filled in, or in a paused
// world its family of modes, one pass each), then, before the frame is drawn,
// the renderer's billboard pass with the camera and the viewport. Animated
// parts compose themselves onto their parents and the body; see-through
// meshes take the brightness their effects give them.
void vRunEffects(cssObject& object, ViewOwner& owner, cssWorldTransform* camera, IDirect3DViewport3* viewport,
                 bool paused) {
    stcAliasUpdate record;
    cssMeshAlias::vInitCursor(record, &owner);
    record.prCamera = camera;
    if (!paused) {
        object.bUpdAliases(&record, 1.0f);
    } else {
        record.bPaused = 1;
        for (int mode : kPausedAliasModes) {
            record.iMode = mode;
            record.pTransform = nullptr;
            object.bUpdAliases(&record, 1.0f);
        }
    }
    stcAliasUpdate render;
    cssMeshAlias::vInitCursor(render, &owner);
    render.prCamera = camera;
    render.pViewport = viewport;
    render.bPaused = paused ? 1 : 0;
    for (int mode : kRenderAliasModes) {
        render.iMode = mode;
        render.pTransform = nullptr;
        object.bUpdAliases(&render, 1.0f);
    }
}

// The texture frames of the model's frame-animated meshes (the stars of a
// star field), one line each: what the frames are showing now.
void vPrintFrames(const cssModel& m) {
    for (int n = 0; const cssMeshAlias* a = m.pFindAliasByName(MESHALIAS_UV, nullptr, n); ++n) {
        const auto* uv = static_cast<const cssMeshAliasUV*>(a);
        if (!uv->pHandler || !uv->pMesh) continue;
        std::printf("  %s: frame %d of %d%s\n", uv->pMesh->acName, static_cast<int>(uv->pHandler->current_frame),
                    uv->pHandler->total_frames, uv->pMesh->bDrawEnabled ? "" : " (hidden)");
    }
}

int main(int argc, char** argv) {
    qel::window::closeOnSignals();
    std::string model, data = "qeldata", shot;
    int frames = -1;
    float scale = 1.0f;
    bool decals = false;
    int generated = -1;
    bool starfield = false;
    int32_t seed = 0;
    int stars = kDefaultStarCount;
    float yaw = 2.3f, tilt = 0.35f;
    bool turned = false;
    int at = 0;            // frames of effect animation before the shot
    bool still = false;    // the model does not turn
    bool paused = false;   // only the paused world's family of effect modes runs
    bool roster = false;   // the sample ships of both races
    bool overlay = true;   // the status text (frame rate, clock)
    bool inTurn = false;   // several sources, each shown alone in turn
    // The sources asked for, in their order (--in-turn keeps them all).
    struct Source {
        std::string model;
        int generated = -1;
        bool starfield = false;
        int32_t seed = 0;
        std::string label;  // as asked: MODEL, "--generated TYPE" or "--starfield SEED"
    };
    std::vector<Source> asked;
    std::string secondModel;  // a second MODEL (--in-turn only)
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const bool takesValue = a == "--generated" || a == "--starfield" || a == "--stars" || a == "--yaw" ||
                                a == "--tilt" || a == "--data" || a == "--shot" || a == "--frames" ||
                                a == "--scale" || a == "--at";
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (takesValue && i + 1 >= argc) return iBadArgument(a + " needs a value");
        if (a == "--generated" || a == "--starfield" || a == "--stars" || a == "--frames" || a == "--at") {
            const std::string text = argv[++i];
            long v = 0;
            const bool ok = a == "--generated" ? bReadNumber(text, 0, GENERATED_TYPE_COUNT - 1, v)
                            : a == "--stars"   ? bReadNumber(text, 1, 10000, v)
                            : a == "--frames"  ? bReadNumber(text, 1, INT_MAX, v)
                            : a == "--at"      ? bReadNumber(text, 0, 100000, v)
                                               : bReadNumber(text, INT32_MIN, INT32_MAX, v);
            if (!ok) {
                const char* range = a == "--generated" ? "a type from 0 to 7"
                                    : a == "--stars"   ? "a number from 1 to 10000"
                                    : a == "--frames"  ? "a whole number above 0"
                                    : a == "--at"      ? "a number from 0 to 100000"
                                                       : "a whole number";
                return iBadArgument(a + " " + text + ": give " + range);
            }
            if (a == "--generated") {
                generated = static_cast<int>(v);
                asked.push_back({"", generated, false, 0, a + " " + text});
            }
            if (a == "--stars") stars = static_cast<int>(v);
            if (a == "--frames") frames = static_cast<int>(v);
            if (a == "--at") at = static_cast<int>(v);
            if (a == "--starfield") {
                starfield = true;
                seed = static_cast<int32_t>(v);
                asked.push_back({"", -1, true, seed, a + " " + text});
            }
        } else if (a == "--yaw" || a == "--tilt" || a == "--scale") {
            const std::string text = argv[++i];
            float v = 0.0f;
            if (!bReadFloat(text, v) || (a == "--scale" && !(v > 0.0f)))
                return iBadArgument(a + " " + text + (a == "--scale" ? ": give a number above 0" : ": give a number"));
            if (a == "--scale") {
                scale = v;
            } else {
                (a == "--yaw" ? yaw : tilt) = v;
                turned = true;
            }
        } else if (a == "--data" || a == "--shot") {
            (a == "--data" ? data : shot) = argv[++i];
        } else if (a == "--log") {
            qel::Installed<DebugSwitches>::get().stuffout_on = 1;
            qel::Installed<DebugSwitches>::get().debugout_on = 1;
            qel::Installed<DebugSwitches>::get().print_on_obj = 1;
        } else if (a == "--decals") {
            decals = true;
        } else if (a == "--still") {
            still = true;
        } else if (a == "--paused") {
            paused = true;
        } else if (a == "--roster") {
            roster = true;
        } else if (a == "--no-overlay") {
            overlay = false;
        } else if (a == "--in-turn") {
            inTurn = true;
        } else if (!a.empty() && a[0] != '-') {
            if (model.empty()) model = a;
            else if (secondModel.empty()) secondModel = a;
            asked.push_back({a, -1, false, 0, a});
        } else {
            return iBadArgument("unknown option " + a);
        }
    }
    if (inTurn && roster) return iBadArgument("--in-turn shows MODELs, --generated and --starfield, not --roster");
    if (!inTurn) {
        if (!secondModel.empty()) return iBadArgument("one model at a time: " + model + " and " + secondModel);
        const int sources = (model.empty() ? 0 : 1) + (generated >= 0 ? 1 : 0) + (starfield ? 1 : 0) + (roster ? 1 : 0);
        if (sources == 0) return iUsage();
        if (sources != 1) return iBadArgument("show one thing: a MODEL, --generated, --starfield or --roster");
        asked = {Source{model, generated, starfield, seed, model}};
    } else if (asked.empty()) {
        return iUsage();
    }
    // Each source's model in the archive, and the scale it is shown at.
    struct Prepared {
        Source source;
        float scale = 1.0f;
    };
    std::vector<Prepared> prepared;
    for (const Source& src : asked) {
        Prepared p{src, scale};
        std::string& name = p.source.model;
        if (src.generated >= 0) name = podw::SampleGeneratedModels()[static_cast<size_t>(src.generated)].source;
        if (src.starfield) {
            name = "STARFIELD";
            p.scale *= 100.0f;  // the unit sky sphere well beyond the front clipping plane
        }
        // A model is a file name inside the models folder.
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.find("..") != std::string::npos) {
            std::fprintf(stderr, "qel-view: %s: give the model's file name only\n", sShownText(name).c_str());
            return 2;
        }
        if (roster) name = kRosterModels[0];
        if (src.generated < 0 && !src.starfield && name.find('.') == std::string::npos) name += ".pod";
        prepared.push_back(p);
    }
    const std::string archivePath = data + "/models/pod.res";
    const auto bArchiveModel = [&](const Prepared& p) { return p.source.generated < 0 && !p.source.starfield && !roster; };
    BigFileArchive* archive = pOpenModelArchive(archivePath);
    if (!archive) return 1;
    for (const Prepared& p : prepared)
        if (bArchiveModel(p) && !bHasModel(archive, archivePath, p.source.model)) {
            BigFile_Close(archive);
            return 1;
        }
    Effects_vInstall();
    Materials_vInstall();  // the presets and their materials come with the device
    const ViewDevice device = ChooseViewDevice(!shot.empty());
    const bool record = device.record;
    if (device.offscreen && shot.empty() && frames < 0) frames = kOffscreenFrames;
    auto fw = Framework_pStartWindowed(640, 480);
    if (!fw) {
        if (device.kind == qel::gfx::BackendKind::Egl)
            std::fprintf(stderr, "qel-view: no OpenGL device starts off screen (EGL) on this machine, so %s\n",
                         shot.empty() ? "nothing can be drawn" : ("the picture " + shot + " cannot be drawn").c_str());
        else
            std::fprintf(stderr, "qel-view: the window and its OpenGL device did not start\n");
        BigFile_Close(archive);
        return 1;
    }
    Textr_vCreateTable();
    g_Settings.Debug.flag_fps = 1;
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
    int result = 0;
    for (size_t turn = 0; turn < prepared.size(); ++turn) {
        const std::string& model = prepared[turn].source.model;
        const int generated = prepared[turn].source.generated;
        const bool starfield = prepared[turn].source.starfield;
        const int32_t seed = prepared[turn].source.seed;
        const float scale = prepared[turn].scale;
        // Each source names the files it could not use as a run of its own
        // would (the first counts what was named at the start too).
        if (turn > 0) vClearDataWarnings();
        int rc = 0;
        // The instances shown: one, or the six ships of the roster on a grid.
        struct Shown {
            std::unique_ptr<cssObject> source;  // the loaded instance of an archive model
            std::unique_ptr<cssObject> object;
            cssModel* model = nullptr;
            cssTransformAI turn{0, 1};
            D3DVECTOR at{0, 0, 0};
            std::unique_ptr<ViewOwner> owner;
        };
        std::vector<std::unique_ptr<Shown>> shown;
        const std::vector<std::string> names =
            roster ? std::vector<std::string>(std::begin(kRosterModels), std::end(kRosterModels))
                   : std::vector<std::string>{model};
        for (size_t i = 0; i < names.size() && rc == 0; ++i) {
            auto v = std::make_unique<Shown>();
            v->object = pMakeObject(names[i], generated, starfield, seed, stars, scale);
            v->model = v->object ? v->object->pGetModel(0) : nullptr;
            if (v->model && v->model->iLevelCount() > 0 && roster) {
                // Made as large as the others: built again at the scale that gives the roster radius.
                const float r = v->model->fRadius > 0.0f ? v->model->fRadius : 1.0f;
                v->object = pMakeObject(names[i], generated, starfield, seed, stars, scale * kRosterRadius / r);
                v->model = v->object->pGetModel(0);
                const int row = static_cast<int>(i) / kRosterColumns, column = static_cast<int>(i) % kRosterColumns;
                v->at = D3DVECTOR((static_cast<float>(column) - 1.0f) * kRosterSpacing,
                                  (0.5f - static_cast<float>(row)) * kRosterSpacing * 0.8f, 0.0f);
            }
            if (!v->model || v->model->iLevelCount() == 0) {
                std::fprintf(stderr, "qel-view: %s has nothing to draw\n", sShownText(names[i]).c_str());
                rc = 1;
                break;
            }
            // Shown as a body shows it: through a copy of the instance, whose
            // animated texture frames and parts are its own.
            {
                v->source = std::move(v->object);
                v->object = std::make_unique<cssObject>(v->source.get());
                v->model = v->object->pGetModel(0);
            }
            shown.push_back(std::move(v));
        }
        for (std::unique_ptr<Shown>& v : shown) {
            cssObject& object = *v->object;
            cssModel* m = v->model;
            std::printf("%s: %d levels, %d vertices, %d indices, radius %.2f\n", object.acName, m->iLevelCount(),
                        m->iTotalVertices, m->iTotalIndices, static_cast<double>(m->fRadius));
            std::printf("%s: %d mesh effects\n", object.acName, static_cast<int>(m->effects.size()));
            if (std::getenv("QEL_VIEW_EFFECTS")) {
                for (const cssModelLevel* level : m->levels)
                    for (const cssMesh* mesh : level->meshes)
                        std::printf("  mesh %s flags %#x\n", mesh->acName, static_cast<unsigned>(mesh->uFlags));
            }
            if (std::getenv("QEL_VIEW_EFFECTS"))
                for (cssMeshAlias* a : m->effects) {
                    // Every line the effect writes to the ".sfx" file (a holder one per child).
                    char line[cssMeshAlias::kLineSize];
                    a->uiRequest = 0;
                    for (int n = 0; n < a->iRequestMax && a->pGetCurrentLine(line); ++n)
                        std::printf("  [%s%d] %s%d: %s\n", m->acName, 0, a->pMesh ? a->pMesh->acName : "", n, line);
                    a->uiRequest = 0;
                }
            for (const cssModelLevel* level : m->levels)
                for (cssMesh* mesh : level->meshes)
                    if (!decals && bIsDamageDecal(*mesh)) mesh->bDrawEnabled = 0;
            vDressAsBody(*m, starfield);
            v->owner = std::make_unique<ViewOwner>(&v->turn);
            object.pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(&v->turn), 0);
        }
        if (rc == 0) {
            cssScene scene(0, 0, 640, 480);
            // The whole model in view, and its near side beyond the front clipping plane.
            // A star field is seen from its centre; the roster from far enough for its grid.
            const float radius = shown[0]->model->fRadius;
            const float distance = starfield ? 0.0f
                                   : roster  ? kRosterSpacing * 3.1f
                                             : std::max(radius * 2.6f + 1.0f, scene.fGetNearPlane() + radius * 1.6f);
            scene.Camera.vSetPosAngles(D3DVECTOR(0.0f, 0.0f, -distance), D3DVECTOR(0.0f, 0.0f, 0.0f));
            if (roster) {
                // Seen from behind, above and to the side: the engines face the camera.
                if (!turned) yaw = 0.55f, tilt = 0.4f;
                for (std::unique_ptr<Shown>& v : shown)
                    std::printf("%s: %d boosters burning\n", v->object->acName, iBurnBoosters(*v->model, 1.0f));
            }
            RenderList_vCreate();
            const int total = !shot.empty() ? 2 + at : frames;
            for (int frame = 0; total < 0 || frame < total; ++frame) {
                if (bViewPumpSaysClose()) break;
                for (std::unique_ptr<Shown>& v : shown) {
                    D3DMATRIX& w = v->turn.WorldMatrix;
                    const D3DVECTOR c = v->model->rCentre();
                    vTurn(w, yaw + (still ? 0.0f : 0.01f * static_cast<float>(frame)), tilt);
                    // The model's centre at its place.
                    w._41 = v->at.x - (c.x * w._11 + c.y * w._21 + c.z * w._31);
                    w._42 = v->at.y - (c.x * w._12 + c.y * w._22 + c.z * w._32);
                    w._43 = v->at.z - (c.x * w._13 + c.y * w._23 + c.z * w._33);
                    // The parts of the turn that the effects read (billboards and
                    // lights place themselves by the body's rotation and position).
                    for (int r = 0; r < 3; ++r)
                        for (int k = 0; k < 3; ++k) v->turn.RotationMatrix.m[r][k] = w.m[r][k];
                    v->turn.TranslationVector = D3DVECTOR(w._41, w._42, w._43);
                    v->turn.vUpdTranslationMatrix();
                    vRunEffects(*v->object, *v->owner, &scene.Camera, scene.pViewport, paused && frame > 0);  // parts placed once first
                }
                if (fw->iBeginFrame() != S_OK) break;
                pRenderList->vClear();
                for (std::unique_ptr<Shown>& v : shown) v->object->iAddToRenderList(pRenderList, 0);
                pRenderList->vSort(RENDERLIST_SORT_FRAME);
                scene.bDefaultLight = 1;
                for (std::unique_ptr<Shown>& v : shown)
                    iCollectAliasLights(v->model->effects, scene.FrameLights);  // the models' lights shine this frame
                scene.iClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
                scene.iSetupRender(&scene.Camera);
                pRenderList->vDraw(&StateCache);
                scene.iDrawRenderList();
                fw->iEndFrame();
                if (overlay) App_vDrawOverlays();
                if (!shot.empty() && frame == total - 1) {
                    rc = Surface_bSavePng(fw->m_pddsRenderTarget, fw->m_rcViewportRect, shot) ? 0 : 1;
                    if (rc) std::fprintf(stderr, "qel-view: cannot write %s\n", sShownText(shot).c_str());
                }
                fw->iShowFrame();
                if (record) {
                    for (const std::string& l : qel::gfx::recordedCalls()) std::printf("%s\n", l.c_str());
                    qel::gfx::clearRecordedCalls();
                }
            }
            if (std::getenv("QEL_VIEW_EFFECTS"))
                for (std::unique_ptr<Shown>& v : shown) vPrintFrames(*v->model);
            if (std::getenv("QEL_VIEW_EFFECTS"))
                for (std::unique_ptr<Shown>& v : shown)
                    for (cssMeshAlias* a : v->model->effects)
                        if (cssTransformAI* o = a->pGetMeshBody())
                            std::printf("  %s: turned to %.3f %.3f %.3f, at %.3f %.3f %.3f\n", a->pMesh->acName,
                                        static_cast<double>(o->RotationVector.x), static_cast<double>(o->RotationVector.y),
                                        static_cast<double>(o->RotationVector.z), static_cast<double>(o->WorldMatrix._41),
                                        static_cast<double>(o->WorldMatrix._42), static_cast<double>(o->WorldMatrix._43));
            RenderList_vDestroy();
            if (device.offscreen && shot.empty())
                std::printf("qel-view: %d frames drawn off screen (no window); --shot OUT.png keeps one\n", frames);
        }
        for (std::unique_ptr<Shown>& v : shown)
            v->object->pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, kStateValueUnknown, 0);
        shown.clear();
        // The next source loads its models and textures afresh.
        FreeObjList();
        Textr_vDestroyTable();
        // A model, texture or companion file that could not be used was named
        // above; the run did not show what was asked.
        const int warnings = iDataWarningCount();
        if (rc == 0 && warnings > 0) rc = 1;
        if (inTurn) {
            if (rc == 0)
                std::printf("qel-view: %s: shown\n", sShownText(prepared[turn].source.label).c_str());
            else
                std::printf("qel-view: %s: not shown (%d data files named)\n",
                            sShownText(prepared[turn].source.label).c_str(), warnings);
            std::fflush(stdout);
        }
        if (turn + 1 < prepared.size()) Textr_vCreateTable();
        result = std::max(result, rc);
    }
    Framework_vStop(fw);
    BigFile_Close(archive);
    return result;
}
