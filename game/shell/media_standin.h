// STAND-IN for the network layer's voice send, which the voice chat needs and
// multiplayer has not built yet. media_standin.cpp defines it (doing nothing)
// and is deleted when the network layer provides the function.
#pragma once

#include <cstdint>

// Builds and sends message 6 (Voice_BuildMessage gives its layout).
void Net_vSendVoice(int32_t target, const void* data, int32_t length);
