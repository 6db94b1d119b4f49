// STAND-IN for the parts of the in-game interface not built yet: the player
// colours, the loading screen, the animated overlay text, the interface
// textures, and the camera reset and state clear a movie script asks for.
#include "game/interface/interface.h"

#include "game/foundation/qelerror.h"

void vLoadNetColors() {}

void vBeginLoadingScreen(int, int) { StuffOut("Loading screen"); }
void vAddLoadingMessage(const char* text, int) { StuffOut("Loading: %s", text ? text : ""); }
void vUpdateLoadingScreen(int) {}
void vInitFunkyText() {}
void vFreeFunkyText() {}
void vDrawFunkyText() {}
void vLoadUITextures() {}
void vAnimateHighlightRings() {}

void CUIMap::vUpdateWorld() {}
void CUIManager::vUpdateNavPoints() {}
void CUIManager::vUpdateBodyMarkers() {}
void CUIManager::vDraw3D() {}
void CUIManager::vRenderSecondaryScene() {}
void CUIManager::vDrawDebugLine(int) {}
bool CUIManager::bSoftPause() const {
    return m_bEscapeMenuOpen || m_bLoadScreenOpen || m_bSettingsOpen || (m_bTutorialMsgOpen && m_bTutorialPause);
}

void CUIManager::vResetCamera(int mode) {
    ++m_iScriptCameraResets;
    if (mode >= 0) m_iScriptCameraMode = mode;
}
void CUIManager::vClearState() { ++m_iScriptStateClears; }
