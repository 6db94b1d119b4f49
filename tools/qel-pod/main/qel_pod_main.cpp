// qel-pod: writes POD model files from a text description and shows what the
// game's reader makes of them.
//
//   qel-pod write DESC.txt OUT.pod        text description -> POD (see podwrite.h)
//   qel-pod dump FILE.pod                 a loose model file
//   qel-pod dump ARCHIVE.res:MEMBER       a model inside an archive ("pod.res:lfgt01.pod")
//   qel-pod render MODEL OUT.bmp [YAW PITCH]
//                                         a shaded picture (textures from the
//                                         archive, or beside a loose file)
//   qel-pod samples FOLDER                the sample models and their textures
#include "game/foundation/big_file.h"
#include "game/models/pod.h"
#include "platform/base/byteorder.h"
#include "platform/base/strings.h"
#include "platform/base/usage.h"
#include "platform/fs/fs.h"
#include "tools/qel-pod/main/render.h"
#include "tools/qel-pod/samples.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const char kUsage[] =
    "usage: qel-pod write DESC.txt OUT.pod\n"
    "       qel-pod dump FILE.pod|ARCHIVE:MEMBER\n"
    "       qel-pod render FILE.pod|ARCHIVE:MEMBER OUT.bmp [YAW PITCH]\n"
    "       qel-pod samples FOLDER\n"
    "write builds a POD model from a text description, one statement a line\n"
    "('#' starts a comment):\n"
    "  submesh NAME [parent=N] [texture=FILE.BMP] [attach=X,Y,Z]\n"
    "      starts a part; the mark in its name chooses its effects (\"HULL01_S01\" a plain\n"
    "      part, \"BOOS01*S01\" a glowing one, \"GUN01:S01\" a mount)\n"
    "  shape KIND [at=X,Y,Z] [size=X,Y,Z] [axis=x|y|z] [segments=N] [rings=N]\n"
    "        [seed=N] [amount=F] [tube=F] [uv=F] [sweep=F]\n"
    "      adds geometry to the part above: box, sphere, lumpy, quad, cone, cylinder,\n"
    "      torus or wedge.\n"
    "dump shows what the game reads of a model: a file, or a member of an archive such\n"
    "as qeldata/models/pod.res:lfgt01.pod. render draws it into a BMP picture. samples\n"
    "writes the sample models and their textures into FOLDER.\n";

// The caller hands this 2 back as the exit status, which sets a call without a command apart from
// the 1 that failed work returns. The text goes to stderr here, while the help commands put the
// same text on stdout.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int wrong(const std::string& what) { return qel::usage::wrongArgument("qel-pod", what); }

// Records the texture registrations of a load.
struct Registrations : PodTextureRegistry {
    // Keyed by name, so the list that dump prints comes out sorted by name and not in the order of
    // registration.
    std::map<std::string, int> first;
    int iAddTexture(const char* name, int flags) override {
        // emplace leaves an existing entry alone, so a name registered twice keeps the flags of
        // its first registration. The load gets 0 for each texture, as nothing is created here.
        first.emplace(name, flags);
        return 0;
    }
};

// The model's bytes and the road: "ARCHIVE:MEMBER" opens the archive.
struct Source {
    // A copy that belongs to this struct, so it stays valid after the archive's own buffer is
    // freed. dump keeps a raw pointer into it and must not resize it.
    std::vector<unsigned char> bytes;
    std::string name;
    bool archive = false;
    // Set only for an archive, and left open when bLoadSource succeeds, because render still
    // fetches textures from it. The caller has to close it; there is no destructor that does so.
    BigFileArchive* open = nullptr;
    std::string folder;  // of a loose file
};

// Fills s from either road and prints its own message on failure, so callers just return 1.
bool bLoadSource(const std::string& spec, Source& s) {
    const size_t colon = spec.rfind(':');
    // The last colon splits the spec, but only if no slash follows it and it is not the first
    // character. "models/pod.res:lfgt01.pod" gives the archive "models/pod.res" and the member
    // "lfgt01.pod", while "a:b/c.pod" is read as a loose file.
    if (colon != std::string::npos && colon > 0 && spec.find('/', colon) == std::string::npos) {
        const std::string archive = spec.substr(0, colon);
        s.name = spec.substr(colon + 1);
        s.open = BigFile_Open(archive.c_str());
        if (!s.open) {
            std::fprintf(stderr, "qel-pod: cannot open archive %s\n", archive.c_str());
            return false;
        }
        unsigned char* data = nullptr;
        int size = 0;
        if (!BigFile_FindMember(s.name.c_str(), &data, &size) || !data) {
            std::fprintf(stderr, "qel-pod: no member %s in %s\n", s.name.c_str(), archive.c_str());
            return false;
        }
        // The bytes must be copied before BigFile_FreeMemberData gives the buffer back.
        s.bytes.assign(data, data + size);
        BigFile_FreeMemberData(data);
        s.archive = true;
        return true;
    }
    if (!qel::fs::readFile(spec, s.bytes, kPodMaxFileSize)) {
        std::fprintf(stderr, "qel-pod: cannot read %s\n", spec.c_str());
        return false;
    }
    const size_t slash = spec.find_last_of('/');
    // "models/a.pod" gives the name "a.pod" and the folder "models". A bare "a.pod" gets the
    // folder ".", so that joining folder, slash and texture name still makes a relative path.
    // "/a.pod" leaves the folder empty, and the same join then leads to the root.
    s.name = slash == std::string::npos ? spec : spec.substr(slash + 1);
    s.folder = slash == std::string::npos ? "." : spec.substr(0, slash);
    return true;
}

