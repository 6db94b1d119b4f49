// The per-model fix-ups of the submesh reader, seen through whole reads of
// tiny fixture models named after each rule's model code: renames (chains,
// overlapping model codes, both roads), textures and their load flags, parent
// overrides, the booster stretch and the vertex adjustments.
#include "game/models/pod.h"
#include "game/models/pod_rules.h"
#include "game/models/pod_test_support.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using namespace podtest;

// The values are bits: BOTH is DISK | ARCHIVE, so a row's road can be tested with & against the
// single road being run. A further road would need a bit of its own, and BOTH would have to
// include it.
enum Road { DISK = 1, ARCHIVE = 2, BOTH = 3 };

// Vertex positions of a fixture submesh and what the reader makes of them.
struct Geometry {
    std::vector<D3DVECTOR> in;   // empty: the unit quad of the fixture
    // The count must equal that of the submesh read, and the order matters, since positions are
    // compared index by index. With an empty "in" that means the four corners of the quad.
    std::vector<D3DVECTOR> out;  // expected positions, in order
    // May be shorter than the vertex list, in which case only the leading vertices are checked:
    // the "ecmdo1.pod" row gives two pairs for four vertices. It must not be longer, because its
    // length bounds the loop that indexes the vertices.
    std::vector<std::pair<float, float>> uv = {};  // expected (tu, tv) when not empty
};

// One row is a model with a single submesh, written, read back and compared. Rows are filled by
// position, so the field order is part of the table. Where the two roads end differently, the same
// input stands in two rows: "GUN01!S01" in "hfgt1.pod" becomes "TUB01_S01" from the disk and
// "DEFA01_S01" from the archive.
struct Case {
    const char* file;
    Road road;
    const char* stored;   // the submesh as the file stores it
    const char* texture;  // its texture field
    // Also the key by which the submesh is looked up after the read, so a wrong rename shows up as
    // a submesh not found. Case counts: "eng+01" has to come back as "ENG*01".
    const char* name;     // the final name
    // Checked apart from the name because the two can disagree: on the archive road "DOOR01@S01"
    // of "crus1.pod" ends as "DEFA01_S01" but keeps SUBMASK_SPRITE.
    uint32_t mask;
    // Compared exactly, in upper case and with the extension the reader settles on: a stored
    // "lfgt01.tga" is expected as "LFGT01.BMP".
    const char* finalTexture;
    int flags;  // load flags of the first registration of finalTexture; -1: not checked
    // Without a value, neither positions nor texture coordinates are compared. A row that only
    // cares about texture coordinates therefore still has to give its positions, as the
    // "cmdo1.pod" row does with kQuad on both sides.
    std::optional<Geometry> geometry = std::nullopt;
    // Stored texture coordinates for the first vertices; the remaining vertices keep what the
    // fixture gave them. They have an effect on the outcome only together with a geometry that
    // lists expected pairs.
    std::vector<std::pair<float, float>> uvIn = {};
};

class PodFixups : public PodFixture {
protected:
    // Starts from the stock quad without a parent (-1) and replaces its vertices only when the row
    // brings its own. The texture coordinates go in last, because replacing the vertices would
    // discard them.
    podw::Submesh Fixture(const Case& c) {
        podw::Submesh s = Quad(c.stored, -1, c.texture);
        if (c.geometry && !c.geometry->in.empty()) {
            s.vertices.clear();
            for (const D3DVECTOR& p : c.geometry->in) s.vertices.push_back({p.x, p.y, p.z, 0, 0, 1, 0, 0});
            // The first triangle needs at least three points in the row. The stock quad's indices
            // are replaced too, since with a three-point row they would refer to a fourth vertex
            // that no longer exists.
            s.indices = {0, 1, 2};
            // Four points make two triangles sharing the edge 0-2, so the corners must be listed
            // in order around the outline.
            if (s.vertices.size() >= 4) s.indices.insert(s.indices.end(), {0, 2, 3});
        }
        for (size_t i = 0; i < c.uvIn.size() && i < s.vertices.size(); ++i)
            s.vertices[i].tu = c.uvIn[i].first, s.vertices[i].tv = c.uvIn[i].second;
        return s;
    }
    // Exact, case-sensitive match; with duplicate names the first one wins, and null means no such
    // submesh. The pointer belongs to the mesh, so the mesh has to outlive it.
    static const PodSubmesh* Find(const cssObjMesh& m, const char* name) {
        for (const PodSubmesh* s : m.submeshes)
            if (strcmp(s->acName, name) == 0) return s;
        return nullptr;
    }
};

