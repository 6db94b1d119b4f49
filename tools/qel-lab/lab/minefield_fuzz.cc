// Fuzz target for the loader of a saved mine field: the lab's mine-field
// world (its field record with the places and each mine's own record, the
// field's references with its mines', the mines' queues) read from any
// bytes must give a world that runs on or a refusal that names what was
// wrong and where. The first byte's bit 0 chooses the compact form.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/labgamedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Thousands of worlds of a few scenarios: their shared objects load once each.
    LabGameObjects::vKeepLoaded();
    if (size == 0) return 0;
    const bool compact = (data[0] & 1) != 0;
    Lab_vFuzzLoadScenario(*pFindLabScenario("minefield"), std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                          compact);
    return 0;
}

// The seeds: the field saved before its mines are out, at rest, while a
// mine rams, right after a blast and after the field ended, in both forms.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    LabGameObjects::vKeepLoaded();
    for (const uint8_t form : {uint8_t{0}, uint8_t{1}})
        for (int ticks : {0, 5, 100, 140, 230, 395}) {
            std::vector<uint8_t> seed = Lab_FuzzSeed(*pFindLabScenario("minefield"), ticks, form != 0, form);
            if (!seed.empty()) seeds.push_back(std::move(seed));
        }
}
