// Fuzz target for the reader of "spy.txt", a data file of the temporary
// folder that a player may have edited, in either stream form.
#include "game/foundation/qelstream.h"
#include "game/players/spyreports.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string sWritten(const cssSpyReports& r, bool compact) {
    cssStream s;
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    r.vWrite(s);
    return std::string(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
}

bool bRead(cssSpyReports& r, bool compact, const std::string& data) {
    cssStream s;
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    return r.bRead(s) && !s.bFailed();
}

}  // namespace

// First byte: odd for the compact form; the rest is the file. What is read
// keeps its bounds and reads back the same from what it writes; what is
// refused leaves the reports as they were.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool compact = data[0] % 2 != 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    cssSpyReports r;
    r.iPeriod = 3;
    if (!bRead(r, compact, input)) {
        if (r.iPeriod != 3) __builtin_trap();
        return 0;
    }
    if (r.iPeriod < 0) __builtin_trap();
    for (const auto& list : r.aTexts) {
        if (list.size() > size_t(kSpyMaxTexts)) __builtin_trap();
        for (const std::string& text : list)
            if (text.size() >= size_t(kSpyTextSize)) __builtin_trap();
    }
    const std::string saved = sWritten(r, compact);
    cssSpyReports again;
    if (!bRead(again, compact, saved) || sWritten(again, compact) != saved) __builtin_trap();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    cssSpyReports r;
    r.iPeriod = 50;
    for (int k = 0; k < kSpyChances; ++k) r.afChance[k] = 0.1f * float(k + 1);
    for (int k = 0; k < kSpyTextLists; ++k) r.aTexts[k] = {"<PLAYER> of <RACE>: <NUMBER> lost", "a second line"};
    for (int compact = 0; compact < 2; ++compact) {
        const std::string body = sWritten(r, compact != 0);
        std::vector<uint8_t> seed{uint8_t(compact)};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    }
    const std::string hand = "25 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.95 1 \"Nothing found.\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    std::vector<uint8_t> seed{0};
    seed.insert(seed.end(), hand.begin(), hand.end());
    seeds.push_back(seed);
}
