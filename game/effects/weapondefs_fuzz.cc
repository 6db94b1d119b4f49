// Fuzz target: the readers of "weapons.ini" (its records, the beam's triples
// and tip texture) and of the weapons' part of a scenario's ".rce" list.
#include "game/effects/definitions_fuzz.h"
#include "game/effects/weapondefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = deffuzz::ScratchFile("weapons.ini");
    return deffuzz::Run(data, size, WeaponDefinitions(), file, WeaponRecordPlan);
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    DefinitionFileText f;
    f.aSections = {{"Blaster", {"NAME_OBJ GENERATED NAMEOF_OBJ BLAS01 TEX_OBJ FX_BURS3.BMP FRAME_OBJ 16 ROWS_OBJ 4"}},
                   {"Beam",
                    {"NAME_OBJ GENERATED NAMEOF_OBJ BEAM01 TEX_OBJ b.bmp FRAME_OBJ 8 4 2 ROWS_OBJ 2 1 4 TIP_TEX t.bmp",
                     "NAME_OBJ GENERATED FRAME_OBJ 1e30 -5 ROWS_OBJ x TIP_TEX"}},
                   {"Missile", {"NAME_OBJ msl.pod SCALE_OBJ 1 1 1 STATE_OBJ 5"}}};
    deffuzz::Seeds(seeds, f, WeaponDefinitions());
}
