// The lab's picture of a scenario (see labshot.h).
#include "tools/qel-lab/shot/labshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "game/behaviour/followdraw.h"
#include "game/bodies/beam.h"
#include "game/bodies/body.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/missile.h"
#include "game/bodies/servers.h"
#include "game/bodies/starfield.h"
#include "game/bodies/simulation.h"
#include "game/foundation/list.h"
#include "game/interface/interface.h"
#include "game/foundation/vecmath.h"
#include "game/models/pod.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/startframework.h"
#include "game/shell/device/surfacepng.h"
#include "game/tables/records.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/world/world.h"
#include "game/world/worldplayers.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/shot/labmodels.h"
#include "tools/qel-pod/samples.h"

namespace {

D3DVECTOR rUnit(D3DVECTOR v) {
    fNormalize(v);
    return v;
}

constexpr int kShotWidth = 800, kShotHeight = 600, kShotLargest = 4096;

// A character: a figure in a suit, head up along +y, facing +z, its gun
// held forward, a pack on its back and a lit visor.
const char kFigure[] =
    R"(# the lab's commando: torso, head, legs, arms, a gun forward, a pack behind, a lit visor
submesh BODY01_S01 texture=DSTR01.BMP
shape box at=0,0.3,0 size=0.5,0.7,0.3
shape sphere at=0,0.85,0 size=0.3,0.3,0.3 segments=12 rings=6
submesh LEGS01_S01 parent=0 texture=DSTR01.BMP
shape box at=-0.14,-0.4,0 size=0.16,0.7,0.18
shape box at=0.14,-0.4,0 size=0.16,0.7,0.18
submesh ARMS01_S01 parent=0 texture=DSTR01.BMP
shape box at=-0.33,0.3,0.1 size=0.12,0.55,0.14
shape box at=0.33,0.3,0.1 size=0.12,0.55,0.14
submesh GUN01_S01 parent=0 texture=DSTR01.BMP
shape box at=0.33,0.1,0.3 size=0.08,0.08,0.45
submesh PACK01_S01 parent=0 texture=DSTR01.BMP
shape box at=0,0.35,-0.3 size=0.4,0.5,0.45
submesh VISR01*S01 parent=0 texture=LITE.BMP
shape box at=0,0.88,0.14 size=0.2,0.08,0.04
)";

// An area weapon's energy sphere: a glowing disc across its frame's X-Z plane
// (its world matrix turns that plane to the viewer and scales it to the
// sphere's radius).
const char kSphere[] =
    R"(# the lab's energy sphere: a flat glowing disc
submesh BLAS01_S01 texture=ENGLOW.BMP
shape sphere at=0,0,0 size=1,0.01,1 segments=24 rings=6
)";

// A portal: a glowing ring round a disc, facing along z; its world
// matrix carries its radius (the slit it opens from widens across x).
const char kGate[] =
    R"(# the lab's portal: a ring round a disc
submesh GATE01*S01 texture=ENGLOW.BMP
shape torus at=0,0,0 size=1,1,1 tube=0.08 segments=48 rings=8
submesh DISC01_S01 parent=0 texture=ENGLOW.BMP
shape sphere at=0,0,0 size=0.92,0.92,0.01 segments=32 rings=6
)";

const std::map<std::string, std::vector<unsigned char>>& Textures() {
    static const std::map<std::string, std::vector<unsigned char>> textures = [] {
        std::map<std::string, std::vector<unsigned char>> t;
        for (podw::SampleTexture& s : podw::SampleTextures()) t[s.file] = std::move(s.bmp);
        return t;
    }();
    return textures;
}

// The average colour of a 24-bit bottom-up BMP (mid grey when it is not one):
// the hull is drawn pre-lit without textures, in its texture's tone.
uint32_t uAverage(const std::vector<unsigned char>& bmp) {
    auto rd32 = [&](size_t at) {
        return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 |
               uint32_t(bmp[at + 3]) << 24;
    };
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 24) return 0x808080u;
    const int w = int(rd32(18)), h = int(rd32(22));
    const size_t off = rd32(10), stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || off + stride * size_t(h) > bmp.size()) return 0x808080u;
    uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += bmp[off + size_t(y) * stride + size_t(x) * 3 + size_t(c)];
    const uint64_t n = uint64_t(w) * uint64_t(h);
    return uint32_t(sum[2] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[0] / n);
}

// The owners' colours, as the lab has always shown them.
uint32_t uOwnerColour(int owner) {
    static const uint32_t kColours[] = {0xE0A060u, 0x70A0E0u, 0x70E0A0u, 0xE070C0u,
                                        0xE0E070u, 0x70E0E0u, 0xC0C0C0u, 0xA070E0u};
    return kColours[static_cast<unsigned>(owner + 1) % 8u];
}

bool bIsEffectBody(const cssBody* body) {
    return dynamic_cast<const cssBeam*>(body) || dynamic_cast<const cssEffectBody*>(body);
}

