// Fuzz target of the media inputs that come from outside: a received voice
// message (parsed, then its payload decoded), and the "music.txt" and
// "voiceover.txt" lists. The first input byte chooses which.
#include "game/shell/audio/music.h"
#include "game/shell/audio/voice.h"
#include "platform/voice/voice.h"

#include <cstdint>
#include <string>
#include <vector>

// The first byte is taken modulo 3, so any value leads to one of the three parsers: 7, for
// example, picks the music list. The rest of the input is the body, which may be empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* body = data + 1;
    size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: {
        VoiceMessage m;
        if (Voice_bParseMessage(body, n, m)) {
            // Made once and kept for later inputs, so only the first accepted message pays for the
            // decoder.
            static auto decoder = qel::voice::Decoder::create();
            std::vector<int16_t> out(16000);
            decoder->decode(m.pData, size_t(m.iLength), out.data(), out.size());
        }
        break;
    }
    case 1: {
        // The copy adds the terminating zero that the list parser stops at. A zero byte inside the
        // input ends the text early.
        std::string text(reinterpret_cast<const char*>(body), n);
        Music_vParseList(text.c_str());
        // Picking a track for each race and mood exercises the sort order and the group fields
        // that the parse has just built.
        for (int race = 0; race < MUSIC_RACES; ++race)
            for (int mood = 0; mood < MUSIC_MOODS; ++mood) Music_pPickTrack(race, mood);
        break;
    }
    default: {
        std::string text(reinterpret_cast<const char*>(body), n);
        Speech_vParseList(text.c_str());
        break;
    }
    }
    return 0;
}

// Gives one well-formed input for each of the three kinds, each led by the byte that selects its
// case.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto text = [&](uint8_t kind, const std::string& s) {
        std::vector<uint8_t> v{kind};
        v.insert(v.end(), s.begin(), s.end());
        seeds.push_back(v);
    };
    auto enc = qel::voice::Encoder::create();
    std::vector<int16_t> pcm(1600);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 37) % 2000 - 1000);
    std::vector<uint8_t> block = enc->encode(pcm.data(), pcm.size());
    std::vector<uint8_t> msg = Voice_BuildMessage(-1, 2, block.data(), int32_t(block.size()));
    // Byte 0 in front of the message selects the voice case.
    msg.insert(msg.begin(), 0);
    seeds.push_back(msg);
    text(1, "FrontEnd 0 fe.wav\n0 2000 4000\nBattle 1 b.wav\n1000\nambient 0 a.wav\n");
    text(2, "enemy_sighted 0 e.wav\nunit_lost 1 u.wav\nmine_established 4 m.wav\n");
}
