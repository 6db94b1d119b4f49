// Voice chat: a recording of L seconds from the microphone is encoded and
// sent to every player as network message 6; received messages are decoded
// and played. The capture is polled on the main thread (Voice_vPump), and a
// full recording is handed to the main thread before it is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fields of the settings record without keys in the settings file: the
// voice-chat flag, the recording length L in seconds and the playback volume.
extern int32_t g_iVoiceChat;
extern int32_t g_iVoiceLength;
extern int32_t g_iVoiceVolume;

constexpr int VOICE_BYTES_PER_SECOND = 16000;  // 8000 Hz, 16-bit mono
constexpr int VOICE_MAX_SECONDS = 127;         // longest recording (the length the network start-up sets)

// --- network message 6 -------------------------------------------------------------------------

constexpr uint8_t NETMSG_VOICE = 6;
constexpr size_t VOICE_MESSAGE_HEADER = 13;
// Largest payload a voice message may carry: the worst-case block of the
// longest recording.
size_t Voice_uMaxPayload();

struct VoiceMessage {
    int32_t iTarget = 0;
    int32_t iSender = 0;
    const uint8_t* pData = nullptr;  // points into the received block
    int32_t iLength = 0;
};

// The message as the network layer sends it: type, target, sender, length,
// then the bytes.
std::vector<uint8_t> Voice_BuildMessage(int32_t target, int32_t sender, const void* data, int32_t length);
// A received block: false unless it is a voice message whose length field
// is at least 0, fits the block and the payload limit.
bool Voice_bParseMessage(const void* block, size_t size, VoiceMessage& out);

// --- voice chat ---------------------------------------------------------------------------------

bool Voice_bStartup();
bool Voice_bOpenInput();
bool Voice_bOpenEncoder();
bool Voice_bOpenDecoder();
void Voice_vShutdown();
bool Voice_bIsStarted();

void Voice_vStartCapture();
// The capture callback: appends bytes of 16-bit samples to the recording;
// a full recording is encoded and queued for the main thread. Safe to call
// from any thread.
void Voice_vOnCapture(const void* samples, int32_t bytes, intptr_t user);
// Main thread, once a frame: reads the microphone in callback-sized pieces
// and sends every finished recording to all players.
void Voice_vPump();

int32_t Voice_iReadCaptured(intptr_t user, void* destination, int32_t bytes, int32_t position);
int32_t Voice_iReadPacket(intptr_t user, void* destination, int32_t bytes, int32_t position);
// Decodes and plays one received message (the whole block as received).
// Returns the decoded bytes; 0 for a message that is refused.
int32_t Voice_iProcessPacket(const void* message, size_t size);

// Finished recordings go to the network layer (NetworkLink::vSendVoice).

// Inspection for tests.
size_t Voice_uCaptureFill();
size_t Voice_uCallbackBytes();
const std::vector<int16_t>& Voice_rPlayback();  // the decoded samples last played