// A small deterministic hash for the star sky (not the game's random stream).
uint32_t uHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
float fUnit(uint32_t seed) { return static_cast<float>(uHash(seed) & 0xFFFFFFu) / 16777216.0f; }

// The scene's dressing as the picture draws it, each in its body's own frame:
// a star field a shell of star quads on the unit sphere (its world matrix
// scales it to its fog distance), tinted and thinned out by its serial so
// the nested fields tell apart; a dust layer grains across its model's box;
// a mist a ring of faint quads across its box's width. All are added to
// what is behind them without writing depth.
struct SceneryStates {
    RenderStateEntry blend{D3DRENDERSTATE_ALPHABLENDENABLE, 1}, src{D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
        dst{D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}, zwrite{D3DRENDERSTATE_ZWRITEENABLE, 0},
        cull{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE};
};
SceneryStates& Scenery() {
    static SceneryStates states;
    return states;
}

uint32_t uScaled(uint32_t rgb, float k) {
    auto ch = [&](int shift) {
        return uint32_t(std::clamp(float((rgb >> shift) & 0xFF) * k, 0.0f, 255.0f)) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// A quad of half-size `size` facing `normal` about `centre`.
void vAddQuad(cssMesh* m, const D3DVECTOR& centre, const D3DVECTOR& normal, float size, uint32_t colour) {
    D3DVECTOR side;
    rCrossProduct(side, normal, std::fabs(normal.y) < 0.9f ? D3DVECTOR(0, 1, 0) : D3DVECTOR(1, 0, 0));
    fNormalize(side);
    D3DVECTOR up;
    rCrossProduct(up, side, normal);
    if (m->vertices.size() + 4 > 65535) return;
    const auto base = static_cast<uint16_t>(m->vertices.size());
    for (const D3DVECTOR& p : {centre - side * size - up * size, centre + side * size - up * size,
                               centre + side * size + up * size, centre - side * size + up * size}) {
        D3DLVERTEX v;
        v.x = p.x, v.y = p.y, v.z = p.z;
        v.color = colour;
        m->vertices.push_back(v);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) m->indices.push_back(static_cast<uint16_t>(base + k));
}

cssMesh* pSceneryMesh(cssBody* body) {
    cssMesh* m = body->pAddMesh(0, -1);
    SceneryStates& st = Scenery();
    RenderStateEntry* render[] = {&st.blend, &st.src, &st.dst, &st.zwrite, &st.cull, nullptr};
    delete m->pStates;
    m->pStates = new cssStatesSet(body->pModelStates, render, nullptr, nullptr, nullptr);
    return m;
}

// The star sky: a drawing-only body at the eye whose one mesh holds small
// quads facing the eye on a sphere of `distance` around it, those ahead of
// the eye (`forward`): faint and bright
// stars of a few colours, thicker along one band across the sky. It is drawn
// after the world's frame, added to what is there without writing depth,
// so that every body and effect nearer than the sky hides it.
struct StarSky {
    std::unique_ptr<cssBody> body;
    cssMesh* mesh = nullptr;
    void vDraw() {
        if (mesh) mesh->vDraw(&StateCache);
    }
};
void vMakeStarSky(StarSky& sky, const D3DVECTOR& eye, const D3DVECTOR& forward, float distance, float pixel) {
    // A body of the picture, not of the world (it takes none of the world's numbers).
    sky.body = std::make_unique<cssBody>(TRANSFORMTYPE_BODY, Presets_pFind("StatesShip0"));
    sky.body->TranslationVector = eye;
    sky.body->vUpdMatrix();
    cssMesh* m = sky.mesh = pSceneryMesh(sky.body.get());
    constexpr int kStars = 9000;
    const D3DVECTOR band = rUnit(D3DVECTOR(0.3f, 0.9f, 0.25f));  // the band's pole
    for (int i = 0, made = 0; made < kStars && i < kStars * 4; ++i) {
        const uint32_t s = static_cast<uint32_t>(i) * 4u;
        const float z = 2.0f * fUnit(s) - 1.0f, a = 6.2831853f * fUnit(s + 1);
        const float rr = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const D3DVECTOR dir(rr * std::cos(a), rr * std::sin(a), z);
        // Half the stars only where the band runs.
        const float off = std::fabs(fDotProduct(dir, band));
        if ((i & 1) && off > 0.18f) continue;
        ++made;
        // Only the stars ahead: a quad behind the eye is not clipped by
        // every device.
        if (fDotProduct(dir, forward) < 0.4f) continue;
        const float bright = std::pow(fUnit(s + 2), 3.0f);
        const float size = pixel * distance * (0.45f + 0.6f * bright);
        static const uint32_t kTints[] = {0xFFFFFF, 0xCFDFFF, 0xFFF1D0, 0xFFD8B0, 0xB0C8FF};
        const uint32_t tint = kTints[uHash(s + 3) % 5u];
        const float k = 0.25f + 0.75f * bright;
        auto ch = [&](int shift) { return uint32_t(float((tint >> shift) & 0xFF) * k) << shift; };
        const uint32_t colour = 0xFF000000u | ch(16) | ch(8) | ch(0);
        vAddQuad(m, dir * distance, dir, size, colour);
    }
}

}  // namespace

bool LabShot_bGiveScenery(cssBody* body) {
    if (!body->meshes.empty()) return false;
    const uint32_t seed = 0x51u + static_cast<uint32_t>(body->BodyId) * 7919u;
    switch (body->iTransformType) {
        case TRANSFORMTYPE_STARFIELD: {
            const auto* field = dynamic_cast<const cssStarField3D*>(body);
            const int serial = field ? field->iClassSerial : 0;
            static const uint32_t kTints[] = {0xFFD890u, 0x90C8FFu, 0xFF9090u, 0xC0FFC0u};
            cssMesh* m = pSceneryMesh(body);
            const int stars = 2400 - 600 * std::min(serial, 3);
            for (int i = 0; i < stars; ++i) {
                const uint32_t k = seed + static_cast<uint32_t>(i) * 3u;
                const float z = 2.0f * fUnit(k) - 1.0f, a = 6.2831853f * fUnit(k + 1);
                const float rr = std::sqrt(std::max(0.0f, 1.0f - z * z));
                const D3DVECTOR dir(rr * std::cos(a), rr * std::sin(a), z);
                const float bright = 0.35f + 0.65f * fUnit(k + 2);
                vAddQuad(m, dir, dir, 0.0018f + 0.0008f * static_cast<float>(serial),
                         uScaled(kTints[serial % 4], bright));
            }
            return true;
        }
        case TRANSFORMTYPE_DUST: {
            D3DVECTOR lo, hi;
            body->model.vGetBox(lo, hi);
            cssMesh* m = pSceneryMesh(body);
            const float span = std::max(hi.x - lo.x, hi.z - lo.z);
            for (int i = 0; i < 1400; ++i) {
                const uint32_t k = seed + static_cast<uint32_t>(i) * 3u;
                const D3DVECTOR at(lo.x + (hi.x - lo.x) * fUnit(k), lo.y + (hi.y - lo.y) * fUnit(k + 1),
                                   lo.z + (hi.z - lo.z) * fUnit(k + 2));
                vAddQuad(m, at, D3DVECTOR(0, 0, -1), span * 0.0012f, uScaled(0xC8B090u, 0.2f + 0.3f * fUnit(k + 5)));
            }
            return true;
        }
        case TRANSFORMTYPE_MIST: {
            D3DVECTOR lo, hi;
            body->model.vGetBox(lo, hi);
            cssMesh* m = pSceneryMesh(body);
            const float outer = std::max(hi.x - lo.x, hi.y - lo.y) * 0.5f;
            for (int i = 0; i < 1500; ++i) {
                const uint32_t k = seed + static_cast<uint32_t>(i) * 3u;
                const float a = 6.2831853f * fUnit(k), r = outer * (0.7f + 0.3f * fUnit(k + 1));
                const D3DVECTOR at(r * std::cos(a), r * std::sin(a), (fUnit(k + 2) - 0.5f) * outer * 0.05f);
                vAddQuad(m, at, D3DVECTOR(0, 0, -1), outer * 0.03f, uScaled(0x6080C0u, 0.15f + 0.15f * fUnit(k + 4)));
            }
            return true;
        }
        default:
            return false;
    }
}

namespace {

// The parts of a model with geometry but the mount markers as one pre-lit
// mesh, moved by -centre and scaled.
LabHullMesh PrelitMesh(const podw::Model& model, const D3DVECTOR& centre, float scale, uint32_t tint) {
    LabHullMesh out;
    const D3DVECTOR light = rUnit(D3DVECTOR(0.35f, 0.75f, -0.56f));  // towards the light, in the ship's frame
    const float tr = float((tint >> 16) & 0xFF) / 255.0f, tg = float((tint >> 8) & 0xFF) / 255.0f,
                tb = float(tint & 0xFF) / 255.0f;
    for (const podw::Submesh& sm : model.submeshes) {
        if (sm.vertices.empty() || sm.name.find(':') != std::string::npos) continue;
        if (out.vertices.size() + sm.vertices.size() > 65535) break;
        const bool glow = sm.name.find('*') != std::string::npos;
        const auto tex = Textures().find(sm.texture);
        const uint32_t tone = tex != Textures().end() ? uAverage(tex->second) : 0x909090u;
        // The hull in its owner's colour, lightly: half the texture's tone,
        // half the tint, so the race's colouring still shows.
        const float mixed[3] = {glow ? 1.0f : 0.5f + 0.5f * tr, glow ? 1.0f : 0.5f + 0.5f * tg,
                                glow ? 1.0f : 0.5f + 0.5f * tb};
        const auto base = static_cast<uint16_t>(out.vertices.size());
        for (const PodVertex& pv : sm.vertices) {
            const float lambert = std::max(0.0f, pv.nx * light.x + pv.ny * light.y + pv.nz * light.z);
            const float k = glow ? 1.25f : 0.45f + 0.95f * lambert;
            auto ch = [&](int shift, float m) {
                return uint32_t(std::clamp(float((tone >> shift) & 0xFF) * k * m, 0.0f, 255.0f)) << shift;
            };
            out.vertices.push_back({(pv.x - centre.x) * scale, (pv.y - centre.y) * scale, (pv.z - centre.z) * scale,
                                    0xFF000000u | ch(16, mixed[0]) | ch(8, mixed[1]) | ch(0, mixed[2])});
        }
        for (uint16_t i : sm.indices) out.indices.push_back(static_cast<uint16_t>(base + i));
    }
    return out;
}

void vAddMesh(cssBody* body, const LabHullMesh& mesh) {
    cssMesh* m = body->pAddMesh(0, -1);
    for (const LabHullMesh::Vertex& hv : mesh.vertices) {
        D3DLVERTEX v;
        v.x = hv.x, v.y = hv.y, v.z = hv.z;
        v.color = hv.color;
        m->vertices.push_back(v);
    }
    m->indices.assign(mesh.indices.begin(), mesh.indices.end());
}

// The colour the body gave its model's first translucency effect (a
// portal's gate), as the hull's tint; white when it gave none.
uint32_t uTranslucencyColour(const cssBody& body) {
    const BodyNode* node = body.model.pFirstTranslucency();
    if (!node || !node->bColourSet) return 0xFFFFFFu;
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (channel(node->rColour.x) << 16) | (channel(node->rColour.y) << 8) | channel(node->rColour.z);
}

// Gives a body of a kind the sample set has no drawn model of (a
// character, a portal, an energy sphere) its drawn hull as a mesh of its own
// frame; false when it gets none.
bool bGiveHull(cssBody* body) {
    const LabHull hull = LabShot_eHullFor(*body);
    const std::string& description = LabShot_sHullDescription(hull, body->iOwner & 1);
    if (description.empty() || !body->meshes.empty()) return false;
    std::string error;
    // The gate's and the sphere's world matrix carries their radius; the
    // gate shows the colour its body gave it.
    const LabHullMesh mesh =
        hull == LabHull::Gate     ? LabShot_HullMesh(description, 1.0f, uTranslucencyColour(*body), error)
        : hull == LabHull::Sphere ? LabShot_HullMesh(description, 1.0f, uOwnerColour(body->iOwner), error)
                                  : LabShot_HullMesh(description, std::max(body->fRadiusMax, 0.5f),
                                                     uOwnerColour(body->iOwner), error);
    if (mesh.indices.empty()) {
        std::fprintf(stderr, "qel-lab: the figure of body %d: %s\n", body->BodyId, error.c_str());
        return false;
    }
    vAddMesh(body, mesh);
    return true;
}

// The interface of the shot: its scene is the main scene (the viewing
// player's 3D view), and its 3D pass adds, for a world without a star field
// of its own, the star sky behind what the view drew and, under the
// trajectory switch, the follow paths.
class ShotInterface final : public WorldFrameHooks {
public:
    ShotInterface(cssScene& scene, const std::vector<cssBody*>& shown, const D3DVECTOR& eye)
        : m_Scene(scene), m_Shown(shown), m_Eye(eye) {}
    cssScene* pMainScene() override { return &m_Scene; }
    // A scenario that runs the interface's view shows its fades and letterbox bars.
    void vDrawFade() override {
        if (g_pUIManager) g_pUIManager->vDrawFade();
    }
    void vDraw3D() override {
        // The sky halfway to the far plane the frame set, each faint star
        // about a pixel wide.
        if (!m_Sky.mesh && LabShot_bDrawsOwnSky(m_Shown))
            vMakeStarSky(m_Sky, m_Eye, rMatrixRow(m_Scene.Camera.RotationMatrix, 2), m_Scene.fGetFarPlane() * 0.5f,
                         m_Scene.fFocalLength > 0.0f ? 1.0f / m_Scene.fFocalLength : 0.002f);
        m_Sky.vDraw();
        if (g_Settings.Bodies.flag_show_trajectory)
            for (cssBody* b : m_Shown) Follow_iDrawPaths(m_Scene, *b);
    }

private:
    cssScene& m_Scene;
    const std::vector<cssBody*>& m_Shown;
    D3DVECTOR m_Eye;
    StarSky m_Sky;
};

// Two frames of the world's own frame drawing (the second is kept) from the
// viewing player's view, whose camera is the scene's: the scenario's
// viewing player, or an onlooker of the lab's while it has none. The
// world's answers to the players' view stand in for the scenario's own
// while the shot is taken; everything goes back afterwards.
int iDrawThroughTheWorldFrame(cssDXFramework& fw, cssScene& scene, cssNode* bodies, const std::vector<cssBody*>& shown,
                              const D3DVECTOR& eye, const std::string& file) {
    ShotInterface ui(scene, shown, eye);
    WorldGameState game;  // a single-player game with no editor
    qel::Installed<WorldFrameHooks>::Scope uiScope{&ui};
    qel::Installed<WorldGameState>::Scope gameScope{&game};
    qel::Installed<PlayerServices>::Scope servicesScope{&World_rPlayerServices()};
    cssNode* const savedList = pWorldBodyList;
    cssPlayer* const savedViewer = prViewingPlayer;
    const int savedNextPlayer = iNextPlayerNumber;
    std::unique_ptr<cssPlayer> onlooker;
    if (!prViewingPlayer) {
        onlooker = std::make_unique<cssPlayer>(0);
        prViewingPlayer = onlooker.get();
    }
    pWorldBodyList = bodies;
    int rc = 1;
    for (int f = 0; f < 2; ++f) {
        // Each frame starts solid: the lab's hulls name no blending of their
        // own, and the sky and the 2D layer of the frame before leave theirs on.
        cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_ALPHABLENDENABLE, 0, 0);
        cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_ZWRITEENABLE, 1, 0);
        vWorldDrawFrame();
        if (f == 1) rc = Surface_bSavePng(fw.m_pddsRenderTarget, fw.m_rcViewportRect, file.c_str()) ? 0 : 1;
        fw.iShowFrame();
    }
    pWorldBodyList = savedList;
    prViewingPlayer = savedViewer;
    onlooker.reset();
    iNextPlayerNumber = savedNextPlayer;
    return rc;
}

}  // namespace

