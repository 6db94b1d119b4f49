// The reduction passes on small mesh sets made in code.
#include <gtest/gtest.h>

#include "game/models/models_test_support.h"
#include "game/models/reduce.h"

namespace {

using namespace modeltest;
using Strings = std::vector<std::string>;

TEST(MergeBySubname, JoinsPlainPartsOfOneBaseNameWithIndicesOffset) {
    auto in = Set("SHIP01");
    Add(*in, "ENG_A", "T1.BMP", 3);
    Add(*in, "ENG_B", "T1.BMP", 4, -1, 10.0f);
    Add(*in, "ENG*X", "T1.BMP", 3);
    Add(*in, "ENG_C", "T2.BMP", 3);  // another texture stays apart
    Add(*in, "GUN01:S01", "T1.BMP", 3);  // a position submesh is left out
    auto out = MergeBySubname(*in);
    EXPECT_EQ(Names(*out), (Strings{"ENG_A", "ENG*X", "ENG_C"}));
    const PodSubmesh& a = *out->submeshes[0];
    ASSERT_EQ(a.iVertexCount(), 7);
    EXPECT_EQ(a.vertices[3].x, 10.0f);
    EXPECT_EQ(a.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 4, 5, 6}));
    EXPECT_EQ(out->iReduction, REDUCTION_SUBNAME);
    EXPECT_EQ(out->iTotalVertices, in->iTotalVertices);
    EXPECT_EQ(out->submeshes[1]->pOwner, out.get());
    EXPECT_EQ(in->iSubmeshCount(), 5);  // the input is untouched
}

TEST(MergeBySubname, CarriesBothChildListsAsCopies) {
    auto in = Set("SHIP01");
    Add(*in, "HULL_A");
    in->children.push_back(Set("PIECE1").release());
    in->children2.push_back(Set("PIECE2").release());
    auto out = MergeBySubname(*in);
    ASSERT_EQ(out->children.size(), 1u);
    ASSERT_EQ(out->children2.size(), 1u);
    EXPECT_NE(out->children[0], in->children[0]);
    EXPECT_STREQ(out->children2[0]->acName, "PIECE2");
    auto byTexture = MergeByTexture(*out);
    EXPECT_EQ(byTexture->children.size(), 1u);
    EXPECT_TRUE(byTexture->children2.empty());
}

TEST(MergeByTexture, JoinsPlainPartsPerTextureThenKeepsEffectParts) {
    auto in = Set("SHIP01");
    Add(*in, "HULL_A", "T1.BMP", 3);
    Add(*in, "WING_A", "T2.BMP", 3);
    Add(*in, "HULL_B", "T1.BMP", 3);
    Add(*in, "ENGN*A", "T1.BMP", 3, 4);
    Add(*in, "BEAM#A", "T3.BMP", 3, 0);
    Add(*in, "PIVT^A", "T1.BMP", 3);  // position: left out
    auto out = MergeByTexture(*in);
    EXPECT_EQ(Names(*out), (Strings{"HULL_A", "WING_A", "ENGN*A", "BEAM#A"}));
    EXPECT_EQ(out->submeshes[0]->iVertexCount(), 6);
    // Parents follow their parts: ENGN*A hangs from BEAM#A (source 4, now 3),
    // BEAM#A from the hull (source 0, now the T1 group).
    EXPECT_EQ(out->submeshes[2]->iParent, 3);
    EXPECT_EQ(out->submeshes[3]->iParent, 0);
    EXPECT_EQ(out->iReduction, REDUCTION_TEXTURE);
}

TEST(MergeByTexture, AKeptPartWithTwoKeptBitsIsListedTwiceAndItsChildrenNameTheFirst) {
    auto in = Set("SHIP01");
    Add(*in, "A_1", "T1.BMP");
    Add(*in, "B_1", "T2.BMP");
    Add(*in, "C_1", "T3.BMP");
    Add(*in, "GLOW*1", "T1.BMP", 3, 4);
    Add(*in, "BOTH#1", "T4.BMP", 3, -1, 0.0f, SUBMASK_TRANSLUSCENT | SUBMASK_SPRITE);
    auto out = MergeByTexture(*in);
    EXPECT_EQ(Names(*out), (Strings{"A_1", "B_1", "C_1", "GLOW*1", "BOTH#1", "BOTH#1"}));
    EXPECT_EQ(out->submeshes[3]->iParent, 4);  // source 4 (BOTH#1), not 4 + 3 - 1
}

