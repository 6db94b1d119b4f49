// Fuzz target: the POD reader, on both roads (the archive road also runs the
// drop rules, canonical names, decals and the combined submesh).
#include "game/models/pod.h"
#include "tools/qel-pod/podwrite.h"
#include "tools/qel-pod/samples.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct NoTextures : PodTextureRegistry {
    int iAddTexture(const char*, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoTextures none;
    qel::Installed<PodTextureRegistry>::install(&none);
    // The name picks the rules: a plain model, a decal model and a combined one.
    for (const char* name : {"kelp1.pod", "lfgt01.pod", "cmdo.pod", "boxref.pod"})
        for (bool archive : {false, true}) {
            cssObjMesh mesh;
            mesh.bLoadFromMemory(data, size, name, archive);
            for (const PodSubmesh* s : mesh.submeshes)
                for (uint16_t i : s->indices)
                    if (i >= s->vertices.size() && s->acName[0]) __builtin_trap();
        }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // The fighters and ports; the rest are spheres alike.
    for (auto& file : podw::SampleModelFiles(4)) seeds.push_back(std::move(file));
    podw::Model small;
    std::string error;
    podw::bParseDescription("submesh BEAM01_S01\nshape quad\nsubmesh BEAM01^S01 parent=0\nshape quad at=1,0,0\n"
                            "submesh HULL.3\nshape box\nsubmesh GUN01:S01\nshape box\n",
                            small, error);
    std::vector<unsigned char> bytes;
    podw::bWrite(small, bytes, error);
    seeds.emplace_back(bytes.begin(), bytes.end());
    // Parents at the ends of the int range: on the archive road a decal model
    // ("lfgt01") moves every parent up by the three decals, once past the limit.
    for (int parent : {2147483647, 2147483645, -2147483647 - 1}) {
        podw::Model edge = small;
        for (podw::Submesh& s : edge.submeshes) s.parent = parent;
        edge.submeshes.front().parent = -1;
        if (podw::bWrite(edge, bytes, error)) seeds.emplace_back(bytes.begin(), bytes.end());
    }
}
