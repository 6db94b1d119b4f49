// qel-view MODEL [--data DIR] [--shot OUT.png] [--frames N] [--scale S] [--at N] [--still] [--paused]
// Shows one model instance of the data folder ("<DIR>/models/pod.res",
// textures included) turning slowly under the camera, with the status
// overlay. In an SDL window when there is a display, else off screen (EGL).
// --shot writes one frame to a PNG file and exits. With QEL_HEADLESS=1 it
// draws on the recording device. The damage decals that a
// body shows only where it was hit stay hidden unless --decals is given.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "game/effects/effects.h"
#include "game/foundation/big_file.h"
#include "game/models/effects.h"
#include "game/models/object.h"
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
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

namespace {

void vPutBE32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void vChunk(FILE* f, const char* type, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> buf;
    vPutBE32(buf, static_cast<uint32_t>(data.size()));
    buf.insert(buf.end(), type, type + 4);
    buf.insert(buf.end(), data.begin(), data.end());
    uLong crc = crc32(0L, buf.data() + 4, static_cast<uInt>(buf.size() - 4));
    vPutBE32(buf, static_cast<uint32_t>(crc));
    std::fwrite(buf.data(), 1, buf.size(), f);
}

bool bWritePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y) * w * 3,
                   rgb.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> z(size);
    if (compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
    z.resize(size);
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(kSig, 1, 8, f);
    std::vector<unsigned char> ihdr;
    vPutBE32(ihdr, static_cast<uint32_t>(w));
    vPutBE32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    vChunk(f, "IHDR", ihdr);
    vChunk(f, "IDAT", z);
    vChunk(f, "IEND", {});
    const bool ok = std::fclose(f) == 0;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

int iSaveSurface(IDirectDrawSurface4* surface, RECT s, const std::string& path) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    if (!surface || surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return 1;
    int w = s.right - s.left, h = s.bottom - s.top;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x) {
            uint32_t v = 0;
            if (d.ddpfPixelFormat.dwRGBBitCount == 16) {
                uint16_t p;
                std::memcpy(&p, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 2, 2);
                v = ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3);
            } else {
                std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
            }
            rgb.push_back(static_cast<unsigned char>(v >> 16));
            rgb.push_back(static_cast<unsigned char>(v >> 8));
            rgb.push_back(static_cast<unsigned char>(v));
        }
    surface->Unlock(nullptr);
    return bWritePng(path, w, h, rgb) ? 0 : 1;
}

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

int iUsage() {
    std::fprintf(stderr, "usage: qel-view MODEL [--data DIR] [--shot OUT.png] [--frames N] [--scale S] [--decals] [--at N] "
                 "[--still] [--paused]\n");
    return 2;
}

}  // namespace

// The body the effects see: the turning transform of the view.
struct ViewOwner final : cssMeshOwner {
    explicit ViewOwner(cssWorldTransform* t) : transform(t) {}
    bool bMeshOwnerCloaked() const override { return false; }
    cssWorldTransform* pMeshOwnerTransform() override { return transform; }
    cssWorldTransform* transform;
};

// One update of the model's effects as the running world does it (every mode),
// or as the paused world does it (its family of modes, one pass each).
void vRunEffects(cssObject& object, ViewOwner& owner, cssWorldTransform* camera, bool paused) {
    stcAliasUpdate record;
    cssMeshAlias::vInitCursor(record, &owner);
    record.prCamera = camera;
    if (!paused) {
        object.bUpdAliases(&record, 1.0f);
        return;
    }
    record.bPaused = 1;
    for (int mode : kPausedAliasModes) {
        record.iMode = mode;
        record.pTransform = nullptr;
        object.bUpdAliases(&record, 1.0f);
    }
}

