/*
 * Defines the global SceneConfig object, built with its default constructor.
 */
#include "game/scene/sceneconfig.h"

SceneConfig g_SceneConfig;
