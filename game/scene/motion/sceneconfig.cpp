#include "game/scene/motion/sceneconfig.h"

namespace {
// Open FreeAnglesScope: the angle limits are off until it closes.
bool s_bFreeAngles = false;
}  // namespace

bool SceneConfig_bLimitAngles() { return g_SceneConfig.body_limit_angles != 0 && !s_bFreeAngles; }

FreeAnglesScope::FreeAnglesScope(bool bFree) : m_bWasFree(s_bFreeAngles) {
    if (bFree) s_bFreeAngles = true;
}

FreeAnglesScope::~FreeAnglesScope() { s_bFreeAngles = m_bWasFree; }
