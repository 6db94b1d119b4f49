/*
 * Exercises the submesh lists, the key comparisons and the texture name list on small sets built
 * by hand. The Set fixture fills a mesh with named submeshes, and the tests read a resulting list
 * back in order, so they check the sequence of entries as well as their presence.
 */
#include "game/models/submesh_list.h"

#include "platform/base/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Set {
    cssObjMesh mesh;
    // A negative mask means the one iGetSubMask finds in the name; the 64-bit type leaves all
    // 32-bit masks usable beside that marker. The three vertices give a deep copy something to
    // carry over.
    PodSubmesh* add(const char* name, const char* texture = "HULL.BMP", int64_t mask = -1) {
        PodSubmesh* s = new PodSubmesh;
        qel::copyText(s->acName, sizeof s->acName, name);
        qel::copyText(s->acTexture, sizeof s->acTexture, texture);
        s->uMask = mask < 0 ? iGetSubMask(name) : uint32_t(mask);
        s->vertices.resize(3);
        mesh.submeshes.push_back(s);
        return s;
    }
};

std::vector<std::string> names(const SubmeshListEntry* e) {
    std::vector<std::string> out;
    for (; e; e = e->pNext.get()) out.push_back(e->pSubmesh->acName);
    return out;
}

TEST(SubmeshList, EntriesSplitNamesAtTheirToken) {
    Set set;
    SubmeshList list;
    for (const char* n : {"HULL01_A", "PANEL01", "HULL 01_A", "ENG#01*A"}) vAppendSubmesh(list, set.add(n));
    // The third name contains an underscore yet is expected whole in both fields: its mask is 0,
    // so vAppendSubmesh takes the branch that does not split.
    const struct {
        const char* base;
        const char* suffix;
    } want[] = {{"HULL01", "A"}, {"PANEL01", ""}, {"HULL 01_A", "HULL 01_A"}, {"ENG#01", "A"}};
    const SubmeshListEntry* e = list.get();
    for (const auto& w : want) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->acBase, w.base);
        EXPECT_STREQ(e->acSuffix, w.suffix);
        e = e->pNext.get();
    }
    // Entries are deep copies.
    EXPECT_NE(list->pSubmesh.get(), set.mesh.submeshes[0]);
    EXPECT_EQ(list->pSubmesh->vertices.size(), 3u);
    vFreeSubmeshList(list);
    EXPECT_EQ(list, nullptr);
}

TEST(SubmeshList, ListerChoosesByMaskPrefixAndExclusion) {
    Set set;
    set.add("ENG_A");
    set.add("ENG_B");
    set.add("ENG*X");
    set.add("FLAME*A", "FIRE.BMP", SUBMASK_GLOW | SUBMASK_ANIM);
    set.add("GUN^1", "HULL.BMP");
    set.add("MISS:1", "HULL.BMP", SUBMASK_DUMMYSTART | SUBMASK_GLOW);
    set.add("ENG_C", "OTHER.BMP");
    // ENG_B repeats the base, texture and mask of ENG_A and drops out. ENG*X stays through its
    // different mask and ENG_C through its texture, while GUN^1 and MISS:1 are position submeshes.
    EXPECT_EQ(names(pListSubmeshes(set.mesh, SUBLIST_ALL, nullptr, nullptr).get()),
              (std::vector<std::string>{"ENG_A", "ENG*X", "FLAME*A", "ENG_C"}));
    // FLAME*A carries the glow bit too, but its animation bit keeps it out of a pure glow request;
    // the next request finds it by that bit.
    EXPECT_EQ(names(pListSubmeshes(set.mesh, SUBMASK_GLOW, nullptr, nullptr).get()), (std::vector<std::string>{"ENG*X"}));
    EXPECT_EQ(names(pListSubmeshes(set.mesh, SUBMASK_ANIM, nullptr, nullptr).get()), (std::vector<std::string>{"FLAME*A"}));
    EXPECT_TRUE(pListSubmeshes(set.mesh, SUBMASK_PIVOT | SUBMASK_DUMMYSTART, nullptr, nullptr) == nullptr);
    // The prefix matches in lower case, and ENG_B is back because duplicates are only dropped for
    // SUBLIST_ALL.
    EXPECT_EQ(names(pListSubmeshes(set.mesh, SUBMASK_DEFAULT, "eng_", nullptr).get()),
              (std::vector<std::string>{"ENG_A", "ENG_B", "ENG_C"}));
    SubmeshList exclude;
    vAppendSubmesh(exclude, set.mesh.submeshes[1]);
    // Exclusion goes by full name, so excluding ENG_B leaves ENG_A although they share a base.
    EXPECT_EQ(names(pListSubmeshes(set.mesh, SUBMASK_DEFAULT, nullptr, exclude.get()).get()),
              (std::vector<std::string>{"ENG_A", "ENG_C"}));
}

