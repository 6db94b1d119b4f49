// The pools of commands, orders and missions and the shared idle objects of
// every queue: SceneInit makes them, SceneEnd destroys them.
#pragma once

#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/transformai_pools.h"
