/*
 * Synthesizes the sample sound set from sines and noise and writes it with the text tables that
 * give each wave a slot number. GenSounds makes the waves group by group and adds a line to the
 * slot list for each as it goes, then writes the lists, the default sound table and the key
 * bindings. The slot numbers tie the parts together: those given out in GenSounds are the ones
 * GenDefaultSounds refers to, so both must change together.
 */
#include "tools/qeldatagen/gen_sounds.h"

#include "game/players/defaultsounds.h"
#include "game/shell/input/keys.h"
#include "game/shell/audio/soundmgr.h"
#include "platform/audio/wavefile.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <vector>

namespace {

constexpr int kSoundRate = 22050;
constexpr double kSoundPi = 3.14159265358979323846;

// A sine sweep from f0 to f1 with short fades.
std::vector<int16_t> sweep(float f0, float f1, float seconds, float amplitude) {
    // The fraction is cut off: 0.25 s gives 5512 samples. The fade is 110 samples, about 5 ms, at
    // either end.
    const int n = static_cast<int>(kSoundRate * seconds);
    const int fade = kSoundRate / 200;
    std::vector<int16_t> out(static_cast<size_t>(n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / n;
        // The phase is summed step by step because the frequency changes; taking the sine of the
        // current frequency times t would sweep twice as far.
        phase += 2.0 * kSoundPi * (f0 + (f1 - f0) * t) / kSoundRate;
        double env = 1.0;
        if (i < fade) env = static_cast<double>(i) / fade;
        // Brings the last sample to exactly 0, as the line above does for the first, so the sound
        // neither starts nor ends with a click.
        if (n - 1 - i < fade) env = static_cast<double>(n - 1 - i) / fade;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(std::sin(phase) * amplitude * 32767.0 * env));
    }
    return out;
}

// A seamless one-second engine loop: whole cycles of a low fundamental and
// two harmonics.
std::vector<int16_t> humLoop(int fundamental) {
    // One second of samples and a whole-number fundamental make all three sines end where they
    // began, so the loop has no seam. A fractional frequency would break this.
    std::vector<int16_t> out(kSoundRate);
    for (int i = 0; i < kSoundRate; ++i) {
        double t = static_cast<double>(i) / kSoundRate;
        double v = 0.6 * std::sin(2.0 * kSoundPi * fundamental * t) + 0.25 * std::sin(2.0 * kSoundPi * 2 * fundamental * t) +
                   0.1 * std::sin(2.0 * kSoundPi * 3 * fundamental * t);
        // The weights add up to 0.95, so after halving the peak stays below 0.475 of full scale
        // and needs no clamp.
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 0.5 * 32767.0));
    }
    return out;
}

// Radio chatter: noise bursts gated like syllables over a carrier.
std::vector<int16_t> chatter(uint32_t seed) {
    std::vector<int16_t> noise = qel::audio::makeNoiseBurst(kSoundRate, 0.8f, 0.4f, seed);
    std::vector<int16_t> out(noise.size());
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSoundRate;
        // Six times a second the gate is open for about 83 ms, then drops to a fifth for as long.
        double gate = std::sin(2.0 * kSoundPi * 6.0 * t) > 0.0 ? 1.0 : 0.2;
        double carrier = 0.15 * std::sin(2.0 * kSoundPi * 1200.0 * t);
        double v = noise[i] / 32767.0 * gate + carrier * gate;
        // Noise and carrier together can pass full scale, so the sum is clamped before it is
        // narrowed to 16 bits.
        out[i] = static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767.0));
    }
    return out;
}

bool writeSamples(const std::string& folder, const char* name, const std::vector<int16_t>& samples) {
    return qel::audio::writeWave(qel::fs::join(folder, name), qel::audio::pcmFormat(1, kSoundRate, 16), samples.data(),
                                 samples.size() * sizeof(int16_t));
}

}  // namespace

