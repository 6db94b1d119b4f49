// Fuzz target: what the models make of any POD image and any saved record.
// The image is read on the archive road, reduced by the three passes and
// built into models (whose buffers must only index their own vertices); the
// same bytes are read as a saved texture-sheet record in both stream forms.
#include "game/foundation/qelstream.h"
#include "game/models/model.h"
#include "game/models/pod.h"
#include "game/models/reduce.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "tools/qel-pod/podwrite.h"
#include "tools/qel-pod/samples.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct NoTextures : PodTextureRegistry {
    int iAddTexture(const char*, int) override { return 0; }
};

void vCheck(const cssObjMesh& set) {
    cssModel model(const_cast<cssObjMesh*>(&set), D3DVECTOR{1, 1, 1}, nullptr, true);
    for (const cssModelLevel* level : model.levels)
        for (const cssMesh* mesh : level->meshes)
            for (uint16_t i : mesh->pVTX->indices)
                if (i >= mesh->pVTX->vertices.size()) __builtin_trap();
    cssModel copy(model, nullptr);
    float nearest, farthest;
    copy.vScanTriangles(&nearest, &farthest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoTextures none;
    static FakeStateDevice* device = new FakeStateDevice;
    qel::Installed<PodTextureRegistry>::install(&none);
    device->log.clear();
    cssObjMesh mesh;
    mesh.bLoadFromMemory(data, size, "lfgt01.pod", true);
    auto bySubname = MergeBySubname(mesh);
    auto byTexture = MergeByTexture(*bySubname);
    vCheck(*byTexture);
    auto stripped = StripModel(mesh);
    vCheck(*stripped);
    for (int form : {int(STREAM_LOAD), STREAM_LOAD | STREAM_COMPACT}) {
        cssStream s;
        if (!s.bOpenBuffer(form, data, size, STREAM_SEPARATORS)) continue;
        cssUVHandler h;
        if (h.bLoad(s) && (h.frames_per_row < 1 || h.total_rows < 1)) __builtin_trap();
        h.vUpdUV();
        for (int direction : {1, 0}) {
            h.vSetPlay(direction);
            h.bUpd(0.0f, nullptr);
        }
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (auto& file : podw::SampleModelFiles(2)) seeds.push_back(std::move(file));
    // Texture-sheet records, also with a frame that is no number or beyond
    // the int range (once truncated to int without a check).
    for (float frame : {0.0f, __builtin_nanf(""), 3.0e9f, -3.0e9f, __builtin_inff()}) {
        cssUVHandler h;
        h.frames_per_row = 4;
        h.total_rows = 2;
        h.current_frame = frame;
        for (int form : {int(STREAM_SAVE), STREAM_SAVE | STREAM_COMPACT}) {
            cssStream s;
            s.bOpen(form, nullptr, STREAM_SEPARATORS);
            h.vSave(s);
            seeds.emplace_back(s.pcGetData(), s.pcGetData() + s.iGetLength());
        }
    }
}
