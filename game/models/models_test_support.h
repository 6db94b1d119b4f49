// Mesh sets made in code for the tests of the drawable models: submeshes
// named with their tokens, a texture, a few vertices each.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/models/pod.h"
#include "game/models/submask.h"
#include "game/models/submesh_names_test_support.h"
#include "game/shell/device/framewrk.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

namespace modeltest {

// The framework on the recording device (headless): its 3D device receives
// the draws; `record` keeps the log of the calls.
class RecordingFramework {
public:
    explicit RecordingFramework(bool record = true) {
        qel::window::setHeadlessScreen(1280, 1040);
        qel::gfx::setBackend(qel::gfx::BackendKind::Recording);
        qel::gfx::setRecording(record);
        FrameworkConfig_vRestoreDefaults();
        g_Settings.Video.screen_width = 320;
        g_Settings.Video.screen_height = 240;
        AppMode = 2;
        auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
        fw = std::make_unique<cssDXFramework>(instance);
        g_pDXFramework = fw.get();
        ok = fw->Initialize3DEnvironment(instance) == S_OK;
    }
    ~RecordingFramework() {
        fw->Cleanup3DEnvironment();
        fw.reset();
        g_pDXFramework = nullptr;
        qel::gfx::setRecording(false);
        qel::gfx::setBackend(qel::gfx::BackendKind::Automatic);
        FrameworkConfig_vRestoreDefaults();
    }
    RecordingFramework(const RecordingFramework&) = delete;
    RecordingFramework& operator=(const RecordingFramework&) = delete;

    // Vertex and index counts of the recorded draws of model buffers.
    std::vector<std::pair<int, int>> Draws() const {
        std::vector<std::pair<int, int>> out;
        for (const std::string& l : qel::gfx::recordedCalls()) {
            unsigned type, fvf, vertices, indices;
            if (std::sscanf(l.c_str(), "DrawIndexedPrimitive %u %x %u %u", &type, &fvf, &vertices, &indices) == 4 &&
                fvf == 0x112)
                out.emplace_back(int(vertices), int(indices));
        }
        return out;
    }

    std::unique_ptr<cssDXFramework> fw;
    bool ok = false;
};

// Appends a submesh of `vertices` vertices (x = first + i, y = i % 3, z = i %
// 2) and the triangles 0 1 2, 1 2 3 ... Its mask is its name's unless given.
inline PodSubmesh* Add(cssObjMesh& set, const char* name, const char* texture = "HULL.BMP", int vertices = 3,
                       int parent = -1, float first = 0.0f, uint32_t mask = 0xFFFFFFFFu) {
    auto* s = new PodSubmesh;
    std::snprintf(s->acName, sizeof s->acName, "%s", name);
    std::snprintf(s->acTypeName, sizeof s->acTypeName, "%s", name);
    std::snprintf(s->acTexture, sizeof s->acTexture, "%s", texture);
    std::snprintf(s->acTexture2, sizeof s->acTexture2, "%s", "GLOWMAP.BMP");
    s->uMask = mask == 0xFFFFFFFFu ? iGetSubMask(name) : mask;
    s->iParent = parent;
    s->pOwner = &set;
    for (int i = 0; i < vertices; ++i) {
        PodVertex v;
        v.x = first + float(i);
        v.y = float(i % 3);
        v.z = float(i % 2);
        v.nz = -1.0f;
        v.tu = float(i % 2);
        v.tv = float(i / 2 % 2);
        s->vertices.push_back(v);
    }
    for (int i = 0; i + 2 < vertices; ++i)
        for (int k = 0; k < 3; ++k) s->indices.push_back(uint16_t(i + k));
    set.submeshes.push_back(s);
    set.iTotalVertices += vertices;
    set.iTotalIndices += s->iIndexCount();
    return s;
}

inline std::unique_ptr<cssObjMesh> Set(const char* name) {
    auto set = std::make_unique<cssObjMesh>();
    std::snprintf(set->acName, sizeof set->acName, "%s", name);
    return set;
}

}  // namespace modeltest