bool LabShot_bDrawsOwnSky(const std::vector<cssBody*>& shown) {
    return std::none_of(shown.begin(), shown.end(), [](const cssBody* b) {
        return b->iTransformType == TRANSFORMTYPE_STARFIELD && !b->bDestroyed;
    });
}

LabHull LabShot_eHullFor(const cssBody& body) {
    if (body.iTransformType <= TRANSFORMTYPE_CAMERATRANSFORM || body.iTransformType == TRANSFORMTYPE_FORMATION)
        return LabHull::None;
    if (bIsEffectBody(&body)) return LabHull::None;
    // The scene's dressing has no stand-in hull.
    switch (body.iTransformType) {
        case TRANSFORMTYPE_FOG:
        case TRANSFORMTYPE_DUST:
        case TRANSFORMTYPE_MIST:
        case TRANSFORMTYPE_SPECIAL:
        case TRANSFORMTYPE_STARFIELD:
            return LabHull::None;
        default:
            break;
    }
    if (dynamic_cast<const cssMissile*>(&body)) return LabHull::Missile;
    if (body.iTransformType == TRANSFORMTYPE_CHARACTER) return LabHull::Figure;
    // A mine field is never drawn; its mines are small balls.
    if (body.iTransformType == TRANSFORMTYPE_MINEGROUP) return LabHull::None;
    if (body.iTransformType == TRANSFORMTYPE_ENERGYSPHERE || body.iTransformType == TRANSFORMTYPE_MINE)
        return LabHull::Sphere;
    if (body.iTransformType == TRANSFORMTYPE_PLANET) return LabHull::Planet;
    if (body.iTransformType == TRANSFORMTYPE_SUN) return LabHull::Sun;
    if (body.iTransformType == TRANSFORMTYPE_PORTAL) return LabHull::Gate;
    if (body.iTransformType == TRANSFORMTYPE_ASTEROID) return LabHull::Rock;
    if (body.pDoor) return LabHull::Carrier;
    const int kind = body.iGetUnitClass(), type = body.iGetUnitType();
    if (type == LIGHT_CARRIER || type == LIGHT_CARRIER2 || type == CARRIER) return LabHull::Carrier;
    if (kind == STRUCTURE || (type >= SPACEPORT && type <= BASE3)) return LabHull::Station;
    if (type >= HEAVY_FIGHTER && type <= HEAVY_FIGHTER3) return LabHull::HeavyFighter;
    switch (kind) {
        case SHIP_FIGHTER:
            return LabHull::Fighter;
        case SHIP_CORVETTE:
            return LabHull::HeavyFighter;
        case SHIP_CAPITAL:
            return LabHull::Destroyer;
        default:
            // Without a frame: by its size.
            return body.fRadiusMax >= 16.0f ? LabHull::Destroyer : LabHull::Fighter;
    }
}

