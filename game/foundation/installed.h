// How a lower layer calls a higher one at run time: qel::Installed, one
// pattern from the platform layer up (see platform/base/installed.h).
#pragma once

#include "platform/base/installed.h"
