// Fuzz target: the companion-file readers. The first byte chooses the reader:
// even bytes read the rest as a ".sfx" file (model lines, index keys,
// [Meshes Effects] and every effect kind's line), odd bytes as an ".adi" file
// (markers with bounded counts, written again and read back the same).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/IniFile.h"
#include "game/models/effects.h"
#include "game/models/object.h"
#include "game/models/sfx.h"

// The first byte is used up as the selector, so an empty input has to leave before data[0] and
// size - 1 are evaluated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    if (data[0] % 2 == 0) {
        CIniFile file;
        file.vParseText(text, length);
        for (const std::string& line : ReadModelLines(file)) {
            // ReadModelLines cuts a value to 31 characters and may then put the 8 characters of
            // "SUBNAME " in front, so 39 is the longest line it may return.
            if (line.size() > 39) __builtin_trap();  // 31 and "SUBNAME "
            const SfxModelLine l = ParseModelLine(line.c_str());
            if (l.bLoad && !bIsPlainCompanionName(l.file.c_str())) __builtin_trap();
        }
        (void)iReadIndexKey(file, "RefModelIndex", -1);
        // Values of every section go to the effect parsers, whatever their key, so the parsers
        // also meet text that was never meant as an effect line.
        for (const IniKey& key : file.aKeys)
            for (const std::string& value : key.values) {
                (void)uMeshesEffectsBits(value.c_str());
                for (int type = MESHALIAS_GLOW; type <= MESHALIAS_BILLBOARD; ++type) {
                    // A fresh effect for each value and type keeps one parsed line from
                    // influencing the next. The line is written back only after a successful
                    // parse.
                    std::unique_ptr<cssMeshAlias> a(cssMeshAlias::pCreate(type, nullptr, 0, 0));
                    char out[cssMeshAlias::kLineSize];
                    if (a->bParseLine(value.c_str())) (void)a->pGetCurrentLine(out);
                }
            }
        (void)sIniText(file);
    } else {
        cssNavigationData d;
        const D3DVECTOR scale{1, 1, 1};
        if (bParseADI(text, length, scale, d)) {
            // With a scale of 1 the division on writing and the multiplication on reading change
            // nothing. The second parse must succeed and give the same number of chains; marker
            // values are not compared.
            const std::string again = sWriteADI(d, scale);
            cssNavigationData e;
            if (!bParseADI(again.data(), again.size(), scale, e) || e.chains.size() != d.chains.size()) __builtin_trap();
        }
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* samples[] = {
        "\x00[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\nMODEL1=LOAD turret.pod NOSFX\nRefModelIndex=1\n"
        "[Meshes Effects]\nENGINE=SUBMASK_GLOW SUBMASK_LIGHT\n[FIGHTER0]\nENGINE0=D3DLIGHTSTATE_MATERIAL PINGPONG "
        "EMISSIVE MIN 0 0 0 MAX 1 1 1 INC 0.02 0.02 0.02 PRO 1 0.5 0\nENGINE1=QEL_LIGHT AUTO SPOT COLOR 1 1 1 RANGE 9 "
        "UMBRA 30 PENMBRA 60\nRADAR0=D3DTRANSFORMSTATE_WORLD AUTO ROT INC 0 5 0 MIN 0 0 0 MAX 0 359 0\n"
        "DOOR0=D3DTSS_QELTEXTURENAME AUTO FRAMES 8 ROWS 2 LOOP_FORWARD START 0 END 7 RATE 1\n"
        "FLARE0=D3DTS_BILLBOARD AUTO SIZENORMAL\n",
        "\x01 iAddedMarkers: 5\n NbrNavChains: 2\n  NbrNavs: 0\n   piNavMarkersType: 1\n     pprNavMarkers:  ( 1. , 2. "
        ", 3. ) \n  NbrNavs: 1\n   piNavMarkersType: 0\n     pprNavMarkers:  ( 0. , 0. , 0. ) \n     pprNavMarkers:  ( "
        "1. , 1. , 1. ) \n",
        "\x03 iAddedMarkers: -1\n NbrNavChains: 0\n",
    };
    // The first seed starts with a zero byte, where strlen would stop at once, so its length is
    // measured from the second byte and 1 is added back. That zero is even and selects the ".sfx"
    // reader.
    seeds.emplace_back(std::vector<uint8_t>(samples[0], samples[0] + 1 + std::strlen(samples[0] + 1)));
    // The other seeds start with 1 and 3, which are odd and select the ".adi" reader, and being
    // non-zero they allow a plain strlen.
    for (size_t i = 1; i < sizeof samples / sizeof *samples; ++i)
        seeds.emplace_back(samples[i], samples[i] + std::strlen(samples[i]));
}
