// Device lights and materials (see d3dlight.h).
#include "game/shell/device/d3dlight.h"

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/shell/device/framewrk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Pointers to the listed lights, in the order they were listed. The list does not own them: a
// wrapper takes itself out in vRelease, which its destructor calls. As a function-local static it
// is built on the first call.
std::vector<cssDeviceLight*>& lights() {
    static std::vector<cssDeviceLight*> list;
    return list;
}

// Kept apart from the lights because re-creating a material also needs the device, for a new
// handle.
std::vector<cssDeviceMaterial*>& materials() {
    static std::vector<cssDeviceMaterial*> list;
    return list;
}

template <class T>
void unlist(std::vector<T*>& list, T* item) {
    // Erasing keeps the order of the other entries. An absent item is no error, so vRelease can
    // run twice, as when an explicit call is followed by the destructor.
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

template <class T>
void enlist(std::vector<T*>& list, T* item) {
    // A wrapper that is initialised again is already listed and keeps its place. A second entry
    // would outlive the wrapper, since unlist removes just one.
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

D3DVECTOR rgbOf(const D3DCOLORVALUE& c) { return D3DVECTOR(c.r, c.g, c.b); }

// Leaves c.a as it was. Initialisation and loading both write colours through here, so alpha has
// to be set separately.
void setRgb(D3DCOLORVALUE& c, const D3DVECTOR& v) {
    c.r = v.x;
    c.g = v.y;
    c.b = v.z;
}

// Null while there is no framework, so the re-creation functions must test the result before using
// it.
LPDIRECT3D3 frameworkD3D() { return g_pDXFramework ? g_pDXFramework->m_pD3D : nullptr; }
LPDIRECT3DDEVICE3 frameworkDevice() { return g_pDXFramework ? g_pDXFramework->m_pd3dDevice : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------
cssDeviceLight::~cssDeviceLight() { vRelease(); }

// Starts over from the defaults even when the light was in use, so a caller's own values have to
// be written after this call. With a null d3d the light is still listed, without a Direct3D
// object, and DeviceLights_vRecreateAll can supply one later.
void cssDeviceLight::vInit(LPDIRECT3D3 d3d) {
    dlLight = D3DLIGHT2();
    dlLight.dwSize = QEL_D3DLIGHT2_SIZE;
    dlLight.dwFlags = D3DLIGHT_ACTIVE;
    dlLight.dvAttenuation0 = 1.0f;
    dlLight.dvPosition = D3DVECTOR(1.0f, 1.0f, 1.0f);
    dlLight.dvDirection = D3DVECTOR(0.0f, 0.0f, 1.0f);
    // About 1.8446743e19, the largest range whose square still fits in a float.
    dlLight.dvRange = std::sqrt(FLT_MAX);
    dlLight.dvFalloff = 1.0f;
    dlLight.dcvColor.a = 1.0f;
    // Cone angles in radians: 45 degrees for the inner cone here and 60 degrees for the outer one
    // on the next line.
    dlLight.dvTheta = 0.7853982f;
    dlLight.dvPhi = 1.0471976f;
    iChanged = 1;
    // Initialising a light twice would otherwise leak the reference to the earlier Direct3D light.
    if (pLight) {
        pLight->Release();
        pLight = nullptr;
    }
    if (d3d) d3d->CreateLight(&pLight, nullptr);
    // Every light is listed, so that a display reload re-creates all of them.
    enlist(lights(), this);
}

void cssDeviceLight::vInitTyped(LPDIRECT3D3 d3d, D3DLIGHTTYPE type, const D3DCOLORVALUE& color) {
    // Has to come first, because it resets the whole description, type and colour included.
    vInit(d3d);
    dlLight.dltType = type;
    // The alpha of the given colour is ignored: 0.0 passed in still leaves the default 1.0.
    setRgb(dlLight.dcvColor, rgbOf(color));
}

// Returns this object so that calls can be chained. The description reaches Direct3D at the next
// vApply, not here.
cssDeviceLight* cssDeviceLight::pInitPointLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color,
                                                const D3DVECTOR& position) {
    vInitTyped(d3d, D3DLIGHT_POINT, color);
    dlLight.dvPosition = position;
    return this;
}

// theta is the inner cone angle and phi the outer one, both in radians. Range, falloff and
// attenuation keep the defaults from vInit.
cssDeviceLight* cssDeviceLight::pInitSpotLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color, const D3DVECTOR& position,
                                               const D3DVECTOR& direction, float theta, float phi) {
    vInitTyped(d3d, D3DLIGHT_SPOT, color);
    dlLight.dvPosition = position;
    dlLight.dvDirection = direction;
    dlLight.dvTheta = theta;
    dlLight.dvPhi = phi;
    return this;
}

// The position stays at the default (1, 1, 1), as a directional light has no use for one.
cssDeviceLight* cssDeviceLight::pInitDirectionalLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color,
                                                      const D3DVECTOR& direction) {
    vInitTyped(d3d, D3DLIGHT_DIRECTIONAL, color);
    dlLight.dvDirection = direction;
    return this;
}

