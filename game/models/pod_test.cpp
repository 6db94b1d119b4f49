/*
 * Checks the pod reader by writing small models in memory, loading them by the disk road, the
 * archive road or both, and comparing the resulting mesh set with expected values. The models are
 * built mostly from flat quads whose x position acts as a fingerprint, so a centre or attach point
 * tells which submesh it came from. The cases run from plain field reading over the renames, drop
 * rules and built-in submeshes to damaged files, deep copies and recentring. A second group covers
 * adding and shifting submeshes on a set that is already in memory.
 */
#include "game/models/pod.h"
#include "game/models/pod_test_support.h"

#include <cstring>
#include <functional>

namespace {

using namespace podtest;

class PodRead : public PodFixture {};

TEST_F(PodRead, WrittenModelReadsBackFieldForField) {
    // The last two arguments of Quad are the x position and the number of quads, so this hull has
    // 8 vertices and 12 indices. The fin below has a single quad with 4 and 6.
    podw::Submesh hull = Quad("HULL01_S01", -1, "hull.tga", 0, 2);
    hull.attach = {1, 2, 3};
    podw::Submesh fin = Quad("FINS01*S01", 0, "fin.bmp", 5);
    const Bytes bytes = Pod({hull, fin});
    // Two blocks back to back: the second header right after the first's last index.
    const size_t second = 60 + 97 + 8 * 32 + 12 * 2;
    // The offset comes to 60 + 97 + 256 + 24 = 437. Eleven bytes are compared so that the
    // terminator after the ten characters is checked as well.
    EXPECT_EQ(std::memcmp(&bytes[second], "FINS01*S01", 11), 0);

    auto m = LoadDisk("ship01.pod", bytes);
    EXPECT_TRUE(m->sProblem.empty()) << m->sProblem;
    EXPECT_STREQ(m->acName, "SHIP01");
    ASSERT_EQ(m->iSubmeshCount(), 2);
    const PodSubmesh& h = *m->submeshes[0];
    EXPECT_STREQ(h.acName, "HULL01_S01");
    EXPECT_EQ(h.uMask, SUBMASK_DEFAULT);
    EXPECT_EQ(h.iParent, -1);
    // The reader upper-cases the texture name and replaces its extension, so hull.tga is expected
    // as HULL.BMP.
    EXPECT_STREQ(h.acTexture, "HULL.BMP");
    EXPECT_EQ(h.rAttach, (D3DVECTOR{1, 2, 3}));
    EXPECT_EQ(h.vertices, hull.vertices);
    EXPECT_EQ(h.indices, hull.indices);
    const PodSubmesh& f = *m->submeshes[1];
    EXPECT_EQ(f.uMask, SUBMASK_GLOW);
    EXPECT_EQ(f.iParent, 0);
    EXPECT_STREQ(f.acTexture, "FIN.BMP");
    // The glow submesh also gets a second texture name, made by putting a G before the extension.
    EXPECT_STREQ(f.acTexture2, "FING.BMP");
    // The totals cover both submeshes: 8 + 4 vertices and 12 + 6 indices.
    EXPECT_EQ(m->iTotalVertices, 12);
    EXPECT_EQ(m->iTotalIndices, 18);
}

TEST_F(PodRead, NamesAndKindsFromTheFileName) {
    // The model name loses its folder and everything from the first dot, as "ship.a.pod" shows.
    // The kind comes from the end of the name: REF gives a box and REFX a damage model, while a
    // bare X as in "shipx" stays plain.
    const struct {
        const char* file;
        const char* name;
        int kind;
    } cases[] = {{"ship01d2.pod", "SHIP01D2", POD_KIND_LOD},    {"shipref.pod", "SHIPREF", POD_KIND_BOX},
                 {"shiprefx.pod", "SHIPREFX", POD_KIND_DAMAGE}, {"ship.a.pod", "SHIP", POD_KIND_PLAIN},
                 {"shipx.pod", "SHIPX", POD_KIND_PLAIN},        {"models\\Lfgt01.pod", "LFGT01", POD_KIND_PLAIN}};
    for (const auto& c : cases) {
        // A pod without submeshes is a valid file, so neither a submesh nor a problem is expected.
        auto m = LoadDisk(c.file, Pod({}));
        EXPECT_STREQ(m->acName, c.name) << c.file;
        EXPECT_EQ(m->iKind, c.kind) << c.file;
        EXPECT_EQ(m->iSubmeshCount(), 0);
        EXPECT_TRUE(m->sProblem.empty());
    }
}

// The same file on both roads. Neutral model codes and names meet no
// archive-only rule, so both roads give the same mesh set; the rule codes show
// each difference.
TEST_F(PodRead, BothRoadsAgreeUntilTheArchiveOnlyStages) {
    struct Case {
        const char* file;
        std::vector<std::string> stored;
        std::vector<std::string> archive;  // names after the archive road
        std::vector<std::string> disk = {};  // names after the disk road, when renamed
    };
    // The rows show where the roads part. In "misl1.pod" the archive road drops BOST05 by its
    // stored name, then renames the surviving BOST02 to BCAP01, while the disk road renames too
    // but keeps both. In "bsprtex.pod" the disk road renames SPOT01#S01, which the archive road
    // has already dropped.
    const std::vector<Case> cases = {
        {"kelp1.pod", {"ASS01_S01", "ENG01*S01", "GUN01;S01", "BEAM01_S01"}, {"ASS01_S01", "GLOW01*S01", "GUN01;S01", "BEAM01_S01"}},
        {"kelp2.pod", {"ASS01_S01", "AST02_S01", "SPOT01_S01"}, {"ASS01_S01", "AST02_S01", "SPOT01_S01"}},
        {"kelp4.pod",
         {"ASS01_S01", "BEAM01_S01", "BEAM01^S01", "GUN01;S01", "GUN01*S01", "HULL.3", "LITE01~S01", "INTR01*S01", "MISS01;S01"},
         {"ASS01_S01", "BEAM01_S01", "BEAM01^S01", "GUN01;S01", "GUN01*S01", "HULL.3", "LITE01~S01", "INTR01*S01", "MISS01;S01"}},
        {"kelp3.pod", {"HULL01_S01", "INTR01*S01", "ENG02*S01", "DOOR01@S01"}, {"DEFA01_S01", "INTR01*S01", "GLOW01*S01", "DEFA01_S01"}},
        // Names are upper-cased first, so the case-sensitive spares of the glow rename still hold.
        {"kelp5.pod", {"intr02*S01", "gun01*s01"}, {"INTR02*S01", "GUN01*S01"}, {"INTR02*S01", "GUN01*S01"}},
        {"boxref.pod", {"BOX01_S01", "HULL01_S01"}, {"BOX01_S01"}},
        {"shipx.pod", {"ENG01*S01", "HULL01_S01", "GUN01_S01"}, {"GLOW01*S01", "DEFA01_S01"}},
        {"shiprefx.pod", {"ENG01*S01", "HULL01_S01", "GUN01_S01"}, {"ENG01*S01", "HULL01_S01"}},  // damage kind: no renames
        {"base1l2.pod", {"PARK02#S01", "FLSH01#S01", "BOST05^S01"}, {"PARK02#S01"}},
        {"sdck1.pod", {"PARK02#S01", "PLOT01;S01"}, {"PARK02#S01", "PLOT01;S01"}},
        {"fogbase1.pod", {"PARK02#S01", "FOG01#S01"}, {"FOG01#S01"}},
        {"crus1.pod", {"PARK02#S01", "PLOT01;S01", "CRSP01#S01"}, {"CRSP01#S01"}, {"PARK02#S02", "PLOT01;S01", "CRSP01#S01"}},
        // The drop rules see the stored name, the renames come after them.
        {"misl1.pod", {"BOST02^S01", "BOST05^S01"}, {"BCAP01^S01"}, {"BCAP01^S01", "BOST05^S01"}},
        {"cargo1.pod", {"BASE01#S01", "NOZL01#S01", "PIEC05_S15", "CORE01#S01"}, {"CORE01#S01"}},
        {"bsprtex.pod", {"SPOT01#S01", "HULL01#S01"}, {"HULL01#S01"}, {"SPOT_S01", "HULL01#S01"}},
        {"sprt01.pod", {"CORR01#S01", "NUMB01#S01", "HULL01#S01"}, {"HULL01#S01"}},
        {"mabse1.pod", {"PASS01#S01", "HULL01#S01"}, {"HULL01#S01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<podw::Submesh> subs;
        // The first submesh has parent -1 and each later one names the submesh before it. The
        // rising x position keeps their vertices distinct, so swapped submeshes can be noticed.
        for (size_t i = 0; i < c.stored.size(); ++i) subs.push_back(Quad(c.stored[i], int(i) - 1, "HULL.BMP", float(i)));
        const Bytes bytes = Pod(subs);
        auto disk = LoadDisk(c.file, bytes);
        // An empty disk list means that the names are expected exactly as stored.
        EXPECT_EQ(Names(*disk), c.disk.empty() ? c.stored : c.disk);
        auto archive = LoadArchive(c.file, bytes);
        EXPECT_EQ(Names(*archive), c.archive);
        EXPECT_TRUE(disk->sProblem.empty() && archive->sProblem.empty());
        // The full comparison makes sense only where the archive road leaves the stored names
        // alone. After a rename or a drop the two sets differ by design.
        if (c.stored == c.archive) ExpectSameMeshSets(*disk, *archive);
    }
}

TEST_F(PodRead, ArchiveMemberWinsOverTheLooseFileUnlessTheDiskIsSought) {
    // The two versions differ in their number of submeshes, one against two, so the count alone
    // tells which source was read.
    const Bytes inArchive = Pod({Quad("ASS01_S01")});
    const Bytes onDisk = Pod({Quad("ASS01_S01"), Quad("ASS02_S01")});
    WriteFile("kelp1.pod", onDisk);
    OpenArchive("pod.res", {{"kelp1.pod", inArchive}});
    const std::string path = Path("kelp1.pod");
    cssObjMesh a;
    // A successful load returns the object it was called on, a failed one returns null.
    ASSERT_EQ(a.Mesh_LoadPOD(path.c_str()), &a);
    EXPECT_EQ(a.iSubmeshCount(), 1);
    EXPECT_STREQ(a.acName, "KELP1");
    // With this flag set the loose file is taken although the archive still holds a member of the
    // same name.
    g_Settings.Object.flag_seekharddrive = 1;
    cssObjMesh b;
    ASSERT_EQ(b.Mesh_LoadPOD(path.c_str()), &b);
    EXPECT_EQ(b.iSubmeshCount(), 2);
    cssObjMesh missing;
    EXPECT_EQ(missing.Mesh_LoadPOD("models\\nowhere.pod"), nullptr);
    // A data-given name never leaves the models folder.
    EXPECT_EQ(missing.Mesh_LoadPOD((dir + "/models/../kelp1.pod").c_str()), nullptr);
    EXPECT_EQ(missing.Mesh_LoadPOD("models\\..\\kelp1.pod"), nullptr);
}

TEST_F(PodRead, DecalModelsGetThreeDecalsOnTheArchiveRoadOnly) {
    const Bytes bytes = Pod({Quad("ASS01_S01"), Quad("ASS02_S01", 0)});
    auto disk = LoadDisk("lfgt01.pod", bytes);
    EXPECT_EQ(disk->iSubmeshCount(), 2);
    auto a = LoadArchive("lfgt01.pod", bytes);
    // The three decals come before the submeshes of the file, which moves those from positions 0
    // and 1 to 3 and 4. The stored parent 0 therefore has to become 3, while -1 means no parent
    // and must not move.
    ASSERT_EQ(Names(*a), (std::vector<std::string>{"HOLE01@S01", "BURN01%S01", "SCAR01#S01", "ASS01_S01", "ASS02_S01"}));
    EXPECT_EQ(a->submeshes[4]->iParent, 3);  // still the first submesh of the file
    EXPECT_EQ(a->submeshes[3]->iParent, -1);
    const PodSubmesh& scar = *a->submeshes[2];
    EXPECT_EQ(scar.uMask, SUBMASK_TRANSLUSCENT | SUBMASK_UVANIM);
    // A quarter of the texture in both directions means the scar was built with a = b = 4. The
    // hole's 0.5 below comes from a = 2.
    EXPECT_FLOAT_EQ(scar.vertices[2].tu, 0.25f);
    EXPECT_FLOAT_EQ(scar.vertices[2].tv, 0.25f);
    EXPECT_FLOAT_EQ(a->submeshes[0]->vertices[0].tu, 0.5f);
    // The corner offset of a decal of size 1 around the origin.
    EXPECT_FLOAT_EQ(scar.vertices[0].x, 0.70710677f);
    EXPECT_FLOAT_EQ(scar.vertices[3].z, -0.70710677f);
    // The scar's index order is the reverse winding of the hole's on the next line.
    EXPECT_EQ(scar.indices, (std::vector<uint16_t>{0, 1, 3, 3, 2, 0}));
    EXPECT_EQ(a->submeshes[0]->indices, (std::vector<uint16_t>{3, 1, 0, 0, 2, 3}));
    // The flags follow the branches of vBuildDecalSubmesh: 9 for a sprite, 32 for the damage
    // texture, and 8 for the rest while the colour depth is not 32.
    EXPECT_EQ(textures.firstFlags("DAM01_8B.BMP"), 9);
    EXPECT_EQ(textures.firstFlags("DAM03_32B.BMP"), 32);
    EXPECT_EQ(textures.firstFlags("FX_IMP.BMP"), 8);
    const int damage = g_iPodDamageTexture;
    EXPECT_NE(damage, 0);
    // A second decal model registers the damage texture no more.
    const size_t before = textures.calls.size();
    LoadArchive("elfgt01.pod", bytes);
    int burns = 0;
    for (size_t i = before; i < textures.calls.size(); ++i) burns += textures.calls[i].first == "DAM03_32B.BMP";
    EXPECT_EQ(burns, 0);
    EXPECT_EQ(g_iPodDamageTexture, damage);
}

TEST_F(PodRead, CombinedSubmeshOfCmdoHoldsEveryOtherSubmesh) {
    // The hull has three quads, so 12 vertices and 18 indices. The other three submeshes have 4
    // and 6 each.
    const Bytes bytes = Pod({Quad("HULL01_S01", -1, "HULL.BMP", 0, 3), Quad("WING01_S01", 0, "HULL.BMP", 5),
                             Quad("BOST14^S01", -1), Quad("BOST11^S01", 1)});
    auto disk = LoadDisk("cmdo.pod", bytes);
    auto a = LoadArchive("cmdo.pod", bytes);
    // The built-in record takes position 0 on both roads, so parents that point into the file move
    // up by one.
    for (const cssObjMesh* m : {disk.get(), a.get()}) {
        ASSERT_GE(m->iSubmeshCount(), 4);
        EXPECT_STREQ(m->submeshes[0]->acName, "");
        EXPECT_EQ(m->submeshes[0]->uMask, SUBMASK_UVANIM | SUBMASK_GLOW);
        EXPECT_EQ(m->submeshes[1]->iParent, 0);   // the first read
        EXPECT_EQ(m->submeshes[2]->iParent, 1);   // stored 0
        EXPECT_EQ(m->submeshes[3]->iParent, -1);  // stored -1
    }
    // The command ship's renames: every "_" and "*" becomes "!", boosters turn into caps and silos.
    EXPECT_EQ(Names(*disk), (std::vector<std::string>{"", "HULL01!S01", "WING01!S01", "SILO01^S01", "BCAP02^S01"}));
    // The archive road has one name fewer because BOST11 is dropped before it could become BCAP02,
    // while BOST14 is exempt and turns into SILO01.
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"", "HULL01!S01", "WING01!S01", "SILO01^S01"}));
    // Archive road: record 0 holds the others' vertices and indices one after another.
    const PodSubmesh& r0 = *a->submeshes[0];
    // Three submeshes remain besides the record itself: 12 + 4 + 4 = 20 vertices.
    EXPECT_EQ(r0.iVertexCount(), 20);
    // Their 18 + 6 + 6 = 30 indices are far below the expected length, so the record keeps a
    // larger fixed size when the model is small.
    EXPECT_EQ(r0.iIndexCount(), 2436);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r0.vertices[size_t(i)], a->submeshes[1]->vertices[size_t(i)]);
    // The wing starts right behind the hull's 12 vertices, and on the next line behind its 18
    // indices. The index is expected just as the wing holds it, not raised by the 12 vertices in
    // front.
    EXPECT_EQ(r0.vertices[12], a->submeshes[2]->vertices[0]);
    EXPECT_EQ(r0.indices[18], a->submeshes[2]->indices[0]);
    // Disk road: the tiny square only.
    EXPECT_EQ(disk->submeshes[0]->vertices[4], PodVertex{});
    EXPECT_EQ(textures.firstFlags("cmdo1.BMP"), 0);
}

