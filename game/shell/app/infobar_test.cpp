/*
 * Checks the information bar's text, colours and positions by composing it into a vector, with no
 * surface involved. Bodies and a scene are built on the stack and passed in through InfoBarInputs
 * or a node list. The expected strings fix the exact number format, including the trailing space
 * after a vector.
 */
#include <gtest/gtest.h>

#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/scene/presets.h"
#include "game/scene/viewport.h"
#include "game/shell/app/infobar.h"

namespace {

std::vector<std::string> texts(const std::vector<OverlayText>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(InfoBarTest, NoCurrentBodyNoBarAndTheBodyAndSceneSectionsOtherwise) {
    std::vector<OverlayText> out;
    InfoBarInputs in;
    Info_vComposeBar(in, out);
    EXPECT_TRUE(out.empty());
    States_vBuildCatalogue();
    cssBody body(TRANSFORMTYPE_BODY, StatesDefault);
    body.name = "Hawk";
    body.BodyId = 7;
    cssScene scene;
    in.pBody = &body;
    in.pScene = &scene;
    // The first call added nothing, so the same vector still starts at row 0 here.
    Info_vComposeBar(in, out);
    auto lines = texts(out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Observing Hawk");
    EXPECT_EQ(lines[1], "Observing 7");
    EXPECT_EQ(out[1].y, 13);
    EXPECT_EQ(out[0].rgb, kInfoYellow);
    EXPECT_EQ(lines.back(), "OBJ_VISIBLE");
    // Compares only the beginning of the line, which leaves the converted field of view out of the
    // check.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Scene(n, f, fov) = 5.000000 64500.000000 ", 0), 0u);
}

TEST(InfoBarTest, VectorsAndListCounts) {
    EXPECT_EQ(Info_vFormatVector("Pos = ", D3DVECTOR(1, 2.5f, -3)), "Pos = 1.000000 2.500000 -3.000000 ");
    States_vBuildCatalogue();
    cssBody a(TRANSFORMTYPE_BODY, nullptr), b(TRANSFORMTYPE_BODY, nullptr);
    b.bDestroyed = true;
    cssNode* list = nullptr;
    pAddNodeData(&a, list);
    pAddNodeData(&b, list);
    std::vector<OverlayText> out;
    // Starting at row 3 gives y = 3 * 13 = 39 and leaves the counter at 4.
    int line = 3;
    Info_vDrawListCount(out, list, 1, "Ship", &line, kInfoYellow);
    EXPECT_EQ(out[0].text, "Ship Nbr = 2, Destroyed = 1");
    EXPECT_EQ(out[0].y, 39);
    EXPECT_EQ(line, 4);
    iDeleteNodeList(list);
}

}  // namespace
