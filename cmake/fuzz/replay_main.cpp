// Replays a fuzz target's seed corpus (and files named on the command line)
// without libFuzzer: every seed, every truncation of it at a few lengths and a
// fixed series of single-bit flips. A crash or sanitizer report fails the run.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds);

namespace {
void runOne(const std::vector<uint8_t>& input) {
    // Copy so the target sees a buffer of exactly `size` bytes (sanitizers
    // catch reads past the end).
    std::vector<uint8_t> copy(input);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    qelFuzzSeeds(seeds);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    seeds.emplace_back();
    size_t runs = 0;
    uint32_t rng = 12345;
    for (const auto& seed : seeds) {
        runOne(seed);
        ++runs;
        for (size_t cut : {size_t(1), size_t(4), size_t(16), seed.size() / 2, seed.size() - 1}) {
            if (cut < seed.size()) {
                runOne(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<long>(cut)));
                ++runs;
            }
        }
        for (int flip = 0; flip < 64 && !seed.empty(); ++flip) {
            rng = rng * 1103515245u + 12345u;
            std::vector<uint8_t> mutated(seed);
            size_t pos = (rng >> 8) % mutated.size();
            mutated[pos] ^= static_cast<uint8_t>(1u << ((rng >> 4) & 7));
            if (flip % 8 == 7) mutated[pos] = 0xFF;
            runOne(mutated);
            ++runs;
        }
    }
    std::printf("replayed %zu inputs from %zu seeds\n", runs, seeds.size());
    return 0;
}
