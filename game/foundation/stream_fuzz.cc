// Fuzz target for the save stream's readers: outside data (files from disk,
// world transfers from the network) in either form must never make a read
// leave the buffer.
#include "game/foundation/qelstream.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct Vec {
    float x, y, z;
};
struct Mat {
    float _11, _12, _13, _14, _21, _22, _23, _24, _31, _32, _33, _34, _41, _42, _43, _44;
};
struct Quat {
    float w, x, y, z;
};
}  // namespace

// First byte: bit 0 chooses the compact form, the rest seeds the order of the
// reads; the remaining bytes are the stream's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t control = data[0];
    cssStream s;
    s.bOpenBuffer((control & 1) ? STREAM_COMPACT : 0, data + 1, size - 1, STREAM_SEPARATORS);
    uint32_t script = control * 2654435761u;
    for (int step = 0; step < 2000 && !s.bFailed(); ++step) {
        script = script * 1103515245u + 12345u;
        switch ((script >> 16) % 10) {
        case 0: { int32_t v; s >> v; break; }
        case 1: { float v; s >> v; break; }
        case 2: { char t[24]; s >> t; break; }
        case 3: { cssObjectRef r; s >> r; break; }
        case 4: { Vec v; s >> v; break; }
        case 5: { Mat m; s >> m; break; }
        case 6: { Quat q; s >> q; break; }
        case 7: { int16_t v; s >> v; break; }
        case 8: s.iFind(" Id: ", STREAM_FIND_MOVE); break;
        case 9: s.vSeek(static_cast<int>(script >> 24) - 128, STREAM_SEEK_CUR); break;
        }
        if (s.iGetPos() < 0 || s.iGetPos() > s.iGetLength()) __builtin_trap();
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (int compact = 0; compact < 2; ++compact) {
        cssStream s;
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        Vec v{1.5f, -2.0f, 0.05f};
        Mat m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
        s << 2 << " iOwner: " << 3 << " fMass: " << 2.5f << " prTarget: " << cssObjectRef{7, 42} << " rPos: " << v
          << " acName: \"" << "Red Fleet" << "\"" << " mWorld: " << m << " sFlags: " << int16_t(-4)
          << Quat{1, 0, 0, 0} << "\n";
        for (uint8_t control : {uint8_t(compact), uint8_t(compact + 2), uint8_t(compact + 36), uint8_t(compact + 200)}) {
            std::vector<uint8_t> seed;
            seed.push_back(control);
            seed.insert(seed.end(), s.pcGetData(), s.pcGetData() + s.iGetLength());
            seeds.push_back(seed);
        }
    }
    const char* texts[] = {" acName: \"unterminated", "----------", "\"\"\"\"", "1e99999 -2147483649 99999999999"};
    for (const char* t : texts) {
        std::vector<uint8_t> seed{0};
        seed.insert(seed.end(), t, t + std::strlen(t));
        seeds.push_back(seed);
    }
}
