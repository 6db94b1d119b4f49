// The interface's answers to the scripts' interface, message and tutorial
// actions and interface conditions, and to the chat line's test commands: the viewing player's interface manager,
// while one exists (between scenes the defaults answer "closed").
#include "game/interface/interface.h"
#include "game/players/chatcommands.h"
#include "game/scripting/interfaceservices.h"

namespace {

class InterfaceScriptCalls : public ScriptInterfaceServices {
public:
    void vShowFunkyText(const char* text, int, int, int, int, int, int, int) override {
        if (g_pUIManager) InterfaceScreensStandinLog.calls.push_back(std::string("funky: ") + (text ? text : ""));
    }
    void vShowTutorialText(const char* text, int placement, int width, int picture, int flags,
                           int autoClose) override {
        if (g_pUIManager) g_pUIManager->vShowTutorialText(text, placement, width, picture, flags, autoClose);
    }
    void vSetTutorialNext(int flag) override {
        if (g_pUIManager) g_pUIManager->vSetTutorialNext(flag);
    }
    void vSetItemEnabled(int item, bool on) override {
        if (g_pUIManager) g_pUIManager->vSetItemEnabled(item, on);
    }
    void vSetItemFlashing(int item, bool on) override {
        if (g_pUIManager) g_pUIManager->vSetItemFlashing(item, on);
    }
    void vSetFullMap(bool on) override {
        if (g_pUIManager) g_pUIManager->vSetFullMap(on);
    }
    bool bFullMap() override { return g_pUIManager && g_pUIManager->m_bFullMap; }
    int iMiniMapState() override { return g_pUIManager ? g_pUIManager->m_iMiniMapState : 0; }
    bool bScreenOpen(int screen) override { return g_pUIManager && g_pUIManager->bScreenOpen(screen); }
    void vOpenScreen(int screen) override {
        if (g_pUIManager) g_pUIManager->vOpenScreen(screen);
    }
    void vCloseScreen(int screen) override {
        if (g_pUIManager) g_pUIManager->vCloseScreen(screen);
    }
};

// The chat line's test commands wait for the Research item of the head-up
// display.
class InterfaceChatCalls : public ChatCommandServices {
public:
    bool bResearchItemEnabled() override {
        return !g_pUIManager || g_pUIManager->bIsItemEnabled(kInterfaceItemResearch);
    }
};

}  // namespace

ScriptInterfaceServices& UI_rScriptCalls() {
    static InterfaceScriptCalls calls;
    return calls;
}

ChatCommandServices& UI_rChatCalls() {
    static InterfaceChatCalls chat;
    return chat;
}

void UI_vInstallScriptCalls() {
    qel::Installed<ScriptInterfaceServices>::install(&UI_rScriptCalls());
    qel::Installed<ChatCommandServices>::install(&UI_rChatCalls());
}