bool GenSounds(const std::string& dataRoot) {
    const std::string folder = qel::fs::join(dataRoot, "sounds");
    if (!qel::fs::makeDirectories(folder)) return false;
    // Once a step fails, the short-circuit skips all later writes, while the loops still run and
    // build their text. The lists are thus written only after every wave has been.
    bool ok = true;
    std::string waves =
        "; Sound slots: number, file, then DELAY, PRIORITY, SPACE and TYPE pairs.\r\n"
        "; 0-23 interface sounds (plain, type 1), 30-39 weapons, explosions and shields\r\n"
        "; (positional, type 2), 40-45 engine hums (positional loops, type 0), 81 radio chatter.\r\n";
    std::string soundui = "; Interface sound rows and their slots.\r\n";

    // Interface sounds: one short sweep per row, pitched apart.
    for (int row = 0; row < UISOUND_COUNT; ++row) {
        const char* rowName = Sound_pUISoundName(row);
        std::string file = "UI_" + qel::toUpper(rowName) + ".WAV";
        // The row number doubles as the slot, so more than 30 rows would run into the weapon
        // slots. Odd rows rise and even ones fall: row 1 goes from 460 to 690 Hz, row 0 from 400
        // to 300.
        float f0 = 400.0f + 60.0f * static_cast<float>(row);
        float f1 = row % 2 ? f0 * 1.5f : f0 * 0.75f;
        float seconds = row == UISOUND_ERROR || row == UISOUND_NEWOBJECTIVE ? 0.4f : 0.12f;
        ok = ok && writeSamples(folder, file.c_str(), sweep(f0, f1, seconds, 0.5f));
        waves += qel::format("%d %s\r\n", row, file.c_str());
        soundui += qel::format("%s %d\r\n", rowName, row);
    }

    // Weapons, explosions and shields.
    const char* effects[10] = {"LASER1.WAV", "LASER2.WAV", "MISSILE.WAV", "TORPEDO.WAV", "EXPLODE1.WAV",
                               "EXPLODE2.WAV", "EXPLODE3.WAV", "SHIELD1.WAV", "SHIELD2.WAV", "IMPACT.WAV"};
    // Index i becomes slot 30 + i, so the order of the names matters: the explosions at 4 to 6
    // land in slots 34 to 36, which the default sound table uses for small, medium and large.
    for (int i = 0; i < 10; ++i) {
        std::vector<int16_t> s;
        if (i < 2)
            s = sweep(1800.0f - 300.0f * i, 300.0f, 0.25f, 0.5f);
        else if (i < 4)
            s = sweep(200.0f, 90.0f, 0.6f, 0.5f);
        else if (i < 7)
            s = qel::audio::makeNoiseBurst(kSoundRate, 0.6f + 0.2f * static_cast<float>(i - 4), 0.8f, 1000u + i);
        else
            s = sweep(300.0f, 900.0f, 0.3f, 0.4f);
        ok = ok && writeSamples(folder, effects[i], s);
        waves += qel::format("%d %s TYPE 2 SPACE 1\r\n", 30 + i, effects[i]);
    }

    // Engine hums: seamless loops, attached to bodies by the game events.
    for (int i = 0; i < 6; ++i) {
        // Fundamentals run from 45 to 95 Hz in steps of 10, in slots 40 to 45. The default sound
        // table borrows slots 42 to 45 for towing, scanning, the portal loop and construction.
        std::string file = qel::format("HUM%d.WAV", i + 1);
        ok = ok && writeSamples(folder, file.c_str(), humLoop(45 + 10 * i));
        waves += qel::format("%d %s TYPE 0 SPACE 1 DELAY %d\r\n", 40 + i, file.c_str(), i == 0 ? 0 : 250);
    }

    ok = ok && writeSamples(folder, "CHATTER1.WAV", chatter(81));
    waves += "81 CHATTER1.WAV TYPE 2 SPACE 1 PRIORITY 500000\r\n";

    ok = ok && qel::fs::writeFileAtomic(qel::fs::join(folder, "waves.txt"), waves);
    ok = ok && qel::fs::writeFileAtomic(qel::fs::join(folder, "soundui.txt"), soundui);
    ok = ok && GenDefaultSounds(folder);

    // The bindings go beside the data folder, not into it; an empty parent path stands for the
    // current directory.
    std::filesystem::path parent = std::filesystem::path(qel::fs::resolve(dataRoot)).parent_path();
    ok = ok && GenDefaultBindings(parent.empty() ? std::string(".") : parent.string());
    return ok;
}

bool GenDefaultSounds(const std::string& soundFolder) {
    // The slot of each key, in key order (-1: silent). Hits by class share a
    // slot and grow louder and farther-reaching with the class.
    static constexpr int kSlots[kDefaultSoundKeys] = {
        -1,          // Missing Sound
        39, 39, 39,  // blaster hull impacts
        39, 39, 39,  // beam hull impacts
        33, 33, 33,  // missile hull impacts
        34, 35, 36,  // explosion waves: small, medium, large
        37, 37, 37,  // blaster shield hits
        38, 38, 38,  // beam shield hits
        37, 37, 37,  // missile shield hits
        38,          // Shield Colision
        31,          // Cloaking
        39,          // Disabled
        32, 32,      // pod deployment and reattach
        35, 44, 35,  // portal opens, loop, closes
        31, 31, 31,  // portal exits
        43, 30,      // scanning and its end
        45,          // Construction
        42, 30,      // towing start and end
    };
    stcDefaultSounds table;
    for (int race = 0; race < 2; ++race) {
        for (int key = 0; key < kDefaultSoundKeys; ++key) {
            stcDefaultSound& s = table.aSounds[race][key];
            s.iSound = kSlots[key];
            // The keys in this range come in threes, one per class, so the remainder gives step 0,
            // 1 or 2. A key inserted among them would shift the steps of those after it.
            const bool byClass = key >= DS_FGT_BLASTER_HULL_IMPACT && key < DS_SHIELD_COLLISION;
            const float step = byClass ? static_cast<float>((key - DS_FGT_BLASTER_HULL_IMPACT) % 3) : 0.0f;
            s.afParam[0] = 1.0f + 0.5f * step;           // range
            // Race 0 gets 1.0, 1.05 and 1.1 over the three classes, race 1 gets 0.9, 0.95 and 1.0;
            // keys outside the class range keep the first value.
            s.afParam[1] = (race == 0 ? 1.0f : 0.9f) + 0.05f * step;  // level
        }
    }
    return DefaultSounds_bWrite(qel::fs::join(soundFolder, "DefaultSounds.INI"), table);
}

// The file is formatted from the bindings Keys_vGetDefaults fills in, so no second list of
// defaults has to be kept here.
bool GenDefaultBindings(const std::string& workingRoot) {
    KeyBinding defaults[KEY_COMMAND_COUNT];
    Keys_vGetDefaults(defaults);
    return qel::fs::writeFileAtomic(qel::fs::join(workingRoot, "default_bindings.dat"), Keys_sFormatBindings(defaults));
}
