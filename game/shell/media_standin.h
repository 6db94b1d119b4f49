// STAND-INS for what the music, speech, movie and voice code needs from
// subsystems whose owners have not landed yet: the local random stream
// (foundation), the world's update counter (world), the voice send of the
// network layer and the key command query (key bindings). Each is a plain
// declaration with the name its owner uses; media_standin.cpp defines them
// and is deleted when the owners' modules are merged.
#pragma once

#include <cstdint>

// The local random stream: a draw of 15 bits, and an integer in a .. b.
int iLocalRandom();
int iGetLocalRandomInt(int a, int b);

// The world's update tick counter.
extern int32_t UpdateCounter;

// The network layer's voice send: builds and sends message 6.
void Net_vSendVoice(int32_t target, const void* data, int32_t length);
