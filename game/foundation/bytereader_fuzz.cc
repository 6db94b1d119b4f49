// Fuzz target for the byte reader over received messages: counts and texts
// taken from the data must never make a read leave the block.
#include "game/foundation/bytebuffer.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cssByteReader r(data, static_cast<int>(size));
    // A message shaped like the game's: a type byte, then records of a kind
    // byte, a count and that many values or texts.
    uint8_t type = r.tRead<uint8_t>();
    (void)type;
    for (int record = 0; record < 256 && !r.bFailed() && r.iRemaining() > 0; ++record) {
        uint8_t kind = r.tRead<uint8_t>();
        int32_t count = r.tRead<int32_t>();
        if (count < 0 || count > r.iRemaining()) break;  // how a handler checks counts
        for (int32_t i = 0; i < count && !r.bFailed(); ++i) {
            switch (kind % 4) {
            case 0: r.tRead<int32_t>(); break;
            case 1: r.tRead<float>(); break;
            case 2: { char text[32]; r.vReadString(text); break; }
            case 3: { unsigned char raw[7]; r.pRead(raw, sizeof(raw)); break; }
            }
        }
        if (kind == 0xFF) r.vSetPos(r.tRead<int32_t>());
        if (r.iPos < 0 || r.iPos > r.iSize) __builtin_trap();
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    cssByteBuffer b(1, 128);
    b.iWriteValue<uint8_t>(6);
    b.iWriteValue<uint8_t>(0);
    b.iWriteValue<int32_t>(2);
    b.iWriteValue<int32_t>(-1);
    b.iWriteValue<int32_t>(77);
    b.iWriteValue<uint8_t>(2);
    b.iWriteValue<int32_t>(2);
    b.iWriteString("Player One");
    b.iWriteString("hello");
    b.iWriteValue<uint8_t>(1);
    b.iWriteValue<int32_t>(1);
    b.iWriteValue<float>(0.5f);
    b.iWriteValue<uint8_t>(0xFF);
    b.iWriteValue<int32_t>(0);
    b.iWriteValue<int32_t>(1);
    seeds.emplace_back(b.pData, b.pData + b.iSize);
    // An over-long text and a count larger than the data.
    std::vector<uint8_t> longText{1, 2, 1, 0, 0, 0};
    longText.insert(longText.end(), 100, 'x');
    longText.push_back(0);
    seeds.push_back(longText);
    seeds.push_back({1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
}