TEST_F(PodRead, CombinedSubmeshGrowsToHoldLargerModels) {
    // Far more indices than the fixed 2727 of the ECMDO record: all of them fit.
    const Bytes bytes = Pod({Quad("HULL01_S01", -1, "HULL.BMP", 0, 500)});
    auto a = LoadArchive("ecmdo.pod", bytes);
    ASSERT_EQ(a->iSubmeshCount(), 2);
    EXPECT_EQ(a->submeshes[0]->iIndexCount(), 3000);
    // Checking the last index shows that the copy was not cut at the old limit.
    EXPECT_EQ(a->submeshes[0]->indices[2999], a->submeshes[1]->indices[2999]);
}

TEST_F(PodRead, BeamQuadsGetAFifthVertexSetByTheirPivot) {
    // The '^' marks the pivot. The reader grants it no fifth vertex of its own, since the extra
    // one is for beam names without that character.
    podw::Submesh pivot = Quad("BEAM01^S01", -1, "HULL.BMP", 7);
    const Bytes bytes = Pod({Quad("BEAM01_S01"), pivot});
    auto h = LoadDisk("hfgt1.pod", bytes);
    // Four stored vertices plus the one that eRead appends. It is zero after reading and takes the
    // pivot's centre when the two are bound.
    ASSERT_EQ(h->submeshes[0]->iVertexCount(), 5);
    EXPECT_EQ(h->submeshes[0]->bHasAttach, 1);
    EXPECT_FLOAT_EQ(h->submeshes[0]->vertices[4].x, 7.0f);  // the pivot's centre
    EXPECT_EQ(h->submeshes[0]->rAttach, h->submeshes[1]->rAttach);
    // Names beginning with CMDO are excluded from the extra vertex, so the same bytes give a plain
    // quad.
    auto c = LoadDisk("cmdo2.pod", bytes);
    EXPECT_EQ(c->submeshes[0]->iVertexCount(), 4);
}

