// Test fixture of the definition files: the sample models in a "pod.res"
// archive, a private temporary folder the loaders read from, and helpers that
// write the files with the project's writers and open ".rce" lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/effects/definitionfiles_write.h"
#include "game/effects/definitionset.h"
#include "game/effects/effectdefs.h"
#include "game/effects/weapondefs.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelstream.h"
#include "game/models/object.h"
#include "game/models/pod_test_support.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"
#include "tools/qel-pod/samples.h"

namespace deftest {

using namespace podtest;

inline std::string Record(const char* model, float scale = 1.0f) {
    DefinitionRecordText r;
    r.sModel = model;
    r.afScale[0] = r.afScale[1] = r.afScale[2] = scale;
    return sDefinitionRecord(r);
}

class DefinitionFixture : public PodFixture {
protected:
    std::string savedModels = g_Settings.models_directory;
    std::string savedTmp = g_Settings.tmp_directory;

    void SetUp() override {
        PodFixture::SetUp();
        States_vBuildCatalogue();
        vClearDataWarnings();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", dir.c_str());
        std::vector<BigFileSource> members;
        for (const podw::SampleModel& m : podw::SampleModels()) {
            podw::Model model;
            std::string error;
            ASSERT_TRUE(podw::bParseDescription(m.description, model, error));
            members.push_back({m.file, Pod(model.submeshes)});
        }
        // The full weapon load's mine.
        members.push_back({"mine1.pod", Pod({Quad("MINE")})});
        OpenArchive("pod.res", members);
    }
    void TearDown() override {
        FreeEffectObjects();
        FreeWeaponObjects();
        FreeObjList();
        vClearDataWarnings();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", savedModels.c_str());
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", savedTmp.c_str());
        StateCache_vReset();
        PodFixture::TearDown();
    }

    void WriteDefinitions(const char* file, const DefinitionFileText& text) {
        std::string why;
        ASSERT_TRUE(bWriteDefinitionFile(Path(file).c_str(), text, why)) << why;
    }
    void WriteText(const char* file, const std::string& text) {
        WriteFile(file, Bytes(text.begin(), text.end()));
    }
    // A ".rce" list in the text form, opened from memory as the world opens it.
    static std::unique_ptr<cssStream> List(const std::string& text) {
        auto s = std::make_unique<cssStream>();
        EXPECT_TRUE(s->bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS));
        return s;
    }
    // The list of `sections` sections, the named one given, every other empty.
    static std::string ListText(int sections, int given, int length, const std::vector<int>& numbers) {
        std::string t = "\"---objects---\"\n";
        for (int i = 0; i < sections; ++i) {
            if (i != given) {
                t += "\"s\" 0 0\n";
                continue;
            }
            t += "\"s\" " + std::to_string(numbers.size()) + " " + std::to_string(length) + "\n";
            for (int n : numbers) t += std::to_string(n) + "\n";
        }
        return t;
    }
    // The entries of a table up to its null.
    static std::vector<cssObject*> Entries(cssObject* const* table) {
        std::vector<cssObject*> out;
        for (int i = 0; table[i]; ++i) out.push_back(table[i]);
        return out;
    }
    static std::vector<std::string> Names(cssObject* const* table) {
        std::vector<std::string> out;
        for (cssObject* m : Entries(table)) out.emplace_back(m->acName);
        return out;
    }
};

}  // namespace deftest