cssDeviceLight* cssDeviceLight::pInitParallelPointLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color,
                                                        const D3DVECTOR& position) {
    vInitTyped(d3d, D3DLIGHT_PARALLELPOINT, color);
    dlLight.dvPosition = position;
    return this;
}

void cssDeviceLight::vApply() {
    if (!pLight || !iChanged) return;
    // SetLight takes a pointer to non-const data, so it gets a copy and dlLight stays as the
    // caller left it.
    D3DLIGHT2 l = dlLight;
    // After a failure iChanged stays set, and the next vApply tries again.
    if (SUCCEEDED(pLight->SetLight(&l))) iChanged = 0;
}

// Takes the light out of the registry as well, so a later DeviceLights_vRecreateAll does not bring
// it back; vInit does. The description in dlLight is kept.
void cssDeviceLight::vRelease() {
    if (pLight) pLight->Release();
    pLight = nullptr;
    unlist(lights(), this);
}

bool cssDeviceLight::bRegistered() const {
    const auto& l = lights();
    return std::find(l.begin(), l.end(), this) != l.end();
}

namespace {
using L = cssDeviceLight;
// The accessors from here on are the get and set pairs that the record below binds to its labels.
// The setters change only the description; vLoad raises iChanged once for all of them.
D3DVECTOR lColor(const L& l) { return rgbOf(l.dlLight.dcvColor); }
void lSetColor(L& l, const D3DVECTOR& v) { setRgb(l.dlLight.dcvColor, v); }
D3DVECTOR lPosition(const L& l) { return l.dlLight.dvPosition; }
void lSetPosition(L& l, const D3DVECTOR& v) { l.dlLight.dvPosition = v; }
D3DVECTOR lDirection(const L& l) { return l.dlLight.dvDirection; }
void lSetDirection(L& l, const D3DVECTOR& v) { l.dlLight.dvDirection = v; }
// The constant, linear and quadratic factors travel as one vector, in x, y and z.
D3DVECTOR lAttenuation(const L& l) {
    return D3DVECTOR(l.dlLight.dvAttenuation0, l.dlLight.dvAttenuation1, l.dlLight.dvAttenuation2);
}
void lSetAttenuation(L& l, const D3DVECTOR& v) {
    l.dlLight.dvAttenuation0 = v.x;
    l.dlLight.dvAttenuation1 = v.y;
    l.dlLight.dvAttenuation2 = v.z;
}
float lRange(const L& l) { return l.dlLight.dvRange; }
void lSetRange(L& l, const float& v) { l.dlLight.dvRange = v; }
float lFalloff(const L& l) { return l.dlLight.dvFalloff; }
void lSetFalloff(L& l, const float& v) { l.dlLight.dvFalloff = v; }
float lUmbra(const L& l) { return l.dlLight.dvTheta; }
void lSetUmbra(L& l, const float& v) { l.dlLight.dvTheta = v; }
float lPenumbra(const L& l) { return l.dlLight.dvPhi; }
void lSetPenumbra(L& l, const float& v) { l.dlLight.dvPhi = v; }
// The record works on a signed number while the flags are unsigned; the two casts undo each other,
// so the top bit survives a save and a load.
int32_t lFlags(const L& l) { return static_cast<int32_t>(l.dlLight.dwFlags); }
void lSetFlags(L& l, const int32_t& v) { l.dlLight.dwFlags = static_cast<uint32_t>(v); }

// Ties each label to its accessors, in the order of the text. The light's type and the colour's
// alpha have no entry, so a loaded light keeps the ones it had: initialise it with the right type
// before vLoad. Changing a label or the order changes the saved format.
const qel::RecordDescription<L>& LightRecord() {
    using qel::computed;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<L> d =
        qel::RecordDescription<L>(1, {computed<&lColor, &lSetColor>(" Color: ", E),
                                      computed<&lPosition, &lSetPosition>(" Position: ", E),
                                      computed<&lDirection, &lSetDirection>(" Direction: ", E),
                                      computed<&lAttenuation, &lSetAttenuation>(" Attenuation: ", E),
                                      computed<&lRange, &lSetRange>(" Range: ", E),
                                      computed<&lFalloff, &lSetFalloff>(" Falloff: ", E),
                                      computed<&lUmbra, &lSetUmbra>(" Umbra: ", E),
                                      computed<&lPenumbra, &lSetPenumbra>(" Penumbra: ", E),
                                      computed<&lFlags, &lSetFlags>(" Flags: ", E | qel::kRecordUnsigned)})
            .lead(" ");
    return d;
}

using M = cssDeviceMaterial;
D3DVECTOR mAmbient(const M& m) { return rgbOf(m.dmMaterial.ambient); }
void mSetAmbient(M& m, const D3DVECTOR& v) { setRgb(m.dmMaterial.ambient, v); }
D3DVECTOR mDiffuse(const M& m) { return rgbOf(m.dmMaterial.diffuse); }
void mSetDiffuse(M& m, const D3DVECTOR& v) { setRgb(m.dmMaterial.diffuse, v); }
D3DVECTOR mEmissive(const M& m) { return rgbOf(m.dmMaterial.emissive); }
void mSetEmissive(M& m, const D3DVECTOR& v) { setRgb(m.dmMaterial.emissive, v); }
D3DVECTOR mSpecular(const M& m) { return rgbOf(m.dmMaterial.specular); }
void mSetSpecular(M& m, const D3DVECTOR& v) { setRgb(m.dmMaterial.specular, v); }
// The colour setters skip alpha, so the diffuse alpha has an entry of its own. The alphas of the
// other three colours are not saved.
float mAlpha(const M& m) { return m.dmMaterial.diffuse.a; }
void mSetAlpha(M& m, const float& v) { m.dmMaterial.diffuse.a = v; }
float mPower(const M& m) { return m.dmMaterial.power; }
void mSetPower(M& m, const float& v) { m.dmMaterial.power = v; }
int32_t mRamp(const M& m) { return static_cast<int32_t>(m.dmMaterial.dwRampSize); }
void mSetRamp(M& m, const int32_t& v) { m.dmMaterial.dwRampSize = static_cast<uint32_t>(v); }

// Works as LightRecord does. The handle is left out because it belongs to one device and changes
// with every re-creation.
const qel::RecordDescription<M>& MaterialRecord() {
    using qel::computed;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<M> d =
        qel::RecordDescription<M>(1, {computed<&mAmbient, &mSetAmbient>(" Ambient: ", E),
                                      computed<&mDiffuse, &mSetDiffuse>(" Diffuse: ", E),
                                      computed<&mEmissive, &mSetEmissive>(" Emissive: ", E),
                                      computed<&mSpecular, &mSetSpecular>(" Specular: ", E),
                                      computed<&mAlpha, &mSetAlpha>(" Alpha: ", E),
                                      computed<&mPower, &mSetPower>(" Power: ", E),
                                      computed<&mRamp, &mSetRamp>(" RampSize: ", E | qel::kRecordUnsigned)})
            .lead(" ");
    return d;
}
}  // namespace

