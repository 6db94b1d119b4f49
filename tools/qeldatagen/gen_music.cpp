/*
 * Synthesizes the music tracks and the voice-over lines, and writes them as WAVE files together
 * with the two text lists that name them. Tracks come from a table of chords, rendered by
 * synthTrack and framed by wave. Voice lines are spoken by espeak-ng when it is on the path, and
 * otherwise replaced by tone patterns. Each list is written after its sound files, so a failure on
 * the way leaves no new list that names files never written.
 */
#include "tools/qeldatagen/gen_music.h"

#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"
#include "platform/fs/process.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Used for the synthesis and in the WAVE header alike; if the two differed, pitch and length would
// be wrong on playback.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A mono 16-bit PCM WAVE file.
std::string wave(const std::vector<float>& samples) {
    std::string f = "RIFF";
    // 36 is what follows this field before the samples: 4 bytes of "WAVE", 8 + 16 of the format
    // chunk and 8 of the data chunk's head. An eight-second track has 176400 samples, so 352800
    // bytes of data and 352836 here.
    qel::appendLE32(f, uint32_t(36 + samples.size() * 2));
    f += "WAVEfmt ";
    qel::appendLE32(f, 16);
    qel::appendLE16(f, 1);
    qel::appendLE16(f, 1);
    qel::appendLE32(f, kRate);
    // Bytes per second: one channel of two bytes a sample, 44100 in all.
    qel::appendLE32(f, kRate * 2);
    qel::appendLE16(f, 2);
    qel::appendLE16(f, 16);
    f += "data";
    qel::appendLE32(f, uint32_t(samples.size() * 2));
    for (float v : samples) {
        // Clamped before scaling, because a value outside the 16-bit range would wrap into a loud
        // click. Full level becomes 30000, and -1 becomes -30000, stored as 35536.
        float c = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        qel::appendLE16(f, uint16_t(int16_t(std::lround(c * 30000.0f))));
    }
    return f;
}

// Equal temperament, twelve semitones to the octave: 12 gives 880 Hz and -12 gives 220 Hz.
double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

struct TrackRecipe {
    const char* mood;
    int race;
    const char* file;
    int chords[4][3];   // semitones from A4, one chord every two seconds
    double pulse;       // drum hits a second (0: none)
    double tremolo;     // Hz of a slow swell (0: none)
};

// Eight seconds: four chords of two seconds; cue points fall on the chord
// changes so a cross-fade lands on a bar line.
std::vector<float> synthTrack(const TrackRecipe& r, uint32_t seed) {
    const int seconds = 8;
    std::vector<float> out(size_t(kRate) * seconds);
    uint32_t noise = seed;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kRate;
        // At t = 5 s this is int(2.5) = 2, the third chord. The remainder keeps the index inside
        // the table if the track is made longer.
        int chord = int(t / 2.0) % 4;
        double inChord = std::fmod(t, 2.0);
        // Each chord rises from silence within an eighth of a second and then sinks to about 0.71
        // by its end.
        double env = std::min(1.0, inChord * 8.0) * (0.7 + 0.3 * std::exp(-inChord * 1.5));
        double v = 0.0;
        for (int k = 0; k < 3; ++k) {
            // Chord notes sound an octave below the table's value and the bass two octaves below,
            // so a 0 in the table is heard at 220 Hz and 110 Hz. Together they reach at most 3 *
            // 0.23 + 0.12 = 0.81; a drum hit can add 0.35, which is why wave() has to clamp.
            double f = noteHz(r.chords[chord][k] - 12);
            v += 0.18 * std::sin(2 * kPi * f * t) + 0.05 * std::sin(2 * kPi * 2 * f * t);
        }
        v += 0.12 * std::sin(2 * kPi * noteHz(r.chords[chord][0] - 24) * t);  // bass
        // The factor swings between 0.2 and 1.0. It is applied before the drums are added, so they
        // keep their level.
        if (r.tremolo > 0) v *= 0.6 + 0.4 * std::sin(2 * kPi * r.tremolo * t);
        if (r.pulse > 0) {
            // Seconds since the last hit: with 4 hits a second and t = 0.3, the fraction of 1.2 is
            // 0.2, and 0.2 / 4 = 0.05 s.
            double beat = std::fmod(t * r.pulse, 1.0) / r.pulse;
            // A plain generator whose unsigned overflow is well defined, so the same seed gives
            // the same file on every run. Its upper 24 bits are scaled to the range from -1 up to
            // just under 1.
            noise = noise * 1664525u + 1013904223u;
            double n = (double(noise >> 8) / double(1u << 24)) * 2.0 - 1.0;
            v += 0.35 * std::exp(-beat * 30.0) * (0.6 * n + 0.4 * std::sin(2 * kPi * 60 * beat));
        }
        // fade the loop's ends to avoid clicks
        double edge = std::min(t, seconds - t);
        if (edge < 0.05) v *= edge / 0.05;
        out[i] = float(v * env);
    }
    return out;
}