std::vector<D3DVECTOR> Positions(const PodSubmesh& s) {
    std::vector<D3DVECTOR> out;
    for (const PodVertex& v : s.vertices) out.push_back({v.x, v.y, v.z});
    return out;
}

// The unit quad of the fixtures (edge 1, at z = 0), for geometry rows.
const std::vector<D3DVECTOR> kQuad = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
// Scales about the origin, which is also the centre of kQuad, so Scaled(1.25f, 1.25f, 1) moves a
// corner from 0.5 to 0.625. Rows built on it cannot tell scaling about the origin from scaling
// about the centre, and as z is 0 throughout, kz changes nothing.
std::vector<D3DVECTOR> Scaled(float kx, float ky, float kz) {
    std::vector<D3DVECTOR> out;
    for (const D3DVECTOR& p : kQuad) out.push_back({p.x * kx, p.y * ky, p.z * kz});
    return out;
}

TEST_F(PodFixups, StoredSubmeshesEndAsTheRulesSay) {
    // Spans both signs of z on purpose of the expected values, which follow z + k * |z|. With k =
    // 0.2 ("lfgt1.pod", "cshp1.pod") 2 becomes 2.4 and -1 becomes -0.8, where a plain scale by 1.2
    // would give -1.2. "elfgt1.pod" has k = 0.15, and "edstr1.pod" leaves the shape alone.
    const std::vector<D3DVECTOR> booster = {{0, 0, 2}, {1, 0, 2}, {1, 0, -1}, {0, 0, -1}};
    // How the less obvious numbers arise: "cmdo1.pod" maps (u, v) to (0.5 + u/2, v/2) and
    // "ecmdo1.pod" to (u/2, 0.5 + v/2), each a different quarter of the texture. "mdshp1.pod"
    // shrinks by 0.75 about the box centre (1, 1, 2), so x 0 becomes 0.25 and z 3 becomes 2.75,
    // and then scales z by the two further factors. "amthr1.pod" moves the box centre (5, 5, 5) to
    // the origin; the mean of the three points would be a different spot.
    const std::vector<Case> cases = {
        // Renumbering chains: the first code that matches is rewritten, once.
        {"afgt1.pod", BOTH, "MISS03:S01", "HULL.BMP", "MISS04:S01", SUBMASK_DUMMYSTART, "HULL.BMP", 0},
        {"afgt1.pod", BOTH, "MISS04:S01", "HULL.BMP", "MISS03:S01", SUBMASK_DUMMYSTART, "HULL.BMP", 0},
        {"hfgt1.pod", DISK, "MISS16;S01", "HULL.BMP", "MISS09;S01", SUBMASK_DUMMYEND, "HULL.BMP", 0},
        {"hfgt1.pod", DISK, "MISS17;S01", "HULL.BMP", "MISS17;S01", SUBMASK_DUMMYEND, "HULL.BMP", 0},
        // Overlapping model codes: MFGT1 also meets the MFGT row, ESPRTI the ESPRT rows.
        {"mfgt1.pod", DISK, "MISS05;S01", "HULL.BMP", "MISS06;S01", SUBMASK_DUMMYEND, "HULL.BMP", 0},
        {"mfgt1.pod", DISK, "GUN04;S010", "HULL.BMP", "GUN03;S01", SUBMASK_DUMMYEND, "HULL.BMP", 0},
        {"esprti1.pod", BOTH, "GLAC01#S01", "HULL.BMP", "GLAS01#S01", SUBMASK_TRANSLUSCENT, "HULL.BMP", 0},
        {"esprti1.pod", BOTH, "ENRG03|S01", "HULL.BMP", "ENRG05|S01", SUBMASK_UVANIM, "HULL.BMP", 0},
        {"sprt1.pod", BOTH, "ENRG02|S01", "sprt01.bmp", "ENRG01|S01", SUBMASK_UVANIM, "SPRT01.BMP", 8},
        {"sprt1.pod", DISK, "PARK03#S03", "HULL.BMP", "PARK02#S02", SUBMASK_TRANSLUSCENT, "HULL.BMP", 0},
        {"sprt1.pod", DISK, "INTM01*S01", "HULL.BMP", "INTR03*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        // Chains of rows on one name.
        {"kelp1.pod", BOTH, "BOST13^S01", "HULL.BMP", "BCAP04^S01", SUBMASK_PIVOT, "FRAMNUM.BMP", -1},
        {"misl1.pod", BOTH, "BOST02#S01", "HULL.BMP", "BCAP01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0,
         Geometry{kQuad, Scaled(1.25f, 1.25f, 1)}},
        {"kelp1.pod", BOTH, "LOGO02_S01", "HULL.BMP", "LOGO_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        // Boosters keep their names on the archive road too (no canonical glow name).
        {"lfgt1.pod", BOTH, "LGT02*S01", "lfgt01.tga", "BOOS01*S01", SUBMASK_GLOW, "LFGT01.BMP", 8},
        {"elfgt1.pod", DISK, "CPIT01*S01", "HULL.BMP", "LGT01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"etrns1.pod", DISK, "CPIT01*S01", "HULL.BMP", "CPIT01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"etrtr1.pod", BOTH, "POD05_S01", "HULL.BMP", "POD05!S01", SUBMASK_ANIM, "HULL.BMP", 0},
        {"turt1.pod", BOTH, "MISS05_S01", "HULL.BMP", "GUN05!S01", SUBMASK_ANIM, "HULL.BMP", 0},
        {"eturt1.pod", BOTH, "MISS05_S01", "HULL.BMP", "GUN05!S01", SUBMASK_ANIM, "HULL.BMP", 0},
        {"cmdo1.pod", DISK, "BODY03*S02", "HULL.BMP", "BODY01!S01", SUBMASK_ANIM, "HULL.BMP", 0},
        {"alienh.pod", DISK, "BACK01*S01", "HULL.BMP", "BODY01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"aliens.pod", DISK, "BACK01*S01", "HULL.BMP", "BOOS01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"crus1x.pod", DISK, "HULL01^:S01", "HULL.BMP", "HULL01_:S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"kelp1.pod", DISK, "eng+01", "HULL.BMP", "ENG*01", SUBMASK_GLOW, "HULL.BMP", 0},
        // Guns: non-ship models turn animated guns into plain tubes; ship codes keep them.
        {"hfgt1.pod", DISK, "GUN01!S01", "HULL.BMP", "TUB01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"hfgt1.pod", ARCHIVE, "GUN01!S01", "HULL.BMP", "DEFA01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"mafgt1.pod", DISK, "GUN01!S01", "HULL.BMP", "TUB01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"crus1.pod", BOTH, "GUN01!S01", "HULL.BMP", "GUN01!S01", SUBMASK_ANIM, "HULL.BMP", 0},
        {"bldr1.pod", DISK, "GUN01!S01", "HULL.BMP", "TUB01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"bldr.pod", DISK, "GUN01!S01", "HULL.BMP", "GUN01!S01", SUBMASK_ANIM, "HULL.BMP", 0},
        // Doors.
        {"crus1.pod", DISK, "DOOR01_S01", "HULL.BMP", "ENRG01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"crus1.pod", DISK, "DOOR01@S01", "HULL.BMP", "DOOR01@S01", SUBMASK_SPRITE, "HULL.BMP", 2},
        {"crus1.pod", ARCHIVE, "DOOR01@S01", "HULL.BMP", "DEFA01_S01", SUBMASK_SPRITE, "HULL.BMP", 2},
        {"trpod1.pod", BOTH, "DOOR01@S01", "HULL.BMP", "DOOR01@S01", SUBMASK_SPRITE, "HULL.BMP", 2},
        {"base1l2.pod", BOTH, "DOOR01@S01", "HULL.BMP", "ENRG01#S01", SUBMASK_TRANSLUSCENT, "HULL.BMP", 0},
        // Base rules by model group.
        {"base1l3.pod", BOTH, "INTR01_S01", "HULL.BMP", "ASS02_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"ebase1l3.pod", BOTH, "INTE02_S07", "HULL.BMP", "ASS02_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"base5l3.pod", BOTH, "INTR01_S01", "HULL.BMP", "ASS01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"base2l3.pod", BOTH, "INTR02*S03", "HULL.BMP", "INTR01*S03", SUBMASK_GLOW, "HULL.BMP", 0},
        {"base2l2.pod", BOTH, "ENRG02#S01", "HULL.BMP", "ENRI02#S01", SUBMASK_TRANSLUSCENT, "HULL.BMP", 0},
        // A tunnel's dummy start becomes a marker; base models then name their tunnels interiors.
        {"base1l2.pod", BOTH, "TUNL01:S01", "HULL.BMP", "INTR01.S01", SUBMASK_MARKER, "HULL.BMP", 0},
        {"ebase4l2.pod", DISK, "INTR01*S00", "HULL.BMP", "ITER01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"ebase4l2.pod", ARCHIVE, "INTR01*S00", "HULL.BMP", "GLOW01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"sdck1.pod", BOTH, "HAB02*S01", "HULL.BMP", "INTR01*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"dstr1x.pod", DISK, "PIEC04_S05", "HULL.BMP", "PIEC04_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        {"dstr1x.pod", DISK, "PIEC03*S10", "HULL.BMP", "PIEC03*S01", SUBMASK_GLOW, "HULL.BMP", 0},
        {"hullrefx.pod", BOTH, "PART01_S01", "HULL.BMP", "PIEC01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0},
        // Textures by model and submesh code.
        {"hfgt2.pod", DISK, "SPOT01_S01", "HULL.BMP", "SPOT01_S01", SUBMASK_DEFAULT, "FX_BLGHT.BMP", 0},
        {"cmdo1.pod", DISK, "HULL01_S01", "cmdo2.bmp", "HULL01!S01", SUBMASK_ANIM, "CMDO1.BMP", 0,
         Geometry{kQuad, kQuad, {{0.5f, 0}, {1, 0.5f}, {0.75f, 0.25f}, {0.5f, 0.5f}}}, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 1}}},
        {"ecmdo1.pod", DISK, "HULL01_S01", "cmdo1.bmp", "HULL01!S01", SUBMASK_ANIM, "CMDO1.BMP", 0,
         Geometry{kQuad, kQuad, {{0, 0.5f}, {0.5f, 1}}}, {{0, 0}, {1, 1}}},
        // Booster stretch along z by model code (only boosters "BOST0"; the archive road drops those).
        {"lfgt1.pod", DISK, "BOST01^S01", "HULL.BMP", "BOST01^S01", SUBMASK_PIVOT, "FRAMNUM.BMP", -1,
         Geometry{booster, {{0, 0, 2.4f}, {1, 0, 2.4f}, {1, 0, -0.8f}, {0, 0, -0.8f}}}},
        {"elfgt1.pod", DISK, "BOST01^S01", "HULL.BMP", "BOST01^S01", SUBMASK_PIVOT, "FRAMNUM.BMP", -1,
         Geometry{booster, {{0, 0, 2.3f}, {1, 0, 2.3f}, {1, 0, -0.85f}, {0, 0, -0.85f}}}},
        {"edstr1.pod", DISK, "BOST01^S01", "HULL.BMP", "BOST01^S01", SUBMASK_PIVOT, "FRAMNUM.BMP", -1,
         Geometry{booster, booster}},
        {"cshp1.pod", DISK, "BOST03^S01", "HULL.BMP", "BOST03^S01", SUBMASK_PIVOT, "FRAMNUM.BMP", -1,
         Geometry{booster, {{0, 0, 2.4f}, {1, 0, 2.4f}, {1, 0, -0.8f}, {0, 0, -0.8f}}}},
        // Vertex adjustments.
        {"rshield1.pod", DISK, "SHLD01_S01", "HULL.BMP", "SHLD01_S01", SUBMASK_DEFAULT, "FX_SHEI1.BMP", 0,
         Geometry{{{0, 0, -3}, {1, 0, -2}, {1, 1, -4}}, {{0, 0, -2}, {1, 0, -1}, {1, 1, -3}}}},
        {"kelp1.pod", DISK, "FLSH01_S01", "HULL.BMP", "FLSH01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0,
         Geometry{kQuad, Scaled(1.3f, 1, 1)}},
        {"mdshp1.pod", DISK, "BSGN01_S01", "HULL.BMP", "BSGN01_S01", SUBMASK_DEFAULT, "HULL.BMP", 0,
         Geometry{{{0, 0, 1}, {2, 0, 1}, {2, 2, 3}}, {{0.25f, 0.25f, 1.25f * 0.93125f * 0.952f},
                                                      {1.75f, 0.25f, 1.25f * 0.93125f * 0.952f},
                                                      {1.75f, 1.75f, 2.75f * 0.93125f * 0.952f}}}},
        {"amthr1.pod", DISK, "GUN01:S01", "HULL.BMP", "GUN01:S01", SUBMASK_DUMMYSTART, "HULL.BMP", 0,
         Geometry{{{4, 4, 4}, {6, 4, 4}, {6, 6, 6}}, {{-1, -1, -1}, {1, -1, -1}, {1, 1, 1}}}},
    };
    for (const Case& c : cases) {
        // Each pass uses one single road, never BOTH, so the & below picks exactly the roads the
        // row asks for.
        for (Road road : {DISK, ARCHIVE}) {
            if (!(c.road & road)) continue;
            SCOPED_TRACE(std::string(c.file) + " " + c.stored + (road == DISK ? " disk" : " archive"));
            // The flags check looks at the first registration of a texture. Nearly every row uses
            // HULL.BMP, so calls left over from an earlier row, such as a door sprite with flags
            // 2, would answer for this one.
            textures.calls.clear();
            Pod_vResetDamageTexture();
            const Bytes bytes = Pod({Fixture(c)});
            // The file name is handed over beside the bytes, and it is what selects the model's
            // rules; the same bytes under another name can end differently.
            auto m = road == DISK ? LoadDisk(c.file, bytes) : LoadArchive(c.file, bytes);
            const PodSubmesh* s = Find(*m, c.name);
            // Fatal because s is dereferenced next. It ends the whole test, so the rows after a
            // failing one are not run; the printed names show what the submesh was called instead.
            ASSERT_NE(s, nullptr) << ::testing::PrintToString(Names(*m));
            EXPECT_EQ(s->uMask, c.mask);
            EXPECT_STREQ(s->acTexture, c.finalTexture);
            if (c.flags >= 0) {
                EXPECT_EQ(textures.firstFlags(c.finalTexture), c.flags);
            }
            if (!c.geometry) continue;
            const std::vector<D3DVECTOR> got = Positions(*s);
            // The sizes must agree before the loop indexes the expected list by the positions
            // read.
            ASSERT_EQ(got.size(), c.geometry->out.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // An absolute tolerance, since expected values such as 1.25f * 0.93125f * 0.952f
                // may be rounded differently from the reader's own steps.
                EXPECT_NEAR(got[i].x, c.geometry->out[i].x, 1e-5f) << i;
                EXPECT_NEAR(got[i].y, c.geometry->out[i].y, 1e-5f) << i;
                EXPECT_NEAR(got[i].z, c.geometry->out[i].z, 1e-5f) << i;
            }
            for (size_t i = 0; i < c.geometry->uv.size(); ++i) {
                EXPECT_FLOAT_EQ(s->vertices[i].tu, c.geometry->uv[i].first) << i;
                EXPECT_FLOAT_EQ(s->vertices[i].tv, c.geometry->uv[i].second) << i;
            }
        }
    }
}

// The rename passes alone, on names the reader never meets whole: short names,
// the position rules and the log line.
TEST_F(PodFixups, RenamePassesKeepToTheNameAndItsLength) {
    // Only the names of these meshes are filled in: they are handed to the passes to choose the
    // rules, and no file is read for them.
    cssObjMesh mdshp, cmdo, etrtr, any;
    qel::copyText(mdshp.acName, sizeof mdshp.acName, "MDSHP1");
    qel::copyText(cmdo.acName, sizeof cmdo.acName, "CMDOREF");
    qel::copyText(etrtr.acName, sizeof etrtr.acName, "ETRTR1");
    qel::copyText(any.acName, sizeof any.acName, "KELP1");
    const struct {
        const cssObjMesh* model;
        const char* in;
        const char* afterFirst;
        // Result of the second pass applied to the first pass's output, not to "in". So
        // "POD05_S01" goes to "EPOD05_S01" and from there to "POD05!S01".
        const char* afterSecond;
    } cases[] = {
        {&mdshp, "ARM", "ARM", "ARM"},                  // position 5 is past the end: unchanged
        {&mdshp, "arm01_s01", "ARM01*S01", "ARM01*S01"},
        {&cmdo, "HULL01_S01", "HULL01_S01", "HULL01_S01"},  // "!" and back to "_"
        {&etrtr, "POD05_S01", "EPOD05_S01", "POD05!S01"},
        {&etrtr, "POD04_S01", "EPOD04_S01", "POD04!S01"},  // the chain tests "POD04" after the rename
        {&any, "DOOR01:S01", "ENRG01:S01", "ENRG01:S01"},
        {&any, "DOOR", "ENRG", "ENRG"},
        {&any, "BOST1", "BCAP0", "BCAP0"},
        {&any, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string first = Pod_sRenameByModel(c.model, c.in);
        EXPECT_EQ(first, c.afterFirst);
        EXPECT_EQ(Pod_sFixTokensByModel(c.model, first), c.afterSecond);
    }
    // A name grown by a rule keeps to the 31 characters of the record.
    podw::Submesh s = Quad("POD01_S012345678901234567890123");
    // The stored name already fills all 31 characters, so one more, like the "E" put before
    // "POD05_S01" above, would make 32. Here the whole reader runs, as the bare passes return
    // strings without that limit in view.
    auto m = LoadDisk("etrtr1.pod", Pod({s}));
    ASSERT_EQ(m->iSubmeshCount(), 1);
    EXPECT_LE(strlen(m->submeshes[0]->acName), 31u);
}

TEST_F(PodFixups, ParentsAreDetachedByModel) {
    // A chain of three, hull, wing on hull, fins on wing, so that both a direct child and a
    // grandchild have a parent to lose.
    const Bytes bytes = Pod({Quad("HULL01_S01"), Quad("WING01_S01", 0), Quad("FINS01_S01", 1)});
    for (const char* file : {"eafgt1.pod", "bldr2.pod", "carg1.pod", "base1l1.pod", "afgt2.pod"}) {
        SCOPED_TRACE(file);
        auto m = LoadDisk(file, bytes);
        for (const PodSubmesh* s : m->submeshes) EXPECT_EQ(s->iParent, -1) << s->acName;
    }
    // The counterpart: a model without such a rule keeps the stored link, which shows that the -1
    // above comes from the model's name and not from the file.
    auto kept = LoadDisk("kelp1.pod", bytes);
    EXPECT_EQ(kept->submeshes[2]->iParent, 1);
    // The override also works the other way: a submesh stored without a parent is attached to
    // submesh 0.
    auto alien = LoadDisk("alienh.pod", Pod({Quad("HULL01_S01"), Quad("BASE02!S01", -1)}));
    EXPECT_EQ(alien->submeshes[1]->iParent, 0);
    // Both parts are stored as children of the hull and only the knob is detached, so here the
    // submesh name decides as well as the model.
    auto turret = LoadDisk("eturt1.pod", Pod({Quad("HULL01_S01"), Quad("KNOB01_S01", 0), Quad("BARL01_S01", 0)}));
    EXPECT_EQ(turret->submeshes[1]->iParent, -1);
    EXPECT_EQ(turret->submeshes[2]->iParent, 0);
}

TEST_F(PodFixups, PivotsOfFogModelsAndFogSpheres) {
    // A fog model's submeshes all end with the attach point at the origin.
    podw::Submesh pivot = Quad("HULL01^S01", -1, "HULL.BMP", 5);
    podw::Submesh hull = Quad("HULL01_S01", -1, "HULL.BMP", 9);
    // The hull's own attach point, the pivot's place at x 5 and the hull's at x 9 all differ from
    // the origin, so a zero result cannot be any of them carried over.
    hull.attach = {1, 2, 3};
    auto fog = LoadDisk("fog1.pod", Pod({hull, pivot}));
    for (const PodSubmesh* s : fog->submeshes) EXPECT_EQ(s->rAttach, (D3DVECTOR{0, 0, 0})) << s->acName;
    // A fog sphere of a fog model is turned inside out: winding reversed, edge
    // texture coordinates pulled in, normals turned inwards.
    podw::Submesh sphere = Quad("FOG01_S01");
    // One value near each edge and one in the middle, which must stay as it is. The fourth vertex
    // is not checked.
    sphere.vertices[0].tu = 0.05f, sphere.vertices[1].tu = 0.95f, sphere.vertices[2].tu = 0.5f;
    for (const char* file : {"fog2.pod", "fogbase1.pod"}) {
        SCOPED_TRACE(file);
        // The fourth character tells the two files apart: '2' in "fog2.pod" means turned, 'b' in
        // "fogbase1.pod" means the sphere must come back as stored.
        const bool turned = file[3] != 'b';
        auto m = LoadDisk(file, Pod({sphere}));
        const PodSubmesh& s = *m->submeshes[0];
        // Walks whole triangles and compares each with the stored one at the same offset, so the
        // reader has to keep both the number of indices and the order of the triangles.
        for (size_t t = 0; t < s.indices.size(); t += 3) {
            const std::vector<uint16_t> tri(s.indices.begin() + long(t), s.indices.begin() + long(t) + 3);
            const std::vector<uint16_t> stored(sphere.indices.begin() + long(t), sphere.indices.begin() + long(t) + 3);
            const std::vector<uint16_t> reversed = {stored[2], stored[1], stored[0]};
            // The exact order is required: 0, 1, 2 must become 2, 1, 0. A rotation such as 1, 0, 2
            // would face the same way but fail here.
            EXPECT_EQ(tri, turned ? reversed : stored);
        }
        // The two limits mirror each other about 0.5: 0.9982 is 1 - 0.0018.
        EXPECT_FLOAT_EQ(s.vertices[0].tu, turned ? 0.0018f : 0.05f);
        EXPECT_FLOAT_EQ(s.vertices[1].tu, turned ? 0.9982f : 0.95f);
        EXPECT_FLOAT_EQ(s.vertices[2].tu, 0.5f);
        for (size_t i = 0; i < s.vertices.size(); ++i)
            EXPECT_FLOAT_EQ(s.vertices[i].nz, turned ? -sphere.vertices[i].nz : sphere.vertices[i].nz);
    }
}

}  // namespace