TEST(SubmeshList, KeyComparisons) {
    Set set;
    PodSubmesh* a = set.add("ENG_A");
    PodSubmesh* b = set.add("ENG_B");
    PodSubmesh* glow = set.add("ENG*B");
    PodSubmesh* other = set.add("ENG_C", "OTHER.BMP");
    SubmeshList list;
    vAppendSubmesh(list, a);
    EXPECT_TRUE(bListHasKey(list.get(), b, SUBKEY_MASK | SUBKEY_BASE));
    EXPECT_FALSE(bListHasKey(list.get(), b, SUBKEY_MASK | SUBKEY_NAME));
    EXPECT_FALSE(bListHasKey(list.get(), other, SUBKEY_BASE));
    EXPECT_FALSE(bListHasKey(list.get(), b, 0x3));  // no such key
    EXPECT_FALSE(bListHasKey(nullptr, b, SUBKEY_BASE));
    glow->uMask = SUBMASK_DEFAULT | SUBMASK_GLOW;
    // Base and texture agree here; the mask alone makes the look-up fail, even though the flags do
    // not ask for it.
    EXPECT_FALSE(bListHasSubmesh(list.get(), glow, SUBKEY_BASE));
    EXPECT_TRUE(bSameSubmeshKey(a, b, SUBKEY_MASK | SUBKEY_BASE));
    EXPECT_TRUE(bSameSubmeshKey(a, b, SUBKEY_TEXTURE));      // a plain b gathers its texture
    EXPECT_FALSE(bSameSubmeshKey(a, other, SUBKEY_TEXTURE));
    glow->uMask = SUBMASK_GLOW;
    EXPECT_FALSE(bSameSubmeshKey(a, glow, SUBKEY_TEXTURE));  // others only their own name
    EXPECT_TRUE(bSameSubmeshKey(glow, glow, SUBKEY_TEXTURE));
    EXPECT_TRUE(bSameNameKey(set.add("PANEL01"), set.add("ARMOUR"), SUBKEY_BASE));
    EXPECT_TRUE(bSameNameKey(a, glow, SUBKEY_BASE));
    // The bases ENG and ENGA differ in length, 3 against 4, so the shared beginning is not enough.
    EXPECT_FALSE(bSameNameKey(a, set.add("ENGA_1"), SUBKEY_BASE));
}

TEST(SubmeshList, TextureNames) {
    TextureNameList list;
    EXPECT_FALSE(bHasTextureName(list.get(), "FRAMNUM.BMP"));
    vAddTextureName(list, "hull.bmp");
    // One unrelated entry is enough for this special name to be reported as present.
    EXPECT_TRUE(bHasTextureName(list.get(), "FRAMNUM.BMP"));
    EXPECT_TRUE(bHasTextureName(list.get(), "HULL.BMP"));
    EXPECT_FALSE(bHasTextureName(list.get(), "WING.BMP"));
    vAddTextureName(list, "wing.bmp");
    EXPECT_TRUE(bHasTextureName(list.get(), "WING.BMP"));
}

}  // namespace
