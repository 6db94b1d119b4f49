#include "game/foundation/foundation_standin.h"
