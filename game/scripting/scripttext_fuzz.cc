// Fuzz target for the reader of a scenario's text member, which comes with
// scenarios from other machines.
#include <cstdint>
#include <string>
#include <vector>

#include "game/scripting/scripttext.h"
#include "game/scripting/triggerclasses.h"

namespace {

// Three actions with texts, as a scenario's registry holds them.
void vMakeActions() {
    vFreeAllTriggers();
    for (int type : {ACTION_DISPLAY_TEXT, ACTION_SET_LOG_ENTRY, ACTION_SET_TUTORIAL_TEXT}) {
        cssTriggerAction* a = pNewAction(type);
        ActionRegistry.vAdd(a);
        ActionRegistry.vSetId(a, ActionRegistry.iFreshId());
    }
}

std::string sTexts() {
    std::string out;
    for (cssTriggerAction* a : ActionRegistry.vObjects()) {
        if (auto* d = dynamic_cast<cssDisplayTextAction*>(a)) out += d->acText.text + '\1';
        if (auto* t = dynamic_cast<cssTutorialTextAction*>(a)) out += t->acText.text + '\1';
        if (auto* l = dynamic_cast<cssSetLogEntryAction*>(a)) out += l->acName.text + '\1' + l->acDetails.text + '\1';
    }
    return out;
}

}  // namespace

// A member that is taken writes again to a member that reads back to the
// same texts; a refused one changes no text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vMakeActions();
    const std::string before = sTexts();
    std::string description, objectives;
    if (!bReadScenarioTextMember(reinterpret_cast<const char*>(data), size, description, objectives)) {
        if (sTexts() != before || !description.empty() || !objectives.empty()) __builtin_trap();
        vFreeAllTriggers();
        return 0;
    }
    if (description.size() > size_t(kScenarioMapTextMost) || objectives.size() > size_t(kScenarioMapTextMost))
        __builtin_trap();
    const std::string texts = sTexts();
    std::string again;
    vWriteScenarioTextMember(description, objectives, again);
    std::string d2, o2;
    if (!bReadScenarioTextMember(again.data(), again.size(), d2, o2)) __builtin_trap();
    if (d2 != description || o2 != objectives) __builtin_trap();
    // Double quotes become apostrophes on writing; everything else stays.
    std::string expected = texts;
    for (char& c : expected)
        if (c == '"') c = '\'';
    if (sTexts() != expected) __builtin_trap();
    vFreeAllTriggers();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto add = [&seeds](const std::string& text) { seeds.emplace_back(text.begin(), text.end()); };
    const std::string head =
        "VersionID: 1\n\n\nMAP DESCRIPTION: \"A map\"\nMAP "
        "OBJECTIVES: \"Win\"\n\n";
    add(head +
        "DISPLAY TEXT ACTION ID: 1\n\n\"Hello\nthere\"\n\n\nSET LOG ENTRY "
        "ACTION ID: 2\n\nNAME:\n\"Tag\"\n"
        "DESCRIPTION:\n\"Details\"\n\n\nTUTORIAL TEXT ACTION ID: "
        "3\n\n\"Press next\"\n\n\n");
    add(head +
        "DISPLAY TEXT ACTION ID: 1\n\n\"a\"\n\n\nOBJECTIVE ACTION ID: "
        "7\n\nUMMARY:\n\"s\"\nDESCRIPTION:\n\"d\"\n\n\n");
    add(head + "TUTORIAL TEXT ACTION ID: 1\n\n\"kind differs\"\n\n\n");
    add(head + "DISPLAY TEXT ACTION ID: 99999999999\n\n\"id too long\"\n\n\n");
    add(head + "DISPLAY TEXT ACTION ID: 1\n\n\"no closing quote\n\n\n");
    add("VersionID: 2\n\n\nMAP DESCRIPTION: \"\"\nMAP OBJECTIVES: \"\"\n\n");
    add("VersionID: 1\n\n\nMAP DESCRIPTION: \"unterminated");
}