const std::string& LabShot_sHullDescription(LabHull hull, int) {
    static const std::string none, figure = kFigure, gate = kGate, sphere = kSphere;
    return hull == LabHull::Figure ? figure : hull == LabHull::Gate ? gate : hull == LabHull::Sphere ? sphere : none;
}

LabHullMesh LabShot_HullMesh(const std::string& description, float radius, uint32_t tint, std::string& error) {
    podw::Model model;
    if (!podw::bParseDescription(description, model, error)) return {};
    D3DVECTOR lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const podw::Submesh& sm : model.submeshes) {
        if (sm.name.find(':') != std::string::npos) continue;  // mount markers
        for (const PodVertex& v : sm.vertices)
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)},
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    if (lo.x > hi.x) {
        error = "the model has no geometry";
        return {};
    }
    const D3DVECTOR centre = (lo + hi) * 0.5f;
    float reach = 0.0f;
    for (const podw::Submesh& sm : model.submeshes)
        if (sm.name.find(':') == std::string::npos)
            for (const PodVertex& v : sm.vertices)
                reach = std::max(reach, Magnitude(D3DVECTOR(v.x, v.y, v.z) - centre));
    LabHullMesh out = PrelitMesh(model, centre, radius / std::max(reach, 1e-3f), tint);
    if (out.indices.empty()) error = "the model has no faces";
    return out;
}

