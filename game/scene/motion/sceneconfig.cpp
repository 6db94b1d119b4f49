#include "game/scene/motion/sceneconfig.h"

namespace {
// Open FreeAnglesScope: the angle limits are off until it closes.
bool s_bFreeAngles = false;
// Open UpSwitchScope: its value of the "Up" switch; -1 none open.
int s_iUpSwitch = -1;
}  // namespace

bool SceneConfig_bLimitAngles() { return g_SceneConfig.body_limit_angles != 0 && !s_bFreeAngles; }

FreeAnglesScope::FreeAnglesScope(bool bFree) : m_bWasFree(s_bFreeAngles) {
    if (bFree) s_bFreeAngles = true;
}

FreeAnglesScope::~FreeAnglesScope() { s_bFreeAngles = m_bWasFree; }

int SceneConfig_iUpSwitch(int fallback) { return s_iUpSwitch >= 0 ? s_iUpSwitch : fallback; }

UpSwitchScope::UpSwitchScope(int up) : m_iWas(s_iUpSwitch) { s_iUpSwitch = up ? 1 : 0; }

UpSwitchScope::~UpSwitchScope() { s_iUpSwitch = m_iWas; }
