// The world's framing of the scripts' saved parts: the trigger block of its
// saved games and scenarios, and the scenario's text member.
#include "game/world/world.h"

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/scripttext.h"
#include "game/scripting/triggerblock.h"

WorldScenarioTexts g_WorldScenarioTexts;

void World_vSaveTriggerBlock(cssStream& s) { vSaveTriggerBlock(s); }

bool World_bLoadTriggerBlock(cssStream& s) {
    if (bLoadTriggerBlock(s)) return true;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The trigger block is refused: %s", s.pcFailure());
    return false;
}

std::string World_sScenarioTextMember() {
    std::string out;
    vWriteScenarioTextMember(g_WorldScenarioTexts.description, g_WorldScenarioTexts.objectives, out);
    return out;
}

bool World_bLoadScenarioTextMember(const std::string& member) {
    std::string why;
    if (bReadScenarioTextMember(member.data(), member.size(), g_WorldScenarioTexts.description,
                                g_WorldScenarioTexts.objectives, &why))
        return true;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The scenario's texts are refused: %s", why.c_str());
    return false;
}