// A fighter as the model tools write it: the hull first, plain parts of two
// textures, moving parts hanging from the hull or from each other, a pivot
// between them. Every parent names the same part after the merges as before
// (the shift by the number of texture groups left all of them on one moving
// part, that part included).
TEST(MergePasses, ParentsNameTheSamePartsAfterBothMerges) {
    auto in = Set("LFGT01");
    Add(*in, "HULL01_S01", "LFGT01.BMP", 4, -1);       // 0
    Add(*in, "WING01_S01", "LFGT01.BMP", 3, 0);        // 1: joins the hull
    Add(*in, "GUN01^S01", "LFGT01.BMP", 3, 0);         // 2: a pivot, left out
    Add(*in, "GUN01!S01", "LFGT01.BMP", 3, 2);         // 3: hangs from the pivot
    Add(*in, "CPIT01_S01", "LFGTCP.BMP", 3, 0);        // 4: a second texture
    Add(*in, "RADR01!S01", "LFGT01.BMP", 3, 4);        // 5: hangs from the cockpit
    Add(*in, "SHLD01!S01", "LFGT01.BMP", 3, 0);        // 6
    Add(*in, "ARMO01!S01", "LFGT01.BMP", 3, 6);        // 7: hangs from the shield part
    Add(*in, "BOOS01*S01", "ENGLOW.BMP", 3, 7);        // 8
    auto parentOf = [](const cssObjMesh& m, const char* name) -> std::string {
        for (const PodSubmesh* s : m.submeshes)
            if (std::string(s->acName) == name)
                return s->iParent >= 0 && s->iParent < m.iSubmeshCount() ? m.submeshes[size_t(s->iParent)]->acName
                                                                          : std::to_string(s->iParent);
        return "missing";
    };
    const struct {
        const char* part;
        const char* parent;
    } cases[] = {{"HULL01_S01", "-1"},        {"GUN01!S01", "HULL01_S01"},  {"RADR01!S01", "CPIT01_S01"},
                 {"SHLD01!S01", "HULL01_S01"}, {"ARMO01!S01", "SHLD01!S01"}, {"BOOS01*S01", "ARMO01!S01"}};
    auto bySubname = MergeBySubname(*in);
    auto byTexture = MergeByTexture(*bySubname);
    for (const cssObjMesh* m : {bySubname.get(), byTexture.get()})
        for (const auto& c : cases) EXPECT_EQ(parentOf(*m, c.part), c.parent) << c.part << " in pass " << m->iReduction;
    // No part is its own parent.
    for (int i = 0; i < byTexture->iSubmeshCount(); ++i) EXPECT_NE(byTexture->submeshes[size_t(i)]->iParent, i);
}

TEST(MergeByTexture, KeepsPlainPartsThatWouldOtherwiseVanish) {
    auto in = Set("SHIP01");
    Add(*in, "HULL_A", "T1.BMP");
    Add(*in, "NUMB_A", "framnum.bmp");  // the placeholder texture, not first
    Add(*in, "EXTR_A", "T1.BMP", 3, -1, 0.0f, SUBMASK_DEFAULT | SUBMASK_CULLNONE);
    Add(*in, "KEEP?A", "T1.BMP");  // must not be optimised
    Add(*in, "ENRG01|S01", "DOOR.BMP");  // a texture-frame door
    auto out = MergeByTexture(*in);
    EXPECT_EQ(Names(*out), (Strings{"HULL_A", "NUMB_A", "EXTR_A", "KEEP?A", "ENRG01|S01"}));
    EXPECT_EQ(out->submeshes[0]->iVertexCount(), 3);  // EXTR_A joins no texture group
}

TEST(MergePasses, AGroupPastSixteenBitIndicesGoesOnInAFurtherSubmesh) {
    auto in = Set("BIG01");
    Add(*in, "HULL_A", "T1.BMP", 40000);
    Add(*in, "HULL_B", "T1.BMP", 40000, -1, 1.0f);
    auto out = MergeByTexture(*in);
    ASSERT_EQ(out->iSubmeshCount(), 2);
    for (const PodSubmesh* s : out->submeshes) {
        EXPECT_EQ(s->iVertexCount(), 40000);
        for (uint16_t i : s->indices) ASSERT_LT(i, 40000);
    }
}