// Joins the names of the set bits with "|", lowest bit first.
std::string maskNames(uint32_t mask) {
    if (mask == 0) return "SUBMASK_NONE";
    std::string out;
    // The limit lies just above 0x1000000, so bit 24 is the last one tested. Higher bits are left
    // out of the text, and a mask made only of those gives an empty string.
    for (uint32_t bit = 1; bit < 0x1000002u && bit; bit <<= 1)
        if (mask & bit) out += (out.empty() ? "" : "|") + std::string(pcGetMaskName(bit));
    return out;
}

// Prints the raw header counts first and then what the loader made of the same bytes, so that the
// two can be compared. The exit status follows the loader's result, not the presence of a problem
// text.
int dump(const std::string& spec) {
    Source src;
    if (!bLoadSource(spec, src)) return 1;
    const unsigned char* b = src.bytes.data();
    // A file that is no model is said so, before any number of its bytes.
    if (src.bytes.size() < size_t(kPodHeaderSize) || !iGetPODVersion(b, src.bytes.size(), spec.c_str())) {
        std::fprintf(stderr, "qel-pod: %s is not a POD model (it does not begin with a POD header)\n", spec.c_str());
        if (src.open) BigFile_Close(src.open);
        return 1;
    }
    {
        // Four zeroed bytes with three copied in, so the tag is always terminated for the %s
        // below.
        char tag[4] = {};
        std::memcpy(tag, b, 3);
        std::printf("file %s (%zu bytes), %s\n", src.name.c_str(), src.bytes.size(),
                    src.archive ? "from the archive" : "a loose file");
        std::printf("header: tag \"%s\", vertices %u, indices %u, submeshes %u\n", tag, qel::readLE32(b + kPodHeaderTotalVertices),
                    qel::readLE32(b + kPodHeaderTotalIndices), qel::readLE32(b + kPodHeaderSubmeshCount));
    }
    Registrations reg;
    cssObjMesh mesh;
    bool ok = false;
    {
        // The inner block ends the scope object right after the load, so reg is installed for this
        // one load only. reg is declared outside the block because it must outlive the scope and
        // is read again further down.
        qel::Installed<PodTextureRegistry>::Scope recorded(&reg);
        ok = mesh.bLoadFromMemory(b, src.bytes.size(), src.name.c_str(), src.archive);
    }
    std::printf("mesh set %s: kind %d, %d submeshes, %d vertices, %d indices\n", mesh.acName, mesh.iKind,
                mesh.iSubmeshCount(), mesh.iTotalVertices, mesh.iTotalIndices);
    for (int i = 0; i < mesh.iSubmeshCount(); ++i) {
        const PodSubmesh* s = mesh.submeshes[size_t(i)];
        // Zeros serve a submesh without vertices. Otherwise the first vertex replaces both
        // corners, or the origin would be drawn into the box: a lone vertex at (2, 3, 4) would
        // give bounds from (0, 0, 0).
        D3DVECTOR lo{0, 0, 0}, hi{0, 0, 0};
        for (size_t k = 0; k < s->vertices.size(); ++k) {
            const PodVertex& v = s->vertices[k];
            if (k == 0) lo = hi = {v.x, v.y, v.z};
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        std::printf("  [%d] %-20s %s parent %d\n", i, s->acName, maskNames(s->uMask).c_str(), s->iParent);
        // The second texture name is printed only when SUBMASK_GLOW is set; the other glow bit
        // does not bring it in.
        std::printf("       texture %s%s%s, %d vertices, %d indices\n", s->acTexture,
                    (s->uMask & SUBMASK_GLOW) ? ", glow " : "", (s->uMask & SUBMASK_GLOW) ? s->acTexture2 : "",
                    s->iVertexCount(), s->iIndexCount());
        std::printf("       bounds (%.3f %.3f %.3f)..(%.3f %.3f %.3f)", double(lo.x), double(lo.y), double(lo.z),
                    double(hi.x), double(hi.y), double(hi.z));
        if (s->bHasAttach) std::printf(", attach (%.3f %.3f %.3f)", double(s->rAttach.x), double(s->rAttach.y), double(s->rAttach.z));
        if (s->bHasDummyStart)
            std::printf(", dummy start (%.3f %.3f %.3f)", double(s->rDummyStart.x), double(s->rDummyStart.y), double(s->rDummyStart.z));
        if (s->bHasDummyEnd)
            std::printf(", dummy end (%.3f %.3f %.3f)", double(s->rDummyEnd.x), double(s->rDummyEnd.y), double(s->rDummyEnd.z));
        std::printf("\n");
    }
    std::printf("textures registered:");
    for (const auto& [name, flags] : reg.first) std::printf(" %s(%d)", name.c_str(), flags);
    std::printf("\n");
    // Tested apart from ok, so a load that succeeded but still left a problem text shows it too.
    if (!mesh.sProblem.empty()) std::printf("problem: %s\n", mesh.sProblem.c_str());
    if (!ok) std::fprintf(stderr, "qel-pod: %s: nothing usable (%s)\n", spec.c_str(), mesh.sProblem.c_str());
    if (src.open) BigFile_Close(src.open);
    return ok ? 0 : 1;
}

// yaw and pitch are degrees. The picture is 512 by 384 pixels.
int render(const std::string& spec, const std::string& out, float yaw, float pitch) {
    Source src;
    if (!bLoadSource(spec, src)) return 1;
    cssObjMesh mesh;
    mesh.bLoadFromMemory(src.bytes.data(), src.bytes.size(), src.name.c_str(), src.archive);
    auto texture = [&](const char* name, std::vector<unsigned char>& bmp) {
        if (src.archive) {
            unsigned char* data = nullptr;
            int size = 0;
            if (!BigFile_FindMember(name, &data, &size) || !data) return false;
            bmp.assign(data, data + size);
            BigFile_FreeMemberData(data);
            return true;
        }
        // At most 64 MiB are accepted for one texture file.
        return qel::fs::readFile(src.folder + "/" + name, bmp, size_t(64) << 20);
    };
    std::vector<unsigned char> picture = podw::RenderPicture(mesh, 512, 384, yaw, pitch, texture);
    // Must come after RenderPicture, since the texture callback reads from the archive while
    // drawing.
    if (src.open) BigFile_Close(src.open);
    if (!qel::fs::writeFileAtomic(out, picture.data(), picture.size())) {
        std::fprintf(stderr, "qel-pod: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// Sends the built-in descriptions through the same parser and writer as the write command. The
// first failure stops the run, and files written before it stay in the folder.
int samples(const std::string& folder) {
    qel::fs::makeDirectories(folder);
    for (const podw::SampleModel& m : podw::SampleModels()) {
        podw::Model model;
        std::string error;
        if (!podw::bParseDescription(m.description, model, error) ||
            !podw::bWriteFile(folder + "/" + m.file, model, error)) {
            std::fprintf(stderr, "qel-pod: %s: %s\n", m.file.c_str(), error.c_str());
            return 1;
        }
    }
    for (const podw::SampleTexture& t : podw::SampleTextures())
        if (!qel::fs::writeFileAtomic(folder + "/" + t.file, t.bmp.data(), t.bmp.size())) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Matches only with the right number of arguments; any other count falls through to the next
    // test of "write", which reports it.
    if (cmd == "write" && argc == 4) {
        std::string text, error;
        podw::Model model;
        if (!qel::fs::readTextFile(argv[2], text, size_t(16) << 20)) {
            std::fprintf(stderr, "qel-pod: cannot read %s\n", argv[2]);
            return 1;
        }
        // The || keeps the writer from running after a failed parse, so a bad description does not
        // touch the output file. Both steps report through the same error string.
        if (!podw::bParseDescription(text, model, error) || !podw::bWriteFile(argv[3], model, error)) {
            std::fprintf(stderr, "qel-pod: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "write") return wrong("write takes a description and the model file to write");
    if (cmd == "dump") return argc == 3 ? dump(argv[2]) : wrong("dump takes one model");
    if (cmd == "render") {
        // argc counts the program and the command too, so 4 means no angles and 6 means both. YAW
        // without PITCH makes 5 and is refused.
        if (argc != 4 && argc != 6) return wrong("render takes a model, the picture to write and optionally YAW PITCH");
        float yaw = 35.0f, pitch = 25.0f;
        if (argc == 6) {
            char* end = nullptr;
            yaw = std::strtof(argv[4], &end);
            // strtof leaves end at the first character it did not use, so "35deg" stops at "d" and
            // is refused. The empty argument needs its own test, because end then points at the
            // terminator just as after a good number.
            if (*argv[4] == 0 || *end != 0) return wrong(std::string("YAW ") + argv[4] + ": give degrees");
            pitch = std::strtof(argv[5], &end);
            if (*argv[5] == 0 || *end != 0) return wrong(std::string("PITCH ") + argv[5] + ": give degrees");
        }
        return render(argv[2], argv[3], yaw, pitch);
    }
    if (cmd == "samples") return argc == 3 ? samples(argv[2]) : wrong("samples takes one folder");
    return wrong("unknown command " + cmd);
}