// A radio call made of tones: a chirp, then a short pattern of beeps that
// differs from line to line.
std::vector<float> toneLine(int index) {
    // Index 0 gives three beeps of 500, 610 and 720 Hz; index 4 gives 3 + 1 = 4 beeps, starting at
    // 500 + 110 * 5 = 1050 Hz.
    std::vector<float> out;
    auto tone = [&](double hz, double seconds, double level) {
        size_t n = size_t(seconds * kRate);
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / kRate;
            // Ramps of 5 ms at both ends of a tone keep it from starting or stopping with a click.
            double env = std::min(1.0, std::min(t, seconds - t) * 200.0);
            out.push_back(float(level * env * std::sin(2 * kPi * hz * t)));
        }
    };
    auto gap = [&](double seconds) { out.insert(out.end(), size_t(seconds * kRate), 0.0f); };
    tone(1200, 0.06, 0.4);
    gap(0.08);
    for (int k = 0; k < 3 + index % 3; ++k) {
        tone(500 + 110 * ((index * 3 + k) % 7), 0.12, 0.5);
        gap(0.05);
    }
    tone(900, 0.06, 0.4);
    return out;
}

// Speaks `text` into `wavPath` with espeak-ng (no shell involved).
bool speak(const std::string& program, const std::string& text, const std::string& wavPath) {
    // The text is one argument of its own, so its spaces need no quoting. A run that leaves no
    // file counts as failed.
    std::vector<std::string> args = {program, "-w", wavPath, "-s", "160", text};
    return qel::fs::runProgram(args) && qel::fs::exists(wavPath);
}

}  // namespace

