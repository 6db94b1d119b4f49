// Fuzz target: the per-model fix-ups with any model and submesh names. The
// input is "<model>\n<submesh>\n<submesh>..."; every pair runs through the two
// rename passes, and a model of the named submeshes is read on both roads
// (textures, parents, pivots, vertex adjustments, the marker pass).
#include "game/models/pod.h"
#include "game/models/pod_rules.h"
#include "tools/qel-pod/podwrite.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds arbitrary model and submesh names to the two rename passes, then to the full model loader,
// and traps when a result breaks a limit. The input is split into lines, the passes run on each
// submesh name for both mesh kinds, and the same names go into a generated model that is written
// to memory and loaded with the archive flag off and on. This registry answers each texture
// request with 0 and must be installed before the load.
struct NoTextures : PodTextureRegistry {
    int iAddTexture(const char*, int) override { return 0; }
};

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    // Starts with one empty line, so lines[0] exists even for empty input. Zero bytes and
    // characters past the 31st of a line are dropped, and reading stops once a tenth line has been
    // opened, which stays empty.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size && out.size() <= 9; ++i) {
        if (data[i] == '\n') {
            out.emplace_back();
        } else if (data[i] && out.back().size() < 31) {
            out.back() += char(data[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static because the registry keeps the pointer after this call returns.
    static NoTextures none;
    qel::Installed<PodTextureRegistry>::install(&none);
    const std::vector<std::string> lines = Lines(data, size);
    std::string model = lines[0];
    for (char& c : model) c = char(std::toupper(static_cast<unsigned char>(c)));
    cssObjMesh owner;
    std::memcpy(owner.acName, model.c_str(), model.size() + 1);
    podw::Model pod;
    for (size_t i = 1; i < lines.size(); ++i) {
        for (int kind : {POD_KIND_PLAIN, POD_KIND_DAMAGE}) {
            // The kind must be set before the passes run, since row 1 of the first pass tests it.
            owner.iKind = kind;
            const std::string first = Pod_sRenameByModel(&owner, lines[i]);
            const std::string second = Pod_sFixTokensByModel(&owner, first);
            // The limit is one above the 31 input characters because head() can lengthen a name by
            // one, as with "POD" to "EPOD".
            if (first.size() > 32 || second.size() > 32) __builtin_trap();  // the record holds 31
        }
        podw::Submesh s;
        s.name = lines[i];
        // Links the submeshes in a line: the first gets -1, the second 0, the third 1.
        s.parent = int(i) - 2;
        s.texture = "HULL.BMP";
        podw::Shape quad;
        quad.kind = "quad";
        quad.at = {float(i), 0, 0};
        std::string error;
        podw::bGenerate(quad, s, error);
        pod.submeshes.push_back(std::move(s));
    }
    std::vector<unsigned char> bytes;
    std::string error;
    if (!podw::bWrite(pod, bytes, error)) return 0;
    for (bool archive : {false, true}) {
        cssObjMesh mesh;
        mesh.bLoadFromMemory(bytes.data(), bytes.size(), (model + ".pod").c_str(), archive);
        for (const PodSubmesh* s : mesh.submeshes) {
            if (std::strlen(s->acName) >= sizeof s->acName) __builtin_trap();
            for (uint16_t i : s->indices)
                if (i >= s->vertices.size()) __builtin_trap();
        }
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Among the samples, "ARM" is too short for the edit at position 5, and "HULL01^:S01" has two
    // characters that row 2 of the second pass could replace.
    const char* const samples[] = {
        "AFGT1\nMISS03:S01\nMISS04:S01\nGUN01:S01",
        "ETRTR1\nPOD05_S01\nPOD04_S01",
        "BASE1L3\nINTR01_S01\nTUNL01:S01\nDOOR01@S01\nPARK02#S01",
        "EBASE4L2\nINTR01*S00\nobject",
        "SPRT1\nENRG02|S01\nPARK03#S03\nINTM01*S01\nPLOT01;S01",
        "ESPRTI1\nGLAC01#S01\nENRG03|S01\nGUN01:S01\nPLOT05;S01",
        "CMDO\nBODY03*S02\nBOST14^S01\nGUN01:S01",
        "CRUS1X\nHULL01^:S01\nPARK02#S01",
        "FOG2\nFOG01_S01\nHULL01^S01",
        "MDSHP1\nARM\nBSGN01_S01\nGUN02_S01",
        "LFGT1\nLGT02*S01\nBOST01^S01\nMISS01:S01",
        "BASE5L2\nDOOR01@:S01\nTUNL01;S01",
    };
    for (const char* s : samples) seeds.emplace_back(s, s + std::strlen(s));
}
