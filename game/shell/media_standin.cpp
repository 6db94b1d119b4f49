#include "game/shell/media_standin.h"

#include <cstdint>

namespace {
uint32_t g_localSeed = 1;
}

int iLocalRandom() {
    g_localSeed = g_localSeed * 214013u + 2531011u;
    return int((g_localSeed >> 16) & 0x7FFF);
}

int iGetLocalRandomInt(int a, int b) {
    if (b <= a) return a;
    return a + iLocalRandom() % (b - a + 1);
}

int32_t UpdateCounter = 0;

void Net_vSendVoice(int32_t, const void*, int32_t) {}