bool GenMusic(const std::string& dataRoot) {
    const std::string musicFolder = qel::fs::join(dataRoot, "MUSIC");
    const std::string soundFolder = qel::fs::join(dataRoot, "sounds");
    if (!qel::fs::makeDirectories(musicFolder) || !qel::fs::makeDirectories(soundFolder)) return false;

    static const TrackRecipe kTracks[] = {
        {"FrontEnd", 0, "fe_theme_a.wav", {{0, 4, 7}, {-3, 0, 4}, {5, 9, 12}, {7, 11, 14}}, 0, 0},
        {"FrontEnd", 0, "fe_theme_b.wav", {{-3, 0, 4}, {5, 9, 12}, {0, 4, 7}, {7, 11, 14}}, 0, 0.25},
        {"Ambient", 0, "ambient_a.wav", {{-5, 0, 4}, {-7, -3, 0}, {-5, -1, 2}, {-7, -3, 0}}, 0, 0.2},
        {"Ambient", 0, "ambient_b.wav", {{-3, 0, 5}, {-5, 0, 4}, {-8, -3, 0}, {-5, 0, 4}}, 0, 0.125},
        {"Battle", 0, "battle_a.wav", {{-3, 0, 3}, {-5, -2, 2}, {-7, -3, 0}, {-8, -5, -1}}, 4, 0},
        {"Battle", 0, "battle_b.wav", {{-7, -4, 0}, {-3, 0, 3}, {-8, -5, -1}, {-7, -4, 0}}, 3, 0},
        {"FrontEnd", 1, "fe_race1.wav", {{2, 5, 9}, {0, 3, 7}, {-2, 2, 5}, {0, 3, 7}}, 0, 0.5},
        {"Ambient", 1, "ambient_race1.wav", {{-4, -1, 3}, {-6, -2, 1}, {-4, -1, 3}, {-9, -6, -2}}, 0, 0.15},
        {"Battle", 1, "battle_race1.wav", {{-6, -3, 1}, {-4, -1, 3}, {-9, -6, -2}, {-6, -3, 1}}, 5, 0},
        {"Spooky", 0, "spooky_a.wav", {{-6, -3, 0}, {-5, -2, 1}, {-6, -3, 0}, {-7, -4, -1}}, 0, 3.0},
    };
    std::string list =
        "; Music tracks: mood, race, file; the number lines after a track are its\n"
        "; cue points in milliseconds, where the next track may fade in.\n";
    uint32_t seed = 12345;
    for (const TrackRecipe& r : kTracks) {
        // The seed goes up with every track, used or not, so moving a track in the table changes
        // the drum noise of those that have drums.
        std::string data = wave(synthTrack(r, seed++));
        if (!qel::fs::writeFileAtomic(qel::fs::join(musicFolder, r.file), data)) return false;
        // The cue points are synthTrack's chord changes, one every 2000 ms; a change of the chord
        // length there has to be repeated here.
        list += std::string(r.mood) + " " + std::to_string(r.race) + " " + r.file + "\n0 2000 4000 6000\n";
    }
    if (!qel::fs::writeFileAtomic(qel::fs::join(musicFolder, "music.txt"), list)) return false;

    // File names stay within the 23 characters the game keeps of a name.
    struct Line {
        const char* event;
        int race;
        const char* file;
        const char* text;
    };
    // The longest names here have 18 characters.
    static const Line kLines[] = {
        {"enemy_sighted", 0, "vo_enemy_0.wav", "Enemy vessels sighted."},
        {"research_complete", 0, "vo_research_0.wav", "Research complete."},
        {"unit_lost", 0, "vo_unit_lost_0.wav", "We have lost a unit."},
        {"new_objective", 0, "vo_objective_0.wav", "New objective received."},
        {"enemy_sighted", 1, "vo_enemy_1.wav", "Hostiles on the scanner."},
        {"attacked", 1, "vo_attacked_1.wav", "We are under attack."},
    };
    // An empty result means the program is not installed, and every line then gets its tones.
    std::string speaker = qel::fs::findOnPath("espeak-ng");
    std::string vo = "; Voice-over lines: event, race, file.\n";
    int index = 0;
    for (const Line& l : kLines) {
        std::string path = qel::fs::join(soundFolder, l.file);
        bool spoken = false;
        if (!speaker.empty()) {
            // Speech goes to a temporary name first and reaches the final one through an atomic
            // write, so a run that breaks off leaves no half-written line there.
            std::string tmp = path + ".tmp.wav";
            if (speak(speaker, l.text, tmp)) {
                std::vector<unsigned char> bytes;
                spoken = qel::fs::readFile(tmp, bytes) &&
                         qel::fs::writeFileAtomic(path, bytes.data(), bytes.size());
            }
            // Runs after a failed attempt too, when the file may not exist; the result is ignored
            // for that reason.
            std::remove(tmp.c_str());
        }
        // Tones also step in when the speech failed or could not be copied. Just a failure to
        // write the tones ends the run.
        if (!spoken && !qel::fs::writeFileAtomic(path, wave(toneLine(index)))) return false;
        vo += std::string(l.event) + " " + std::to_string(l.race) + " " + l.file + "\n";
        // Counts spoken lines as well, so a line's tone pattern depends on its place in the table
        // and not on which lines were spoken.
        ++index;
    }
    return qel::fs::writeFileAtomic(qel::fs::join(soundFolder, "voiceover.txt"), vo);
}
