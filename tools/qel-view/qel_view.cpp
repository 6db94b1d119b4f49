// qel-view MODEL [--data DIR] [--shot OUT.png] [--frames N] [--scale S] [--at N] [--still] [--paused]
// qel-view --generated TYPE | --starfield SEED [--stars N] [same options]
// qel-view --roster [same options]
// Shows one model instance of the data folder ("<DIR>/models/pod.res",
// textures included) turning slowly under the camera, with the status
// overlay. --generated shows the sample effect card of generator type 0 to 7,
// --starfield the sample star field built from the game random stream seeded
// with SEED (seen from its centre; its digest is printed). --log writes the
// model code's log files ("stuff.txt", "debug.txt", "objects.txt") in the
// working folder; --yaw and --tilt turn the model (radians). In an SDL window when there is a display, else off screen (EGL).
// --shot writes one frame to a PNG file and exits; --no-overlay leaves
// the status text out (frames that compare by their pixels alone). With QEL_HEADLESS=1 it
// draws on the recording device. The damage decals that a
// body shows only where it was hit stay hidden unless --decals is given.
// --roster shows the sample ships of both races side by side (Vazod above,
// Zavuruzi below: fighter, heavy fighter, destroyer), each made as large as
// the others, seen from behind with their boosters burning at full glow and
// their exhaust caps hidden, as the ships' engines show them in flight.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int iUsage() {
    std::fprintf(stderr,
                 "usage: qel-view MODEL|--generated TYPE|--starfield SEED [--stars N] [--data DIR] [--shot OUT.png]\n"
                 "                [--frames N] [--scale S] [--yaw A] [--tilt A] [--decals] [--log] [--at N]\n"
                 "                [--still] [--paused] [--no-overlay]\n"
                 "       qel-view --roster [same options]\n");
    return 2;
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
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--generated" || a == "--starfield" || a == "--stars") && i + 1 < argc) {
            long v = 0;
            const bool ok = a == "--generated" ? bReadNumber(argv[++i], 0, GENERATED_TYPE_COUNT - 1, v)
                            : a == "--stars"   ? bReadNumber(argv[++i], 1, 10000, v)
                                               : bReadNumber(argv[++i], INT32_MIN, INT32_MAX, v);
            if (!ok) return iUsage();
            if (a == "--generated") generated = static_cast<int>(v);
            if (a == "--stars") stars = static_cast<int>(v);
            if (a == "--starfield") starfield = true, seed = static_cast<int32_t>(v);
        } else if ((a == "--yaw" || a == "--tilt") && i + 1 < argc) {
            (a == "--yaw" ? yaw : tilt) = static_cast<float>(std::atof(argv[++i]));
            turned = true;
        } else if ((a == "--data" || a == "--shot" || a == "--frames" || a == "--scale" || a == "--at") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--at") at = std::max(0, std::atoi(v.c_str()));
            if (a == "--data") data = v;
            if (a == "--shot") shot = v;
            if (a == "--frames") frames = std::atoi(v.c_str());
            if (a == "--scale") scale = static_cast<float>(std::atof(v.c_str()));
        } else if (a == "--log") {
            g_pDebugSwitches->stuffout_on = 1;
            g_pDebugSwitches->debugout_on = 1;
            g_pDebugSwitches->print_on_obj = 1;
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
        } else if (!a.empty() && a[0] != '-' && model.empty()) {
            model = a;
        } else {
            return iUsage();
        }
    }
    const int sources = (model.empty() ? 0 : 1) + (generated >= 0 ? 1 : 0) + (starfield ? 1 : 0) + (roster ? 1 : 0);
    if (sources != 1 || !(scale > 0.0f)) return iUsage();
    if (generated >= 0) model = podw::SampleGeneratedModels()[static_cast<size_t>(generated)].source;
    if (starfield) {
        model = "STARFIELD";
        scale *= 100.0f;  // the unit sky sphere well beyond the front clipping plane
    }
    // A model is a file name inside the models folder.
    if (model.find('/') != std::string::npos || model.find('\\') != std::string::npos || model.find("..") != std::string::npos) {
        std::fprintf(stderr, "qel-view: %s: give the model's file name only\n", sShownText(model).c_str());
        return 2;
    }
    if (roster) model = kRosterModels[0];
    if (generated < 0 && !starfield && model.find('.') == std::string::npos) model += ".pod";
    const std::string archivePath = data + "/models/pod.res";
    BigFileArchive* archive = BigFile_Open(archivePath.c_str());
    if (!archive) {
        std::fprintf(stderr, "qel-view: cannot open %s\n", sShownText(archivePath).c_str());
        return 1;
    }
    Effects_vInstall();
    Materials_vInstall();  // the presets and their materials come with the device
    // QEL_HEADLESS=1 draws on the recording device (tests); QEL_VIEW_RECORD
    // also prints every device call of each frame (diagnosis).
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* headless = std::getenv("QEL_HEADLESS");
    const bool record = std::getenv("QEL_VIEW_RECORD") != nullptr;
    if (record || (headless && std::strcmp(headless, "1") == 0)) {
        qel::window::setHeadlessScreen(1280, 1024);
        qel::gfx::setBackend(qel::gfx::BackendKind::Recording);
        qel::gfx::setRecording(record);
    } else if ((display && *display) || (wayland && *wayland)) {
        qel::gfx::setBackend(qel::gfx::BackendKind::Sdl);
    } else {
        qel::window::setHeadlessScreen(1280, 1024);
        qel::gfx::setBackend(qel::gfx::BackendKind::Egl);
    }
    auto fw = Framework_pStartWindowed(640, 480);
    if (!fw) {
        std::fprintf(stderr, "qel-view: the device did not start\n");
        BigFile_Close(archive);
        return 1;
    }
    Textr_vCreateTable();
    g_Settings.Debug.flag_fps = 1;
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
    int rc = 0;
    {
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
                MSG msg;
                bool quit = false;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                    if (msg.message == WM_QUIT) quit = true;
                if (quit) break;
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
                scene.vDrawRenderList();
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
        }
        for (std::unique_ptr<Shown>& v : shown)
            v->object->pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, kStateValueUnknown, 0);
    }
    FreeObjList();
    Textr_vDestroyTable();
    Framework_vStop(fw);
    BigFile_Close(archive);
    // A model, texture or companion file that could not be used was named
    // above; the run did not show what was asked.
    if (rc == 0 && iDataWarningCount() > 0) rc = 1;
    return rc;
}
