// The per-race default combat and effect sounds that many game events take
// their sound from, and their file "DefaultSounds.INI" in the sound folder:
// one section per race, 38 keys each, every value "%d %f %f %f" (sound id,
// then the three parameters).
#pragma once

#include <string>

constexpr int kDefaultSoundRaces = 5;
constexpr int kDefaultSoundKeys = 38;

// The keys in file and table order. Within each group of three the order is
// fighter, corvette, capital.
enum DefaultSoundKey : int {
    DS_MISSING_SOUND = 0,
    DS_FGT_BLASTER_HULL_IMPACT = 1,  // + 0..2 by class
    DS_FGT_BEAM_HULL_IMPACT = 4,
    DS_FGT_MISSILE_HULL_IMPACT = 7,
    DS_SHIP_EXPLODE_WAVE_SMALL = 10,  // small, medium, large
    DS_FGT_BLASTER_SHIELD_HIT = 13,
    DS_FGT_BEAM_SHIELD_HIT = 16,
    DS_FGT_MISSILE_SHIELD_HIT = 19,
    DS_SHIELD_COLLISION = 22,
    DS_CLOAKING = 23,
    DS_DISABLED = 24,
    DS_POD_DEPLOYMENT = 25,
    DS_POD_REATTACH = 26,
    DS_PORTAL_OPENS = 27,
    DS_PORTAL_LOOP = 28,
    DS_PORTAL_CLOSES = 29,
    DS_PORTAL_CAP_EXIT = 30,  // capital, corvette, fighter (the file's order)
    DS_PORTAL_CORV_EXIT = 31,
    DS_PORTAL_FIGHTER_EXIT = 32,
    DS_SCANNING = 33,
    DS_SCANNING_END = 34,
    DS_CONSTRUCTION = 35,
    DS_TOWING_START = 36,
    DS_TOWING_END = 37,
};

extern const char* const kDefaultSoundKeyNames[kDefaultSoundKeys];
// The race sections in race order.
extern const char* const kDefaultSoundSections[kDefaultSoundRaces];

// One key of one race: the sound id (-1 none) and its three parameters, the
// first two the positional sound's range and level factors.
struct stcDefaultSound {
    int iSound = -1;
    float afParam[3] = {1.0f, 1.0f, 1.0f};
};

// The one table the sound system owns; the game events read it.
struct stcDefaultSounds {
    std::string sSoundFolder;
    std::string sMusicFolder;
    stcDefaultSound aSounds[kDefaultSoundRaces][kDefaultSoundKeys];
    // Set by the sound tool's changes; the program's exit writes the file
    // only then, so a plain run never rewrites the data folder.
    bool bChanged = false;

    // Every key back to -1, 1.0, 1.0, 1.0 (the folders stay).
    void vSetDefaults();
    // The key of a race; a race or key out of range gives the built-in
    // default (-1, 1.0, 1.0, 1.0).
    const stcDefaultSound& rGet(int race, int key) const;
    // The sound tool's change of one key (ignored out of range).
    void vSet(int race, int key, const stcDefaultSound& sound);
};

stcDefaultSounds& DefaultSounds();

// Reads the file into the table: every key starts at -1, 1.0, 1.0, 1.0; a
// present, non-empty value is split at blanks into the sound id and the
// three parameters, and missing words keep their defaults. A word that is no
// number, a sound id outside -1..249 or a parameter that is not finite keeps
// its default and is reported, naming the file. A missing file leaves every
// key at its default and is not reported (false); a file that is not a file
// or too large is reported (false). The folders are not touched.
bool DefaultSounds_bRead(const std::string& path, stcDefaultSounds& table);

// Writes every section and key with "%d %f %f %f", keeping any other line of
// an existing file, in one atomic replacement; false when it cannot.
bool DefaultSounds_bWrite(const std::string& path, const stcDefaultSounds& table);

// The file in the sound folder, "%s\\DefaultSounds.INI".
std::string DefaultSounds_sPath(const stcDefaultSounds& table);

// At program start: builds the two folder paths and reads the file.
void vLoadDefaultSounds();
// The sound tool's save: writes the file and clears the changed mark.
void vSaveDefaultSounds();
// At program exit: saves only when the sound tool changed the table.
void vSaveDefaultSoundsFromApp();