bool LabShot_bFrameDensest(const std::vector<D3DVECTOR>& centres, const std::vector<float>& radii, float tanHalfHeight,
                           LabShotView* view) {
    const size_t n = std::min(centres.size(), radii.size());
    if (n == 0 || !view) return false;
    D3DVECTOR lo = centres[0], hi = centres[0];
    for (size_t i = 0; i < n; ++i) {
        const D3DVECTOR& p = centres[i];
        lo = D3DVECTOR(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = D3DVECTOR(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    std::vector<float> sorted(radii.begin(), radii.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(sorted.begin(), sorted.end());
    const float typical = std::max(sorted[n / 2], 1.0f);
    // A group: every ship within `reach` of one ship; the ship whose group
    // is largest (the first of equals) stands in its middle. The reach grows
    // from a few ships' lengths until the group holds four ships (all of
    // four or fewer): a knot of a large fight fills the picture, a small
    // scene shows whole.
    const size_t wanted = std::min<size_t>(n, 4);
    const float whole = std::max(Magnitude(hi - lo), typical);
    float reach = typical * 15.0f;
    size_t best = 0, bestCount = 0;
    while (true) {
        best = 0, bestCount = 0;
        for (size_t i = 0; i < n; ++i) {
            size_t count = 0;
            for (size_t j = 0; j < n; ++j) count += Magnitude(centres[j] - centres[i]) <= reach ? 1 : 0;
            if (count > bestCount) bestCount = count, best = i;
        }
        if (bestCount >= wanted || reach > whole) break;
        reach *= 2.0f;
    }
    // The group's ships of about the common size say where the picture
    // looks and how far it reaches; a much larger body among them (a
    // carrier, a station) stands behind them and may run out of the frame.
    auto inGroup = [&](size_t j, bool any) {
        return Magnitude(centres[j] - centres[best]) <= reach && (any || radii[j] <= typical * 4.0f);
    };
    bool any = true;
    for (size_t j = 0; j < n && any; ++j) any = !inGroup(j, false);
    D3DVECTOR centre(0, 0, 0);
    size_t members = 0;
    for (size_t j = 0; j < n; ++j)
        if (inGroup(j, any)) centre = centre + centres[j], ++members;
    centre = centre * (1.0f / static_cast<float>(members));
    float extent = typical * 3.0f;
    for (size_t j = 0; j < n; ++j)
        if (inGroup(j, any)) extent = std::max(extent, Magnitude(centres[j] - centre) + radii[j]);
    // A group spread far beyond its ships' size (a duel at long range)
    // would show its ships as specks from outside: the eye rides instead
    // behind, above and aside of its outermost ship (the first of equals),
    // looking past it at the group's middle.
    if (extent > typical * 25.0f) {
        size_t end = n;
        float endDistance = -1.0f;
        for (size_t j = 0; j < n; ++j)
            if (inGroup(j, any) && Magnitude(centres[j] - centre) > endDistance)
                end = j, endDistance = Magnitude(centres[j] - centre);
        const D3DVECTOR back = rUnit(centres[end] - centre);
        D3DVECTOR side;
        rCrossProduct(side, D3DVECTOR(0, 1, 0), back);
        if (Magnitude(side) < 1e-3f) side = D3DVECTOR(1, 0, 0);
        fNormalize(side);
        D3DVECTOR up;
        rCrossProduct(up, back, side);
        fNormalize(up);
        const float r = std::max(radii[end], 1.0f);
        view->target = centre;
        view->eye = centres[end] + back * (r * 9.0f) + up * (r * 2.0f) + side * (r * 1.5f);
        return true;
    }
    // A much larger body the group gathers at (a carrier, a station, a
    // planet whose sphere reaches the group) shows whole beside it: the
    // picture's sphere grows to hold the group and that body, and the eye
    // stands off by the sphere's radius over the sine of half the picture's
    // height angle, so the sphere fits the picture and the eye stays outside
    // every body in it. The eye is on the group's side of the large body,
    // above and aside, so the large body does not hide the group.
    D3DVECTOR middle = centre, largest = centre;
    float radius = extent, largestRadius = 0.0f;
    for (size_t j = 0; j < n && !any; ++j) {
        if (radii[j] <= typical * 4.0f || Magnitude(centres[j] - centre) - radii[j] > reach) continue;
        if (radii[j] > largestRadius) largest = centres[j], largestRadius = radii[j];
        const float apart = Magnitude(centres[j] - middle);
        if (apart + radii[j] <= radius) continue;
        if (apart + radius <= radii[j]) {
            middle = centres[j], radius = radii[j];
            continue;
        }
        const float grown = (apart + radius + radii[j]) * 0.5f;
        middle = middle + (centres[j] - middle) * ((grown - radius) / apart);
        radius = grown;
    }
    if (largestRadius > 0.0f) {
        D3DVECTOR towards(centre.x - largest.x, 0.0f, centre.z - largest.z);
        D3DVECTOR from = rUnit(D3DVECTOR(-0.55f, 0.5f, -0.67f));
        if (Magnitude(towards) > 1e-3f) {
            fNormalize(towards);
            D3DVECTOR side;
            rCrossProduct(side, D3DVECTOR(0, 1, 0), towards);
            from = rUnit(towards + D3DVECTOR(0, 1.3f, 0) + side * 0.45f);
        }
        const float tanHalf = std::max(tanHalfHeight, 0.05f);
        const float sinHalf = tanHalf / std::sqrt(1.0f + tanHalf * tanHalf);
        view->target = middle;
        view->eye = middle + from * (radius / (0.95f * sinHalf));
        return true;
    }
    // From above, aside and behind, not along an axis; the group's sphere
    // fills most of the frame's height.
    const D3DVECTOR from = rUnit(D3DVECTOR(-0.55f, 0.5f, -0.67f));
    const float distance = extent / (0.9f * std::max(tanHalfHeight, 0.05f));
    view->target = centre;
    view->eye = centre + from * distance;
    return true;
}

D3DVECTOR LabShot_rAnglesLookingAlong(cssCamera& camera, const D3DVECTOR& eye, D3DVECTOR dir) {
    fNormalize(dir);
    const float level = std::sqrt(dir.x * dir.x + dir.z * dir.z), upright = std::sqrt(dir.y * dir.y + dir.z * dir.z);
    const struct {
        float pitch, yaw;
    } forms[] = {{std::atan2(dir.y, level), std::atan2(dir.x, dir.z)},
                 {std::atan2(dir.y, dir.z), std::atan2(dir.x, upright)}};
    auto wrap = [](float a) {
        const float t = 6.2831853f;
        a = std::fmod(a, t);
        return a < 0.0f ? a + t : a;
    };
    D3DVECTOR best(0, 0, 0);
    float bestDot = -2.0f;
    for (const auto& form : forms)
        for (float sp : {-1.0f, 1.0f})
            for (float sy : {1.0f, -1.0f}) {
                const D3DVECTOR angles(wrap(sp * form.pitch), wrap(sy * form.yaw), 0.0f);
                camera.vSetPosAngles(eye, angles);
                const float d = fDotProduct(rMatrixRow(camera.RotationMatrix, 2), dir);
                if (d > bestDot) bestDot = d, best = angles;
            }
    // The camera turns about its own forward axis before it pitches and
    // turns: the roll that lays its right axis level, with its up upwards
    // (without it a picture looking across or back stands tilted or upside
    // down).
    camera.vSetPosAngles(eye, best);
    const float tilt = rMatrixRow(camera.RotationMatrix, 0).y, rise = rMatrixRow(camera.RotationMatrix, 1).y;
    const float roll = std::atan2(-tilt, rise);
    D3DVECTOR levelled = best;
    float bestTilt = std::fabs(tilt) + (rise > 0.0f ? 0.0f : 2.0f);
    for (float r : {roll, -roll, roll + 3.1415927f, 3.1415927f - roll}) {
        const D3DVECTOR angles(best.x, best.y, wrap(r));
        camera.vSetPosAngles(eye, angles);
        if (fDotProduct(rMatrixRow(camera.RotationMatrix, 2), dir) < bestDot - 1e-5f) continue;
        const float t = std::fabs(rMatrixRow(camera.RotationMatrix, 0).y) +
                        (rMatrixRow(camera.RotationMatrix, 1).y > 0.0f ? 0.0f : 2.0f);
        if (t < bestTilt) bestTilt = t, levelled = angles;
    }
    camera.vSetPosAngles(eye, levelled);
    return levelled;
}

int LabShot_iShoot(const std::string& file, const LabScenario& scenario) {
    std::error_code ec;
    if (const std::filesystem::path folder = std::filesystem::path(file).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder, ec);
    // The picture's size: the scenario's own, within what a device draws.
    int width = kShotWidth, height = kShotHeight;
    scenario.vShotSize(&width, &height);
    width = std::clamp(width, 64, kShotLargest), height = std::clamp(height, 64, kShotLargest);
    qel::window::setHeadlessScreen(std::max(width, 1280), std::max(height, 1024));
    qel::gfx::setBackend(qel::gfx::BackendKind::Egl);
    // The device's materials and texture table, as the game's start makes
    // them: the models' meshes are lit through their materials and drawn
    // with their textures. What the run had installed stays.
    SceneMaterialsFramework materials;
    std::optional<qel::Installed<FrameworkApp>::Scope> materialsScope;
    if (!qel::Installed<FrameworkApp>::bInstalled()) materialsScope.emplace(&materials);
    auto fw = Framework_pStartWindowed(width, height);
    if (!fw) {
        std::fprintf(stderr, "qel-lab: the device did not start\n");
        return 77;
    }
    const bool ownTextureTable = !Textr_bTableMade();
    if (ownTextureTable) Textr_vCreateTable();
    // The picture shows every body and every effect body; the switches are
    // the run's again afterwards.
    const int savedFog = g_Settings.Interface.flag_fog_of_war, savedBeam = g_Settings.Bodies.flag_beam,
              savedShield = g_Settings.Bodies.flag_shield, savedExplosion = g_Settings.Bodies.flag_explosion,
              savedBodyFog = g_BodyTuning.bFogOfWar;
    g_Settings.Interface.flag_fog_of_war = 0;
    // The bodies' own view test hides what the viewer's team has not yet
    // found (a ship no one of the viewer's has scanned): the picture shows it.
    g_BodyTuning.bFogOfWar = 0;
    g_Settings.Bodies.flag_beam = 1;
    g_Settings.Bodies.flag_shield = 1;
    g_Settings.Bodies.flag_explosion = 1;
    std::vector<cssBody*> shown;
    std::vector<D3DVECTOR> centres;
    std::vector<float> radii;
    for (cssBody* b : cssBody::AllBodies()) {
        if (b->bDestroyed) continue;
        shown.push_back(b);
        if (LabShot_eHullFor(*b) == LabHull::None) continue;
        centres.push_back(b->TranslationVector);
        radii.push_back(b->fRadiusMax);
    }
    int rc = 1;
    LabShotView view;
    if (!shown.empty()) {
        cssScene scene(0, 0, width, height);
        if (!LabShot_bFrameDensest(centres, radii, scene.fTanHalfFovY, &view)) {
            view.target = shown[0]->TranslationVector;
            view.eye = view.target + D3DVECTOR(-30, 30, -40);
        }
        // A body the lab built without meshes gets its sample model, read
        // as the game reads a design's model; a kind the sample set has no
        // drawn model of (a character; a portal, whose card the effects
        // draw) gets its drawn hull.
        LabModels models;
        if (!models.sProblem().empty()) std::fprintf(stderr, "qel-lab: %s\n", models.sProblem().c_str());
        for (cssBody* b : shown)
            if (!b->pInstance && !LabShot_bGiveScenery(b) && !models.bGive(b)) bGiveHull(b);
        // The lab's world has no body list of its own: the frame draws the
        // bodies of this one.
        cssNode* bodies = nullptr;
        for (cssBody* b : shown) pAddNodeData(b, bodies);
        LabShotFrame frame;
        frame.eye = view.eye;
        frame.angles = LabShot_rAnglesLookingAlong(scene.Camera, view.eye, view.target - view.eye);
        frame.fTanHalfHeight = scene.fTanHalfFovY;
        frame.fTanHalfWidth = scene.fTanHalfFovY * static_cast<float>(width) / static_cast<float>(height);
        scenario.bFrameShot(&frame);
        if (frame.bLookAt) frame.angles = LabShot_rAnglesLookingAlong(scene.Camera, frame.eye, frame.target - frame.eye);
        scene.Camera.vSetPosAngles(frame.eye, frame.angles);
        scene.Camera.vUpdMatrix();
        rc = iDrawThroughTheWorldFrame(*fw, scene, bodies, shown, frame.eye, file);
        iDeleteNodeList(bodies);
        RenderList_vDestroy();
    }
    g_Settings.Interface.flag_fog_of_war = savedFog;
    g_BodyTuning.bFogOfWar = savedBodyFog;
    g_Settings.Bodies.flag_beam = savedBeam;
    g_Settings.Bodies.flag_shield = savedShield;
    g_Settings.Bodies.flag_explosion = savedExplosion;
    if (ownTextureTable) Textr_vDestroyTable();
    Framework_vStop(fw);
    return rc;
}
