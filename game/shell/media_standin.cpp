/*
 * Drops voice data: the call returns without touching the buffer.
 */
#include "game/shell/media_standin.h"

void Net_vSendVoice(int32_t, const void*, int32_t) {}