TEST(StripModel, DemotesEffectPartsDropsBeamsAndRewritesItsInput) {
    auto in = Set("SHIP01");
    Add(*in, "HULL_A", "T1.BMP", 100);
    Add(*in, "ENG*A", "T1.BMP", 100);
    Add(*in, "ARM!A", "T1.BMP", 100);
    Add(*in, "BEAM01_A", "T2.BMP", 100);
    Add(*in, "BCAP01_A", "T2.BMP", 100);
    Add(*in, "GLAS#A", "T2.BMP", 100);
    Add(*in, "GUN01:A", "T2.BMP", 100);
    auto out = StripModel(*in);
    EXPECT_EQ(Names(*out), (Strings{"HULL_A", "ENG_A", "ARM_A"}));
    EXPECT_EQ(out->iTotalVertices, 300);
    EXPECT_EQ(out->iReduction, REDUCTION_STRIPPED);
    EXPECT_STREQ(in->submeshes[3]->acName, "BEAM01#A");
    EXPECT_EQ(in->submeshes[3]->uMask, SUBMASK_TRANSLUSCENT);
    EXPECT_EQ(in->submeshes[1]->uMask, SUBMASK_DEFAULT);
}

TEST(StripModel, PartsKeepTheirParentsPastTheDroppedParts) {
    auto in = Set("SHIP01");
    Add(*in, "HULL_A", "T1.BMP", 3, -1);
    Add(*in, "BEAM01_A", "T2.BMP", 3, 0);  // dropped
    Add(*in, "WING_A", "T1.BMP", 3, 0);
    Add(*in, "GUN01:A", "T1.BMP", 3, 2);   // dropped
    Add(*in, "FIN_A", "T1.BMP", 3, 2);     // on the wing
    Add(*in, "TIP_A", "T1.BMP", 3, 3);     // on the dropped mount: its parent's parent
    auto out = StripModel(*in);
    ASSERT_EQ(Names(*out), (Strings{"HULL_A", "WING_A", "FIN_A", "TIP_A"}));
    EXPECT_EQ(out->submeshes[0]->iParent, -1);
    EXPECT_EQ(out->submeshes[1]->iParent, 0);
    EXPECT_EQ(out->submeshes[2]->iParent, 1);  // not 2, itself
    EXPECT_EQ(out->submeshes[3]->iParent, 1);
}

TEST(MergePasses, AnEmptySetGivesAnEmptyResult) {
    auto in = Set("EMPTY");
    EXPECT_EQ(MergeBySubname(*in)->iSubmeshCount(), 0);
    EXPECT_EQ(MergeByTexture(*in)->iSubmeshCount(), 0);
    EXPECT_EQ(StripModel(*in)->iSubmeshCount(), 0);
}

// Parents in a file whose moving parts follow the hull in the order they
// are kept, the layout the shift by the number of texture groups was made
// for: following the parts gives the same parents as that shift (a part on
// kept part k lands on position k + n - 1; 0 and -1 stay).
TEST(MergeByTexture, PartsAfterTheHullGetTheParentsOfTheShift) {
    auto in = Set("SHIP01");
    Add(*in, "HULL_A", "T1.BMP", 3, -1);  // 0
    Add(*in, "TURR!A", "T1.BMP", 3, 0);   // 1
    Add(*in, "GUNS!A", "T1.BMP", 3, 1);   // 2
    Add(*in, "RADR!A", "T1.BMP", 3, 2);   // 3
    Add(*in, "DISH!A", "T1.BMP", 3, 3);   // 4
    Add(*in, "WING_A", "T2.BMP", 3, 0);   // 5
    Add(*in, "NOSE_A", "T3.BMP", 3, 0);   // 6
    Add(*in, "LITE*A", "T1.BMP", 3, 4);   // 7: on DISH
    auto out = MergeByTexture(*in);
    ASSERT_EQ(Names(*out), (Strings{"HULL_A", "WING_A", "NOSE_A", "TURR!A", "GUNS!A", "RADR!A", "DISH!A", "LITE*A"}));
    const int n = 3;
    const int expected[] = {-1, 0, 0, 0, 1 + n - 1, 2 + n - 1, 3 + n - 1, 4 + n - 1};
    for (int i = 0; i < out->iSubmeshCount(); ++i) EXPECT_EQ(out->submeshes[size_t(i)]->iParent, expected[i]) << i;
}

}  // namespace
