// Sample music and voice-over: a few synthesized tracks with cue points
// listed in "MUSIC\music.txt", and spoken lines (espeak-ng when installed,
// radio tones otherwise) listed in "sounds\voiceover.txt", all as PCM WAVE.
#pragma once

#include <string>

// `dataRoot` is the "qeldata" folder. False when a file cannot be written.
bool GenMusic(const std::string& dataRoot);
