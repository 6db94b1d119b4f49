// Fuzz target for the loader of a saved mine field: the lab's mine-field
// world (its field record with the places and each mine's own record, the
// field's references with its mines', the mines' queues) read from any
// bytes must give a world that runs on or a refusal that names what was
// wrong and where. The first byte's bit 0 chooses the compact form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "tools/qel-lab/lab/lab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool compact = (data[0] & 1) != 0;
    LabSession session;
    std::unique_ptr<LabScenario> sc = pFindLabScenario("minefield")->Make();
    std::string why;
    const std::string saved(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (Lab_bLoadScenario(*sc, saved, compact, why)) {
        for (int t = 0; t < 3; ++t) {
            sc->vTick();
            Lab_vEndTick();
        }
    } else if (why.find("byte ") == std::string::npos) {
        std::fprintf(stderr, "a refusal that names no place: \"%s\"\n", why.c_str());
        std::abort();
    }
    return 0;
}

// The seeds: the field saved before its mines are out, at rest, while a
// mine rams, right after a blast and after the field ended, in both forms.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (const uint8_t form : {uint8_t{0}, uint8_t{1}})
        for (int ticks : {0, 5, 100, 140, 230, 395}) {
            LabSession session;
            std::unique_ptr<LabScenario> sc = pFindLabScenario("minefield")->Make();
            for (int t = 0; t < ticks; ++t) {
                sc->vTick();
                Lab_vEndTick();
            }
            cssStream out(1 << 16);
            out.bOpen(form ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
            if (!sc->bSave(out)) continue;
            const std::string text = LabStreamData(out);
            std::vector<uint8_t> seed{form};
            seed.insert(seed.end(), text.begin(), text.end());
            seeds.push_back(std::move(seed));
        }
}
