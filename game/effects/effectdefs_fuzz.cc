// Fuzz target: the readers of "effects.ini" (its records) and of the effects'
// part of a scenario's ".rce" list.
#include "game/effects/definitions_fuzz.h"
#include "game/effects/effectdefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = deffuzz::ScratchFile("effects.ini");
    return deffuzz::Run(data, size, EffectDefinitions(), file, EffectRecordPlan);
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    DefinitionFileText f;
    f.aSections = {{"Shield", {"NAME_OBJ shld01.pod SCALE_OBJ 1 1 1"}},
                   {"Explosion",
                    {"NAME_OBJ GENERATED NAMEOF_OBJ EXPL09 TEX_OBJ fire.bmp SCALE_OBJ 2 2 2 FRAME_OBJ 16 ROWS_OBJ 4 "
                     "BILLBOARD_OBJ 1 STATE_OBJ 9",
                     "NAME_OBJ ..\\x.pod"}},
                   {"Scanner", {"SCALE_OBJ 1 1 1 STATE_OBJ 3", "NAME_OBJ GENERATED NAMEOF_OBJ"}}};
    deffuzz::Seeds(seeds, f, EffectDefinitions());
}
