// Fuzz target: the world definition file's reader. Whatever it accepts, the
// writer writes again and the reader takes that text back unchanged.
#include "game/world/worlddefinition.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WorldDefinition def;
    std::string error;
    if (!WorldDef_bParseText(reinterpret_cast<const char*>(data), size, "fuzz.ini", def, error)) {
        if (error.rfind("fuzz.ini", 0) != 0) std::abort();  // every refusal names the file
        return 0;
    }
    const std::string text = WorldDef_sWriteText(def);
    WorldDefinition again;
    if (!WorldDef_bParseText(text.data(), text.size(), "fuzz.ini", again, error)) std::abort();
    if (WorldDef_sWriteText(again) != text) std::abort();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "[Material]\nMaterialDefault=DIFFUSE_OBJ 1 0.5 0.25 AMBIENT_OBJ 0 0 0 SPECULAR_OBJ 1 1 1 EMISSIVE_OBJ 0 0 0\n"
        "[Fog]\nFog0=NAME_OBJ fog.pod SCALE_OBJ 1 1 1\n[Sun]\nSun0=NAME_OBJ GENERATED TEX_OBJ sun.bmp SCALE_OBJ 2 2 2\n"
        "[PlanetTexture]\nPlanetTexture0=earth.bmp\nCustomTexture3=\n"
        "[asteroid]\nASTEROID0=NAME_OBJ ast1.pod SCALE_OBJ 1 0.5 1e3\n"
        "[Starfield]\nStarfield0=TEX_OBJ stars.bmp OBJ_FACTOR 1 OBJ_FRAMES 4 OBJ_MINYAW -1.5\n"
        "[Mist]\nMist0=NAME_OBJ GENERATED TEX_OBJ ring1.bmp SCALE_OBJ 1 1 1\n",
        "; comment\r\n[Planet]\r\nPlanet0=NAME_OBJ plan1.pod SCALE_OBJ 1 1\r\nPlanet1=NAME_OBJ ..\\x.pod\r\n",
        "[Moon]\nMoon0 = NAME_OBJ moon.pod SCALE_OBJ nan 1 1\nmoon0=x\n[Starfield\nkey\n",
        // Read as the profile reader reads them: a line without '=', a key
        // given twice, numbers with a suffix, short or out of range.
        "[Fog]\nFog0 NAME_OBJ b.pod\nFog0=NAME_OBJ a.pod SCALE_OBJ 1.0f 2.5x\nfog0=NAME_OBJ c.pod\n",
        "[Starfield]\nStarfield0=TEX_OBJ s.bmp OBJ_FRAMES 1.5 OBJ_ROWS 99999999999 OBJ_FLARE -3x OBJ_SPEED\n"
        "[Material]\nMaterialShip3=DIFFUSE_OBJ 1 0.5\n[Dust]\nDust0=NAME_OBJ d.pod SCALE_OBJ inf 1e999 -0\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::string(t).size());
}
