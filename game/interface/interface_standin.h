// Stand-in for the in-game interface and screens until they are built: the
// interface manager exists while a scene runs but does nothing, and the
// loading screen only writes its lines to the trace.
#pragma once

class CUICamera;

class CUIManager {
public:
    CUIManager();
    ~CUIManager();
    void vUpdate();
    bool bInput();
    void vCreateScenes();
    void vDestroyScenes();
    void vLayout();
    void vSetFullMap(bool bFull);

    CUICamera* m_pCamera = nullptr;
    unsigned char m_bFullMap = 0;
    float m_fSavedCameraDistance = 0.0f;
    unsigned char m_bChatLineOpen = 0;
    unsigned char m_bNameBodyOpen = 0;
    unsigned char m_bLoadScreenOpen = 0;
    float m_fBlinkPhase = 0.0f;
};
extern CUIManager* g_pUIManager;

// Typed characters for the open text screens; false: not taken.
bool UI_bOnChar(unsigned int ch);

void vLoadNetColors();

void vBeginLoadingScreen(int a, int b);
void vAddLoadingMessage(const char* text, int redraw);
void vUpdateLoadingScreen(int redraw);
void vInitFunkyText();
void vFreeFunkyText();
void vLoadUITextures();
