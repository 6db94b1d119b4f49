#include "game/scene/motion/sceneconfig.h"

SceneConfig g_SceneConfig;