int main(int argc, char** argv) {
    std::string model, data = "qeldata", shot;
    int frames = -1;
    float scale = 1.0f;
    bool decals = false;
    int at = 0;            // frames of effect animation before the shot
    bool still = false;    // the model does not turn
    bool paused = false;   // only the paused world's family of effect modes runs
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--data" || a == "--shot" || a == "--frames" || a == "--scale" || a == "--at") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--at") at = std::max(0, std::atoi(v.c_str()));
            if (a == "--data") data = v;
            if (a == "--shot") shot = v;
            if (a == "--frames") frames = std::atoi(v.c_str());
            if (a == "--scale") scale = static_cast<float>(std::atof(v.c_str()));
        } else if (a == "--decals") {
            decals = true;
        } else if (a == "--still") {
            still = true;
        } else if (a == "--paused") {
            paused = true;
        } else if (!a.empty() && a[0] != '-' && model.empty()) {
            model = a;
        } else {
            return iUsage();
        }
    }
    if (model.empty() || !(scale > 0.0f)) return iUsage();
    // A model is a file name inside the models folder.
    if (model.find('/') != std::string::npos || model.find('\\') != std::string::npos || model.find("..") != std::string::npos) {
        std::fprintf(stderr, "qel-view: %s: give the model's file name only\n", model.c_str());
        return 2;
    }
    if (model.find('.') == std::string::npos) model += ".pod";
    const std::string archivePath = data + "/models/pod.res";
    BigFileArchive* archive = BigFile_Open(archivePath.c_str());
    if (!archive) {
        std::fprintf(stderr, "qel-view: cannot open %s\n", archivePath.c_str());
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
    g_FrameworkConfig.screen_width = 640;
    g_FrameworkConfig.screen_height = 480;
    g_FrameworkConfig.center_window = 1;
    AppMode = 2;
    auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    auto fw = std::make_unique<cssDXFramework>(instance);
    g_pDXFramework = fw.get();
    if (fw->Initialize3DEnvironment(instance) != S_OK) {
        std::fprintf(stderr, "qel-view: the device did not start\n");
        BigFile_Close(archive);
        return 1;
    }
    Textr_vCreateTable();
    g_Settings.Debug.flag_fps = 1;
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
    int rc = 0;
    {
        cssObject object(model.c_str(), D3DVECTOR{scale, scale, scale}, Presets_pFind("StatesShip0"));
        cssModel* m = object.pGetModel(0);
        if (!m || m->iLevelCount() == 0) {
            std::fprintf(stderr, "qel-view: %s has nothing to draw\n", model.c_str());
            rc = 1;
        } else {
            std::printf("%s: %d levels, %d vertices, %d indices, radius %.2f\n", object.acName, m->iLevelCount(),
                        m->iTotalVertices, m->iTotalIndices, static_cast<double>(m->fRadius));
            std::printf("%s: %d mesh effects\n", object.acName, static_cast<int>(m->effects.size()));
            if (std::getenv("QEL_VIEW_EFFECTS"))
                for (cssMeshAlias* a : m->effects) {
                    char line[cssMeshAlias::kLineSize];
                    a->uiRequest = 0;
                    std::printf("  [%s%d] %s: %s\n", m->acName, 0, a->pMesh ? a->pMesh->acName : "",
                                a->pGetCurrentLine(line) ? line : "");
                }
            for (const cssModelLevel* level : m->levels)
                for (cssMesh* mesh : level->meshes)
                    if (!decals && bIsDamageDecal(*mesh)) mesh->bDrawEnabled = 0;
            cssTransformAI turn(0, 1);
            object.pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(&turn), 0);
            cssScene scene(0, 0, 640, 480);
            const D3DVECTOR c = m->rCentre();
            // The whole model in view, and its near side beyond the front clipping plane.
            const float distance = std::max(m->fRadius * 2.6f + 1.0f, scene.fGetNearPlane() + m->fRadius * 1.6f);
            scene.Camera.vSetPosAngles(D3DVECTOR(0.0f, 0.0f, -distance), D3DVECTOR(0.0f, 0.0f, 0.0f));
            RenderList_vCreate();
            const int total = !shot.empty() ? 2 + at : frames;
            ViewOwner owner(&turn);
            for (int frame = 0; total < 0 || frame < total; ++frame) {
                MSG msg;
                bool quit = false;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                    if (msg.message == WM_QUIT) quit = true;
                if (quit) break;
                vTurn(turn.WorldMatrix, 2.3f + (still ? 0.0f : 0.01f * static_cast<float>(frame)), 0.35f);
                // The model's centre at the origin of the turn.
                turn.WorldMatrix._41 = -(c.x * turn.WorldMatrix._11 + c.y * turn.WorldMatrix._21 + c.z * turn.WorldMatrix._31);
                turn.WorldMatrix._42 = -(c.x * turn.WorldMatrix._12 + c.y * turn.WorldMatrix._22 + c.z * turn.WorldMatrix._32);
                turn.WorldMatrix._43 = -(c.x * turn.WorldMatrix._13 + c.y * turn.WorldMatrix._23 + c.z * turn.WorldMatrix._33);
                vRunEffects(object, owner, &scene.Camera, paused && frame > 0);  // parts placed once first
                if (fw->iBeginFrame() != S_OK) break;
                pRenderList->vClear();
                object.iAddToRenderList(pRenderList, 0);
                pRenderList->vSort(RENDERLIST_SORT_FRAME);
                scene.bDefaultLight = 1;
                scene.iClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
                scene.iSetupRender(&scene.Camera);
                pRenderList->vDraw(&StateCache);
                scene.vDrawRenderList();
                fw->iEndFrame();
                App_vDrawOverlays();
                if (!shot.empty() && frame == total - 1) {
                    rc = iSaveSurface(fw->m_pddsRenderTarget, fw->m_rcViewportRect, shot);
                    if (rc) std::fprintf(stderr, "qel-view: cannot write %s\n", shot.c_str());
                }
                fw->iShowFrame();
                if (record) {
                    for (const std::string& l : qel::gfx::recordedCalls()) std::printf("%s\n", l.c_str());
                    qel::gfx::clearRecordedCalls();
                }
            }
            if (std::getenv("QEL_VIEW_EFFECTS"))
                for (cssMeshAlias* a : m->effects)
                    if (cssTransformAI* o = a->pGetMeshBody())
                        std::printf("  %s: turned to %.3f %.3f %.3f\n", a->pMesh->acName, static_cast<double>(o->RotationVector.x),
                                    static_cast<double>(o->RotationVector.y), static_cast<double>(o->RotationVector.z));
            object.pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, kStateValueUnknown, 0);
            RenderList_vDestroy();
        }
    }
    FreeObjList();
    Textr_vDestroyTable();
    fw->Cleanup3DEnvironment();
    fw.reset();
    g_pDXFramework = nullptr;
    BigFile_Close(archive);
    return rc;
}