TEST_F(PodRead, PivotsDummiesAndMarkersBindByBaseName) {
    // Parts belong together when the text before the separator is equal: GUN^2 serves GUN_1 but
    // not GUNA_1, although that name also begins with GUN. Each quad has its own x position, which
    // the checks below use to recognise the source.
    const Bytes bytes = Pod({Quad("GUN_1", -1, "HULL.BMP", 0), Quad("GUNA_1", -1, "HULL.BMP", 1),
                             Quad("GUN^2", -1, "HULL.BMP", 10), Quad("MISS01_S01", -1, "HULL.BMP", 2),
                             Quad("MISS01:S01", -1, "HULL.BMP", 20), Quad("MISS01;S01", -1, "HULL.BMP", 30),
                             Quad("HULL_A", -1, "HULL.BMP", 3), Quad("HULL.3", -1, "HULL.BMP", 40),
                             Quad("HULL.X", -1, "HULL.BMP", 50)});
    auto m = LoadDisk("kelp1.pod", bytes);
    // Nine submeshes are stored and two are added while loading.
    ASSERT_EQ(m->iSubmeshCount(), 11);  // the launcher grows a pivot and an animated part
    const PodSubmesh &gun = *m->submeshes[0], &guna = *m->submeshes[1], &miss = *m->submeshes[3],
                     &hull = *m->submeshes[6], &marker = *m->submeshes[7];
    EXPECT_EQ(gun.bHasAttach, 1);
    EXPECT_FLOAT_EQ(gun.rAttach.x, 10.0f);
    EXPECT_EQ(guna.bHasAttach, 0);
    EXPECT_EQ(miss.bHasDummyStart, 1);
    // The start comes from the ':' part at x = 20 and the end from the ';' part at x = 30. The
    // launcher has no '^' part among the stored ones, and its attach point is expected at the
    // start.
    EXPECT_FLOAT_EQ(miss.rDummyStart.x, 20.0f);
    EXPECT_EQ(miss.rAttach, miss.rDummyStart);
    EXPECT_EQ(miss.bHasDummyEnd, 1);
    EXPECT_FLOAT_EQ(miss.rDummyEnd.x, 30.0f);
    // The digit after the dot counts from 1, so HULL.3 fills array index 2.
    EXPECT_FLOAT_EQ(hull.arMarkers[2].x, 40.0f);  // slot 3
    // HULL.X has no digit but is still counted, so the count is not the number of the highest slot
    // in use.
    EXPECT_EQ(hull.iMarkerCount, 2);  // every marker of the set counts
    EXPECT_EQ(marker.iMarkerCount, 0);
}

