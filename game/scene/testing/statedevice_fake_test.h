// A state device for tests: logs every send as a short line, keeps a device
// image for the read-backs, a texture table with reference counts and device
// materials with handles.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "platform/base/strings.h"

// Device materials of the fake: opaque to the state layer.
struct FakeDeviceMaterial {
    // Stays 0 until pCreateDeviceMaterial assigns a handle; 0 is also what uGetMaterialHandle
    // gives for a null material.
    D3DMATERIALHANDLE handle = 0;
};

// State and transform sends are logged and also stored, so a test can check both which calls were
// made and what a read-back returns. Texture binds are only logged. The object installs itself as
// the state device for its whole lifetime, so a test just has to declare one before it runs code
// that sends states.
class FakeStateDevice : public cssStateDevice {
public:
    std::vector<std::string> log;
    std::map<DWORD, DWORD> render, light;
    // Keyed by stage first, then by state, so the same state on two stages is kept apart.
    std::map<std::pair<DWORD, DWORD>, DWORD> stage;
    std::map<DWORD, D3DMATRIX> transforms;
    struct Texture {
        std::string name;
        int refs = 0;
    };
    // Entries are never erased, because a handle is a position in this list. An entry with refs 0
    // is a free slot that iAddTexture may hand out again.
    std::vector<Texture> textures;  // handle = index + 1
    std::vector<int> addFlags;
    int liveMaterials = 0;
    D3DMATERIALHANDLE nextHandle = 100;

    FakeStateDevice() { StateDevice_vInstall(this); }
    // Installs null whichever device is current, so the lifetimes of two fakes must not overlap.
    ~FakeStateDevice() override { StateDevice_vInstall(nullptr); }

    void add(std::string s) { log.push_back(std::move(s)); }
    // Swapping empties the log, so each call returns only the lines added since the previous one.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    HRESULT iSetRenderState(DWORD s, DWORD v) override {
        render[s] = v;
        // Skips the first 15 characters of the name, the length of "D3DRENDERSTATE_", to keep log
        // lines short. The other setters do the same with the length of their own prefix.
        add(qel::format("RS %s %u", pGetRenderStateName(static_cast<int>(s)) + 15, v));
        return 0;
    }
    // A state that was never set reads as 0. Testing count first keeps the read from inserting an
    // entry in the map.
    HRESULT iGetRenderState(DWORD s, DWORD* v) override {
        *v = render.count(s) ? render[s] : 0;
        return 0;
    }
    HRESULT iSetLightState(DWORD s, DWORD v) override {
        light[s] = v;
        add(qel::format("LS %s %u", pGetLightStateName(static_cast<int>(s)) + 14, v));
        return 0;
    }
    HRESULT iGetLightState(DWORD s, DWORD* v) override {
        *v = light.count(s) ? light[s] : 0;
        return 0;
    }
    HRESULT iSetTextureStageState(DWORD st, DWORD s, DWORD v) override {
        stage[{st, s}] = v;
        add(qel::format("TSS %u %s %u", st, pGetTextureStageStateName(static_cast<int>(s)) + 7, v));
        return 0;
    }
    HRESULT iGetTextureStageState(DWORD st, DWORD s, DWORD* v) override {
        *v = stage.count({st, s}) ? stage[{st, s}] : 0;
        return 0;
    }
    HRESULT iSetTexture(DWORD st, int h) override {
        add(qel::format("TEX %u id %d", st, h));
        return 0;
    }
    HRESULT iSetTextureByName(DWORD st, const char* n) override {
        add(qel::format("TEX %u name %s", st, n ? n : "(null)"));
        return 0;
    }
    HRESULT iSetTextureInterface(DWORD st, void* t) override {
        add(qel::format("TEX %u iface %p", st, t));
        return 0;
    }
    void* pGetTexture(int) override { return nullptr; }
    void* pGetTextureByName(const char*) override { return nullptr; }
    HRESULT iSetTransform(DWORD s, D3DMATRIX* m) override {
        transforms[s] = *m;
        // Only _41, the x translation, goes into the log line; the full matrix is in transforms.
        add(qel::format("XF %s %g", pGetTransformStateName(static_cast<int>(s)) + 18, m->_41));
        return 0;
    }
    HRESULT iGetTransform(DWORD s, D3DMATRIX* m) override {
        *m = transforms.count(s) ? transforms[s] : D3DMATRIX{};
        return 0;
    }
    // Compares names without regard to case and skips free slots, so a released texture is not
    // found even though its name is still stored.
    int iFindTexture(const char* name) override {
        for (size_t i = 0; i < textures.size(); ++i)
            if (textures[i].refs > 0 && qel::stricmp(textures[i].name.c_str(), name) == 0) return static_cast<int>(i + 1);
        return -1;
    }
    int iAddTexture(const char* name, int flags) override {
        // Recorded on every call, also when the texture already exists and only gains a reference.
        addFlags.push_back(flags);
        int h = iFindTexture(name);
        if (h > 0) {
            ++textures[static_cast<size_t>(h - 1)].refs;
            return h;
        }
        // Free slots are used before the list grows: after adding A (1) and B (2) and releasing A,
        // adding C returns 1 again.
        for (size_t i = 0; i < textures.size(); ++i)
            if (textures[i].refs == 0) {
                textures[i] = {name, 1};
                return static_cast<int>(i + 1);
            }
        textures.push_back({name, 1});
        return static_cast<int>(textures.size());
    }
    void vReleaseTexture(int h) override {
        // Handles outside the table and slots already at 0 are ignored, so a count never goes
        // negative.
        if (h >= 1 && h <= static_cast<int>(textures.size()) && textures[static_cast<size_t>(h - 1)].refs > 0)
            --textures[static_cast<size_t>(h - 1)].refs;
    }
    int refs(const char* name) {
        int h = iFindTexture(name);
        return h > 0 ? textures[static_cast<size_t>(h - 1)].refs : 0;
    }
    cssDeviceMaterial* pCreateDeviceMaterial(const cssMaterial&) override {
        // Counts creations minus releases; a test can expect 0 here once everything has been
        // released.
        ++liveMaterials;
        auto* m = new FakeDeviceMaterial;
        // Handles count up from 100 and are not reused after a release, so two materials of one
        // fake never share a handle.
        m->handle = nextHandle++;
        return reinterpret_cast<cssDeviceMaterial*>(m);
    }
    void vReleaseDeviceMaterial(cssDeviceMaterial* m) override {
        --liveMaterials;
        delete reinterpret_cast<FakeDeviceMaterial*>(m);
    }
    D3DMATERIALHANDLE uGetMaterialHandle(cssDeviceMaterial* m) override { return m ? reinterpret_cast<FakeDeviceMaterial*>(m)->handle : 0; }
};
