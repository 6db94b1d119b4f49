/*
 * Runs two independent random streams on one generator and builds names from the game stream. Game
 * functions draw through gameDraw, which advances GameRandomState and counts the draw; local ones
 * step LocalRandomState directly and leave the count alone. Results depend on the number and order
 * of draws as well as the seed, so adding, dropping or swapping a draw changes everything that
 * follows it on that stream. Tracing takes no draws and so cannot disturb the sequence.
 */
#include "game/foundation/random.h"

#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// The random module's own state (the two streams themselves are the
// program-wide GameRandomState and LocalRandomState): the draws of this
// frame, the trace file, and the last generated name.
struct RandomState {
    int drawCount = 0;
    bool traceStarted = false;
    std::string tracePath;
    char nameBuffer[64] = {};
};
RandomState s_Random;

RandomSwitches& switches() { return qel::Installed<RandomSwitches>::get(); }

void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* fmt, ...) {
    if (!switches().bTraceOn()) return;
    // The first traced line fixes the path and deletes the previous run's file; later lines keep
    // that path even if the current folder changes.
    if (!s_Random.traceStarted) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::current_path(ec);
        s_Random.tracePath = (folder / "rand.txt").string();
        std::filesystem::remove(s_Random.tracePath, ec);
        s_Random.traceStarted = true;
    }
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    // Opening and closing around each line leaves the trace complete up to the last draw if the
    // program stops abruptly. A file that cannot be opened just loses the line.
    if (FILE* f = qel::fs::openLog(s_Random.tracePath, false)) {
        std::fprintf(f, "RAND: %s\n", line);
        std::fclose(f);
    }
}

int gameDraw() {
    ++s_Random.drawCount;
    return iRandomStep(GameRandomState);
}

// a + (r * (b - a + 1) - 1) / 32767, truncating toward zero; 64-bit so that
// ranges wider than 65538 do not overflow.
int scaleInt(int a, int b, int r) {
    // The - 1 makes the top draw give b instead of b + 1. For 0..9, draw 29490 gives 294899 /
    // 32767 = 8 and 29491 gives 9; draw 0 gives -1 / 32767 = 0, hence a.
    int64_t span = static_cast<int64_t>(b) - static_cast<int64_t>(a) + 1;
    int64_t v = static_cast<int64_t>(a) + (static_cast<int64_t>(r) * span - 1) / 32767;
    return static_cast<int>(v);
}

float scaleFloat(float a, float b, int r) { return a + (b - a) * static_cast<float>(r) / 32767.0f; }

}  // namespace

int64_t RandomClock::iSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

int32_t GameRandomState = 0;
int32_t LocalRandomState = 0;

int iRandomStep(int32_t& state) {
    // Unsigned arithmetic wraps mod 2^32, where signed overflow would be undefined. From state 0
    // the new state is 2531011, and its upper bits give draw 38.
    uint32_t s = static_cast<uint32_t>(state) * 214013u + 2531011u;
    state = static_cast<int32_t>(s);
    return static_cast<int>((s >> 16) & 0x7fff);
}

// --- Game stream -------------------------------------------------------------------

int iRandom(const char* caller, int line) {
    int r = gameDraw();
    if (caller) trace("random: %s %d : %d", caller, line, r);
    return r;
}

int iGetRandomInt(int a, int b, const char* caller, int line) {
    if (caller) trace("iGetRandomInt: %s %d", caller, line);
    return scaleInt(a, b, gameDraw());
}

float fGetRandomFloat(float a, float b, const char* caller, int line) {
    if (caller) trace("fGetRandomFloat: %s %d", caller, line);
    return scaleFloat(a, b, gameDraw());
}

void vGetRandomVector(float out[3], const float low[3], const float high[3], const char* caller, int line) {
    // Separate statements pin the draw order; as arguments of one call their order would be
    // unspecified and could differ between compilers.
    out[2] = scaleFloat(low[2], high[2], gameDraw());
    out[1] = scaleFloat(low[1], high[1], gameDraw());
    out[0] = scaleFloat(low[0], high[0], gameDraw());
    if (caller) trace("rGetRandomD3DVECTOR: %s %d", caller, line);
}

void vGetRandomSphericalVector(float out[3], float a, float b, const char* caller, int line) {
    float f = 2.0f * static_cast<float>(gameDraw()) / 32767.0f - 1.0f;
    float g = 2.0f * static_cast<float>(gameDraw()) / 32767.0f - 1.0f;
    float h = 2.0f * static_cast<float>(gameDraw()) / 32767.0f - 1.0f;
    // Drawn before the length test so that both branches use four draws and the stream stays in
    // step.
    float length = scaleFloat(a, b, gameDraw());
    float sq = f * f + g * g + h * h;
    // Guards the division when the direction is almost zero, as with draws 16389, 16380 and 16390,
    // whose squares sum to about 3e-7.
    if (sq >= 1e-6f) {
        // Square root is exactly rounded (IEEE), the same on every peer.
        float k = length / std::sqrt(sq);
        out[0] = h * k;
        out[1] = g * k;
        out[2] = f * k;
    } else {
        out[0] = length;
        out[1] = 0.0f;
        out[2] = 0.0f;
    }
    if (caller) trace("rGetRandomSpericalD3DVECTOR: %s %d", caller, line);
}

void vSetRandomSeed(int32_t state) { GameRandomState = state; }
int32_t iGetRandomSeed() { return GameRandomState; }
void vRandomNewFrame() { s_Random.drawCount = 0; }
int iGetRandomCallCount() { return s_Random.drawCount; }
void vResetRandomTrace() { s_Random.traceStarted = false; }