TEST_F(PodRead, TotalsAreSummedNotTakenFromTheHeader) {
    Bytes bytes = Pod({Quad("ASS01_S01", -1, "AST.BMP", 0, 2)});
    // Writes 0x7FFFFFFF in little-endian order into the file header. A reader that believed the
    // header would report or reserve absurd amounts; the expected totals are those of the two
    // quads that are really there.
    bytes[36] = 0xFF, bytes[37] = 0xFF, bytes[38] = 0xFF, bytes[39] = 0x7F;
    bytes[40] = 0x01;
    auto m = LoadDisk("kelp1.pod", bytes);
    EXPECT_TRUE(m->sProblem.empty());
    EXPECT_EQ(m->iTotalVertices, 8);
    EXPECT_EQ(m->iTotalIndices, 12);
}

// Broken and hostile files: never a crash; complete submeshes before the
// fault are kept and the fault is reported.
TEST_F(PodRead, HostileFilesLoadWhatIsCompleteAndReport) {
    const Bytes good = Pod({Quad("ASS01_S01"), Quad("ASS02_S01", 0), Quad("ASS03_S01", 1)});
    // One block is 97 + 128 + 12 = 237 bytes, so the three submeshes start at 60, 297 and 534. The
    // lambda at turns a submesh number and an offset inside its block into a file position.
    const size_t block = 97 + 4 * 32 + 6 * 2;
    auto at = [&](int sub, int offset) { return size_t(60) + block * size_t(sub) + size_t(offset); };
    auto put32 = [](Bytes& b, size_t where, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[where + size_t(i)] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        // The number of submeshes that must survive, which is the number of intact ones before the
        // damage.
        int kept;
        bool reported;
    };
    // The spoiled index is the third of the second submesh: its low byte becomes 4, the first
    // value out of range for 4 vertices. A submesh count that is too high fails when no header is
    // left after the third block. One that is too low merely ends the reading early, which is no
    // fault.
    const std::vector<Case> cases = {
        {"cut in the third submesh's vertices", [&](Bytes& b) { b.resize(at(2, 97 + 40)); }, 2, true},
        {"cut in the second header", [&](Bytes& b) { b.resize(at(1, 50)); }, 1, true},
        {"cut in the file header", [&](Bytes& b) { b.resize(30); }, 0, true},
        {"negative vertex count", [&](Bytes& b) { put32(b, at(0, 49), 0xFFFFFFFFu); }, 0, true},
        {"negative index count", [&](Bytes& b) { put32(b, at(1, 53), 0x80000000u); }, 1, true},
        {"vertex count beyond the data", [&](Bytes& b) { put32(b, at(2, 49), 0x10000000u); }, 2, true},
        {"index beyond the vertices", [&](Bytes& b) { b[at(1, 97 + 128 + 4)] = 4; }, 1, true},
        {"submesh count that lies", [&](Bytes& b) { put32(b, 44, 0xFFFFFFF0u); }, 3, true},
        {"fewer submeshes claimed", [&](Bytes& b) { put32(b, 44, 1); }, 1, false},
        {"version 2", [&](Bytes& b) { b[1] = 'D', b[2] = '2'; }, 0, true},
        {"version 1", [&](Bytes& b) { b[1] = 'O', b[2] = 'D'; }, 0, true},
        {"garbage tag", [&](Bytes& b) { b[0] = 'X'; }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case spoils a fresh copy, so damage does not carry over to the next one.
        Bytes b = good;
        c.spoil(b);
        auto d = LoadDisk("kelp1.pod", b);
        EXPECT_EQ(d->iSubmeshCount(), c.kept);
        EXPECT_EQ(!d->sProblem.empty(), c.reported) << d->sProblem;
        auto a = LoadArchive("kelp1.pod", b);
        // The counts can be the same on both roads because "KELP1" gets no decals and the ASS
        // names meet no drop rule.
        EXPECT_EQ(a->iSubmeshCount(), c.kept);
    }
}

TEST_F(PodRead, UnterminatedNameAndTextureFieldsAreCut) {
    Bytes b = Pod({Quad("ASS01_S01", -1, "AST.BMP")});
    std::memset(&b[60], 'A', 32);          // name without terminator
    std::memset(&b[60 + 36], 'B', 13);     // texture field without terminator
    // Done after the fill, which would overwrite it. It gives the name a separator while the field
    // still has no terminator.
    b[60 + 5] = '_';
    auto m = LoadDisk("kelp1.pod", b);
    ASSERT_EQ(m->iSubmeshCount(), 1);
    // One of the 32 bytes is given up for the terminator; likewise 12 of the 13 texture bytes
    // remain before the extension is added.
    EXPECT_EQ(std::strlen(m->submeshes[0]->acName), 31u);
    EXPECT_STREQ(m->submeshes[0]->acTexture, "BBBBBBBBBBBB.BMP");
}

TEST_F(PodRead, CopiesAreDeepAndCountLiveRecords) {
    auto m = LoadDisk("kelp1.pod", Pod({Quad("ASS01_S01"), Quad("ASS02_S01", 0)}));
    const int liveSubs = PodSubmesh::s_iLiveCount, liveSets = cssObjMesh::s_iLiveCount;
    {
        cssObjMesh copy;
        // Set before the copy to show that bCopyObjMesh leaves the target's own iReduction in
        // place. The target keeps an iId of its own as well.
        copy.iReduction = 3;
        bCopyObjMesh(&copy, m.get());
        EXPECT_EQ(copy.iReduction, 3);
        EXPECT_NE(copy.iId, m->iId);
        ExpectSameMeshSets(copy, *m);
        // Changing the copy must not reach the source, which it would if both sets shared their
        // submesh records.
        copy.submeshes[0]->vertices[0].x = 99;
        EXPECT_NE(m->submeshes[0]->vertices[0].x, 99);
        EXPECT_EQ(PodSubmesh::s_iLiveCount, liveSubs + 2);
    }
    // The copy has gone out of scope here, and its two submeshes must have been released with it.
    EXPECT_EQ(PodSubmesh::s_iLiveCount, liveSubs);
    EXPECT_EQ(cssObjMesh::s_iLiveCount, liveSets);
}

TEST_F(PodRead, CentrePartsLeavesBeamPartsOutOfTheMeasure) {
    auto m = LoadDisk("kelp1.pod", Pod({Quad("ASS01_S01", -1, "AST.BMP", 0), Quad("ASS02_S01", -1, "AST.BMP", 10),
                                        Quad("FLSH01#A", -1, "AST.BMP", 100)}));
    PodSubmesh probe;
    probe.vertices = {{-1, 0, 2}, {3, 4, 2}};
    probe.vCalcCentre();
    // The centre is halfway between the extremes on each axis, for x (-1 + 3) / 2 = 1.
    EXPECT_EQ(probe.rCentre, (D3DVECTOR{1, 2, 2}));
    const float beforeBeam = m->submeshes[2]->vertices[0].x;
    m->iCentreParts(1);
    // The two ASS parts at 0 and 10 give a centre of 5. Had the FLSH part at 100 been measured
    // too, the result would be 50.
    for (const PodSubmesh* s : m->submeshes) EXPECT_EQ(s->rAttach, (D3DVECTOR{5, 0, 0}));
    // The beam part is left out of the measuring but is still shifted with the others, so the
    // model keeps its shape.
    EXPECT_FLOAT_EQ(m->submeshes[2]->vertices[0].x, beforeBeam - 5);
}

}  // namespace

