// Test fixtures of the POD reader: small models written with the qel-pod
// library, loaded on either road (a loose file or a member of an archive that
// the fixture opens), and a recorder of texture registrations.
#pragma once

#include "game/foundation/big_file.h"
#include "game/models/pod.h"
#include "game/models/submesh_names_test_support.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "tools/qel-pod/podwrite.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace podtest {

using Bytes = std::vector<unsigned char>;

// A submesh of `quads` small quads (4 vertices, 6 indices each) at x = offset.
inline podw::Submesh Quad(const std::string& name, int parent = -1, const std::string& texture = "HULL.BMP",
                          float offset = 0, int quads = 1) {
    podw::Submesh s;
    s.name = name;
    s.parent = parent;
    s.texture = texture;
    std::string error;
    for (int q = 0; q < quads; ++q) {
        podw::Shape shape;
        shape.kind = "quad";
        shape.at = {offset + float(q), 0, 0};
        podw::bGenerate(shape, s, error);
    }
    return s;
}

inline Bytes Pod(const std::vector<podw::Submesh>& subs) {
    podw::Model m;
    m.submeshes = subs;
    Bytes out;
    std::string error;
    EXPECT_TRUE(podw::bWrite(m, out, error)) << error;
    return out;
}

struct TextureRecorder : PodTextureRegistry {
    std::vector<std::pair<std::string, int>> calls;
    int iAddTexture(const char* name, int flags) override {
        calls.emplace_back(name, flags);
        return int(calls.size());
    }
    // Flags of the first registration of a name (the ones the table keeps), or -1.
    int firstFlags(const std::string& name) const {
        for (const auto& [n, f] : calls)
            if (qel::iequals(n, name)) return f;
        return -1;
    }
};

// Settings, texture registry and open archives as each test expects them,
// restored afterwards; a private folder for files.
class PodFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qel_pod_XXXXXX";
        dir = mkdtemp(tmpl);
        savedObject = g_Settings.Object;
        savedVideo = g_Settings.Video;
        g_Settings.Object.flag_seekharddrive = 0;
        g_Settings.Object.object_damage_types = 2;
        g_Settings.Video.bit_depth = 16;
        g_Settings.Video.voodoo_card = 0;
        qel::Installed<PodTextureRegistry>::install(&textures);
        Pod_vResetDamageTexture();
    }
    void TearDown() override {
        for (BigFileArchive* a : archives) BigFile_Close(a);
        qel::Installed<PodTextureRegistry>::install(nullptr);
        Pod_vResetDamageTexture();
        g_Settings.Object = savedObject;
        g_Settings.Video = savedVideo;
        std::filesystem::remove_all(dir);
    }
    std::string Path(const std::string& file) const { return dir + "/" + file; }
    void WriteFile(const std::string& file, const Bytes& bytes) {
        FILE* f = std::fopen(Path(file).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Packs the members into "<dir>/<archive>" and opens it.
    void OpenArchive(const std::string& archive, const std::vector<BigFileSource>& members) {
        Bytes image;
        ASSERT_TRUE(BigFile_bBuildImage(members, image));
        WriteFile(archive, image);
        BigFileArchive* a = BigFile_Open(Path(archive).c_str());
        ASSERT_NE(a, nullptr);
        archives.push_back(a);
    }
    // The disk road: a loose file, no archive consulted.
    std::unique_ptr<cssObjMesh> LoadDisk(const std::string& file, const Bytes& bytes) {
        auto m = std::make_unique<cssObjMesh>();
        m->bLoadFromMemory(bytes.data(), bytes.size(), file.c_str(), false);
        return m;
    }
    // The archive road through the loader: "models\<file>" found in pod.res.
    std::unique_ptr<cssObjMesh> LoadArchive(const std::string& file, const Bytes& bytes) {
        OpenArchive("pod" + std::to_string(archives.size()) + ".res", {{file, bytes}});
        auto m = std::make_unique<cssObjMesh>();
        EXPECT_EQ(m->Mesh_LoadPOD(("models\\" + file).c_str()), m.get());
        BigFile_Close(archives.back());
        archives.pop_back();
        return m;
    }

    std::string dir;
    ObjectSettings savedObject;
    VideoSettings savedVideo;
    TextureRecorder textures;
    std::vector<BigFileArchive*> archives;
};

using modeltest::Names;

// Every field the reader fills, compared record by record.
inline void ExpectSameMeshSets(const cssObjMesh& a, const cssObjMesh& b) {
    EXPECT_STREQ(a.acName, b.acName);
    EXPECT_EQ(a.iKind, b.iKind);
    EXPECT_EQ(a.iTotalVertices, b.iTotalVertices);
    EXPECT_EQ(a.iTotalIndices, b.iTotalIndices);
    ASSERT_EQ(a.iSubmeshCount(), b.iSubmeshCount());
    for (int i = 0; i < a.iSubmeshCount(); ++i) {
        const PodSubmesh &x = *a.submeshes[size_t(i)], &y = *b.submeshes[size_t(i)];
        SCOPED_TRACE(x.acName);
        EXPECT_STREQ(x.acName, y.acName);
        EXPECT_EQ(x.uMask, y.uMask);
        EXPECT_EQ(x.iParent, y.iParent);
        EXPECT_STREQ(x.acTexture, y.acTexture);
        EXPECT_STREQ(x.acTexture2, y.acTexture2);
        EXPECT_EQ(x.rAttach, y.rAttach);
        EXPECT_EQ(x.bHasAttach, y.bHasAttach);
        EXPECT_EQ(x.bHasDummyStart, y.bHasDummyStart);
        EXPECT_EQ(x.rDummyStart, y.rDummyStart);
        EXPECT_EQ(x.bHasDummyEnd, y.bHasDummyEnd);
        EXPECT_EQ(x.vertices, y.vertices);
        EXPECT_EQ(x.indices, y.indices);
    }
}

}  // namespace podtest