// --- Local stream --------------------------------------------------------------------

void vSeedLocalRandom(int value) {
    // A non-zero setting overrides the argument; otherwise 0 asks for the clock. In
    // iSeedLocalRandom a 0 is taken as the seed itself.
    int setting = switches().iNetGlobalRandomSeed();
    if (setting != 0)
        LocalRandomState = setting;
    else if (value == 0)
        LocalRandomState = static_cast<int32_t>(qel::Installed<RandomClock>::get().iSeconds());
    else
        LocalRandomState = value;
}

int iSeedLocalRandom(int value) {
    int setting = switches().iNetGlobalRandomSeed();
    LocalRandomState = setting != 0 ? setting : value;
    return LocalRandomState;
}

int iLocalRandom() { return iRandomStep(LocalRandomState); }
int iGetLocalRandomInt(int a, int b) { return scaleInt(a, b, iRandomStep(LocalRandomState)); }
float fGetLocalRandomFloat(float a, float b) { return scaleFloat(a, b, iRandomStep(LocalRandomState)); }

void vGetLocalRandomScalarVector(float out[3], float a, float b) {
    // These two draws are discarded, but they still move the local stream, so the call costs three
    // steps like a full vector.
    iRandomStep(LocalRandomState);
    iRandomStep(LocalRandomState);
    float v = scaleFloat(a, b, iRandomStep(LocalRandomState));
    out[0] = out[1] = out[2] = v;
}

// --- Names -------------------------------------------------------------------------------

namespace {

// The flags restrict only the first and last syllable of a name; in between, any row may appear.
struct Syllable {
    const char* text;
    bool mayStart;
    bool mayEnd;
};

constexpr bool S = true;
constexpr bool E = true;
constexpr bool no = false;

// Draws index the rows directly, so reordering or resizing either table changes the names a seed
// gives. The sizes 37 and 11 are repeated in GenerateRandomName.
const Syllable consonants[37] = {
    {"b", S, no},  {"bl", S, no}, {"br", S, no}, {"c", S, E},   {"cl", S, no},
    {"ch", S, E},  {"cr", S, no}, {"d", S, E},   {"dr", S, no}, {"f", S, no},
    {"fl", S, no}, {"fr", S, no}, {"g", S, no},  {"gr", S, no}, {"h", S, E},
    {"j", S, no},  {"k", S, E},   {"l", S, E},   {"mn", no, no}, {"n", S, E},
    {"p", S, E},   {"ph", S, E},  {"pl", S, no}, {"pr", S, no}, {"r", S, E},
    {"s", S, E},   {"sc", S, no}, {"sh", S, E},  {"sk", S, no}, {"st", S, E},
    {"t", S, E},   {"tr", S, no}, {"v", S, E},   {"w", S, no},  {"x", S, E},
    {"y", S, E},   {"z", S, E},
};

const Syllable vowels[11] = {
    {"a", S, E},   {"ai", S, E}, {"e", S, E}, {"ea", no, E},
    {"ee", no, E}, {"i", S, E},  {"ie", no, E}, {"o", S, E},
    {"oo", S, E},  {"ou", S, no}, {"u", S, no},
};

}  // namespace

const char* GenerateRandomName() {
    // Which syllables this name has used, by table row.
    bool usedConsonants[37] = {};
    bool usedVowels[11] = {};
    // n is 0..6, so last is 2..8 and the name has 3 to 9 syllables.
    int n = iRandom() % 7;
    bool useVowels = iRandom() % 2 == 1;
    int p = iRandom();
    std::string name;
    int last = n + 2;
    for (int i = 0; i <= last; ++i) {
        // Names of seven or more syllables get one chance in four of a separator before syllable
        // index 3, 4 or 5. Since last is then at least 6, it never ends the name. The kind of the
        // next syllable is redrawn, which may break the alternation.
        if (n > 3 && i == p % 3 + 3) {
            if (iRandom() % 4 == 0) {
                name += (iRandom() % 2 == 0) ? "-" : "'";
                useVowels = iRandom() % 2 == 1;
            }
        }
        const Syllable* table = useVowels ? vowels : consonants;
        bool* used = useVowels ? usedVowels : usedConsonants;
        int rows = useVowels ? 11 : 37;
        int pick = -1;
        // Redraws until a row passes. A used row survives one time in three and a two-letter row
        // one in four, and those extra draws happen only for such rows, so the order of the tests
        // is part of the sequence. Single-letter rows with both flags, such as "a" and "c", keep
        // the loop from running dry.
        while (pick < 0) {
            const int r = iRandom() % rows;
            const Syllable& row = table[r];
            if (used[r] && iRandom() % 3 != 2) continue;
            if (i == 0 && !row.mayStart) continue;
            if (i == last && !row.mayEnd) continue;
            if (row.text[1] != 0 && iRandom() % 4 != 0) continue;
            pick = r;
        }
        name += table[pick].text;
        used[pick] = true;
        useVowels = !useVowels;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        // Testing i == 0 first keeps name[i - 1] from reading before the start.
        if (i == 0 || name[i - 1] == '-' || name[i - 1] == '\'') {
            char c = name[i];
            if (c >= 'a' && c <= 'z') name[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    // The longest name is nine two-letter syllables and a separator, 19 characters, so the 64-byte
    // buffer never truncates it.
    std::snprintf(s_Random.nameBuffer, sizeof(s_Random.nameBuffer), "%s", name.c_str());
    return s_Random.nameBuffer;
}