namespace {

using namespace podtest;

class PodAdd : public PodFixture {};

TEST_F(PodAdd, AddedSubmeshesTakeNameMaskAndTexture) {
    auto m = LoadDisk("kelp1.pod", Pod({Quad("ASS01_S01", -1, "AST.BMP", 0, 2)}));
    // The set stores pointers to its records, so src stays valid while the list grows below.
    const PodSubmesh* src = m->submeshes[0];
    // Without a name the new submesh takes over the source's name and mask, and the mask passed
    // here has no effect.
    m->bAddSubmesh(src, nullptr, nullptr, SUBMASK_GLOW);
    m->bAddSubmesh(src, "MISS01^S01", nullptr, SUBMASK_PIVOT);
    // Emptied so that firstFlags finds only the textures of the two additions that follow.
    textures.calls.clear();
    m->bAddSubmesh(src, "DOOR01@S01", "door.bmp", SUBMASK_SPRITE);
    // Must be set before the next addition, because the flags of a plain texture depend on the
    // colour depth at the time it is registered.
    g_Settings.Video.bit_depth = 32;
    m->bAddSubmesh(src, "HULL02_S01", "hull2.bmp", SUBMASK_DEFAULT);
    ASSERT_EQ(m->iSubmeshCount(), 5);
    EXPECT_STREQ(m->submeshes[1]->acName, "ASS01_S01");
    EXPECT_EQ(m->submeshes[1]->uMask, SUBMASK_DEFAULT);  // no name: the source's mask
    EXPECT_EQ(m->submeshes[2]->uMask, SUBMASK_PIVOT);
    EXPECT_EQ(textures.firstFlags("door.bmp"), 10);
    EXPECT_EQ(textures.firstFlags("hull2.bmp"), 12);
    // Five submeshes of 8 vertices each, so the totals follow the additions.
    EXPECT_EQ(m->iTotalVertices, 40);
    EXPECT_EQ(m->submeshes[4]->vertices, src->vertices);
}

TEST_F(PodAdd, ShiftMovesPresentPointsOnly) {
    // The end point is marked as present and the start point is not, although both hold a value.
    // This shows that the flag decides, not the coordinates.
    PodSubmesh s;
    s.vertices = {{1, 1, 1}, {3, 3, 3}};
    s.bHasDummyEnd = 1;
    s.rDummyEnd = {5, 5, 5};
    s.rDummyStart = {7, 7, 7};
    s.arMarkers[0] = {2, 2, 2};
    // The shift is subtracted from the points and becomes the attach point, so attach point plus
    // vertex still gives the old position.
    vShiftSubmesh(&s, {1, 1, 1});
    EXPECT_EQ(s.rAttach, (D3DVECTOR{1, 1, 1}));
    EXPECT_EQ(s.rDummyEnd, (D3DVECTOR{4, 4, 4}));
    EXPECT_EQ(s.rDummyStart, (D3DVECTOR{7, 7, 7}));  // absent: unchanged
    EXPECT_EQ(s.arMarkers[0], (D3DVECTOR{1, 1, 1}));
    // The vertices now run from 0 to 2 on each axis, so the centre is 1.
    EXPECT_EQ(s.rCentre, (D3DVECTOR{1, 1, 1}));
}

}  // namespace