void cssDeviceLight::vSave(cssStream& s) { LightRecord().vDump(*this, s); }

void cssDeviceLight::vLoad(cssStream& s) {
    // A failed read marks the stream as failed and leaves iChanged alone; callers learn of it from
    // the stream.
    if (!LightRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    iChanged = 1;
}

// A reference to the live list. Creating or releasing a light changes it, so do neither while
// walking it.
const std::vector<cssDeviceLight*>& DeviceLights_List() { return lights(); }

// Clears the pointers but keeps the entries, since DeviceLights_vRecreateAll finds the lights
// through them. Calling vRelease here would erase from the list while it is being walked.
void DeviceLights_vReleaseAll() {
    for (cssDeviceLight* l : lights()) {
        if (l->pLight) l->pLight->Release();
        l->pLight = nullptr;
    }
}

void DeviceLights_vRecreateAll() {
    LPDIRECT3D3 d3d = frameworkD3D();
    for (cssDeviceLight* l : lights()) {
        // A light that still has its Direct3D object is skipped, so a repeated call creates
        // nothing twice.
        if (l->pLight) continue;
        if (d3d) d3d->CreateLight(&l->pLight, nullptr);
        // The new object does not hold the description yet; vApply has to send it again.
        l->iChanged = 1;
    }
}

// ---------------------------------------------------------------------------
// Materials
// ---------------------------------------------------------------------------
cssDeviceMaterial::~cssDeviceMaterial() { vRelease(); }

// Unlike a light, a material gets its description at once and ends up unchanged. Without a device
// it still exists, but hMaterial stays 0.
cssDeviceMaterial* cssDeviceMaterial::pInit(LPDIRECT3D3 d3d, LPDIRECT3DDEVICE3 device) {
    dmMaterial = D3DMATERIAL();
    dmMaterial.dwSize = QEL_D3DMATERIAL_SIZE;
    dmMaterial.diffuse.a = 1.0f;
    dmMaterial.dwRampSize = 16;
    if (pMaterial) {
        pMaterial->Release();
        pMaterial = nullptr;
    }
    // The old handle belonged to the material just released.
    hMaterial = 0;
    if (d3d) d3d->CreateMaterial(&pMaterial, nullptr);
    if (pMaterial) {
        D3DMATERIAL m = dmMaterial;
        pMaterial->SetMaterial(&m);
        if (device) pMaterial->GetHandle(device, &hMaterial);
        iChanged = 0;
        m = dmMaterial;
        pMaterial->SetMaterial(&m);
    }
    enlist(materials(), this);
    return this;
}

// Updates the existing material in place; hMaterial is not touched.
void cssDeviceMaterial::vApply() {
    if (!pMaterial || !iChanged) return;
    D3DMATERIAL m = dmMaterial;
    if (SUCCEEDED(pMaterial->SetMaterial(&m))) iChanged = 0;
}

void cssDeviceMaterial::vRelease() {
    if (pMaterial) pMaterial->Release();
    pMaterial = nullptr;
    hMaterial = 0;
    unlist(materials(), this);
}

bool cssDeviceMaterial::bRegistered() const {
    const auto& m = materials();
    return std::find(m.begin(), m.end(), this) != m.end();
}

void cssDeviceMaterial::vSave(cssStream& s) { MaterialRecord().vDump(*this, s); }

void cssDeviceMaterial::vLoad(cssStream& s) {
    if (!MaterialRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    iChanged = 1;
}

const std::vector<cssDeviceMaterial*>& DeviceMaterials_List() { return materials(); }

// The handles are cleared along with the objects they named. The entries stay listed for
// DeviceMaterials_vRecreateAll.
void DeviceMaterials_vReleaseAll() {
    for (cssDeviceMaterial* m : materials()) {
        if (m->pMaterial) m->pMaterial->Release();
        m->pMaterial = nullptr;
        m->hMaterial = 0;
    }
}

// Sends each description at once, so no vApply is needed afterwards. Handles may differ from the
// earlier ones, so code that copied hMaterial must read it again.
void DeviceMaterials_vRecreateAll() {
    LPDIRECT3D3 d3d = frameworkD3D();
    LPDIRECT3DDEVICE3 device = frameworkDevice();
    for (cssDeviceMaterial* m : materials()) {
        if (m->pMaterial || !d3d) continue;
        d3d->CreateMaterial(&m->pMaterial, nullptr);
        if (!m->pMaterial) continue;
        D3DMATERIAL copy = m->dmMaterial;
        m->pMaterial->SetMaterial(&copy);
        // Without a device the handle stays at the 0 that DeviceMaterials_vReleaseAll left.
        if (device) m->pMaterial->GetHandle(device, &m->hMaterial);
        m->iChanged = 0;
    }
}
