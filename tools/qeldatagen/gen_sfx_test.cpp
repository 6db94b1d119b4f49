// The sample companion files read back with the game's reader: every effect
// line is taken by its kind and written back unchanged.
#include "tools/qeldatagen/gen_sfx.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/foundation/IniFile.h"
#include "game/models/effects.h"
#include "game/models/sfx.h"
#include "game/scene/motion/transformai.h"

// Two counts drive the checks: taken, how many kinds accept one value, and lines, the values seen
// over all files. Any kind that accepts a value must also give the same text back.
TEST(GenSfx, EveryEffectLineIsTakenByItsKindAndWrittenBackUnchanged) {
    const auto files = SampleSfxFiles();
    ASSERT_EQ(files.size(), 10u);
    int lines = 0;
    for (const SampleSfx& f : files) {
        SCOPED_TRACE(f.name);
        CIniFile ini;
        ini.vParseText(f.text.data(), f.text.size());
        EXPECT_EQ(ReadModelLines(ini), std::vector<std::string>{kSfxModelTemplate});
        // Effect lines sit in the section named after the model plus "0", so LFGT01 keeps them in
        // LFGT010. When it is absent the -1 stops the test before the cast to size_t.
        const int section = [&] {
            for (size_t i = 0; i < ini.ppKeyNames.size(); ++i)
                if (ini.ppKeyNames[i] == f.name + "0") return static_cast<int>(i);
            return -1;
        }();
        ASSERT_GE(section, 0);
        for (const std::string& value : ini.aKeys[static_cast<size_t>(section)].values) {
            int taken = 0;
            for (int type = MESHALIAS_GLOW; type <= MESHALIAS_BILLBOARD; ++type) {
                cssMesh mesh;
                // Declared after mesh and so destroyed before it; pOwnTransform is cleared on the
                // continue path and at the end of the body so that the mesh does not outlive what
                // it points to.
                cssTransformAI own;
                mesh.pOwnTransform = &own;
                std::unique_ptr<cssMeshAlias> a(cssMeshAlias::pCreate(type, &mesh, 0, 0));
                if (!a->bParseLine(value.c_str())) {
                    mesh.pOwnTransform = nullptr;
                    continue;
                }
                ++taken;
                if (type == MESHALIAS_TRANSFORM) static_cast<cssMeshAliasTransform&>(*a).uiTransformFlags = 2;
                char out[cssMeshAlias::kLineSize];
                a->uiRequest = 0;
                ASSERT_TRUE(a->pGetCurrentLine(out));
                std::string written = out;
                while (!written.empty() && written.back() == ' ') written.pop_back();  // ini values are trimmed
                EXPECT_EQ(written, value);
                a.reset();
                mesh.pOwnTransform = nullptr;
            }
            EXPECT_GE(taken, 1) << value;  // glow and translucency share their keyword
            ++lines;
        }
    }
    // In file order 4+2+5+2+2+1+1+2+1+1; adding or dropping a sample effect line changes this sum.
    EXPECT_EQ(lines, 21);
}
