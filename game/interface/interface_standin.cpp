#include "game/interface/interface_standin.h"

#include "game/foundation/qelerror.h"

CUIManager* g_pUIManager = nullptr;

CUIManager::CUIManager() = default;
CUIManager::~CUIManager() = default;
void CUIManager::vUpdate() {}
bool CUIManager::bInput() { return false; }
void CUIManager::vCreateScenes() {}
void CUIManager::vDestroyScenes() {}
void CUIManager::vLayout() {}
void CUIManager::vSetFullMap(bool) {}

bool UI_bOnChar(unsigned int) { return false; }

void vLoadNetColors() {}

void vBeginLoadingScreen(int, int) { StuffOut("Loading screen"); }
void vAddLoadingMessage(const char* text, int) { StuffOut("Loading: %s", text ? text : ""); }
void vUpdateLoadingScreen(int) {}
void vInitFunkyText() {}
void vFreeFunkyText() {}
void vLoadUITextures() {}
