// The count of cut handles: how many objects were deleted while handles
// pointed at them (reference.cpp counts them as it cuts the handles off).
#pragma once

#include <cstdint>

// A holder of many handles that kept the number knows, while it has not
// moved, that each of its handles still reads its object.
extern uint64_t uHandleCuts;
