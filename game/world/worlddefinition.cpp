/*
 * Reads a text definition of the world scene, builds the shared scenery classes from it, and
 * writes the loaded scene back in the same format. DefinitionText checks the lines and stores the
 * keys, Words splits one value, and the result is a WorldDefinition that touches no global state.
 * bLoadWorldDefinition turns that record into g_WorldObjectClasses, keeping objects whose model
 * and scale still match. Saving runs the other way: capture the globals, format them, parse the
 * text as a test, then write. The class tables own the objects and aprAll lists the same pointers.
 * Hooks must be set before a load that needs a star.
 */
#include "game/world/worlddefinition.h"

#include "game/bodies/body.h"
#include "game/foundation/IniFile.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/output.h"
#include "game/models/object.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/d3dtextr.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

// The loaded scene. Load fills it, save changes star directions in it and free empties it. Parsing
// works on a separate record, so a refused file leaves this one as it was.
WorldObjectClasses g_WorldObjectClasses;

namespace {

// Bounds of the file as read. A line holds a name of at most kNameMax
// characters, '=' and a value of at most kLineValueMax: the star-field
// records the writer makes are longer than a profile value (255), and are
// read whole.
constexpr size_t kFileMax = size_t(1) << 20;
// Applies to section names and key names alike. Together with the value limit it gives the longest
// line: 64 + 1 for the '=' + 1023 = 1088 characters, line ending not counted.
constexpr size_t kNameMax = 64;
constexpr size_t kLineValueMax = 1023;
// Counts distinct section names without regard to case; a section opened a second time does not
// count again.
constexpr int kSectionsMax = 64;

// Indexed by the WORLD_* section ids, so the rows must stay in the order of those ids. The two
// asteroid prefixes, one for reading and one for writing, differ in case alone, which works
// because keys are matched without regard to case. The last flag marks the sections whose entries
// carry a texture and may be GENERATED.
const WorldClassSectionInfo kSections[WORLD_CLASS_SECTIONS] = {
    {"Fog", "Fog", "Fog", 16, "StatesFog", false},
    {"Dust", "Dust", "Dust", 16, "StatesDust0", false},
    {"Sun", "Sun", "Sun", 16, "StatesGenerated", true},
    {"Planet", "Planet", "Planet", 5, "StatesPlanet", false},
    {"Moon", "Moon", "Moon", 15, "StatesMoon00", false},
    {"Asteroid", "Asteroid", "ASTEROID", 75, "StatesAsteroid", false},
    {"Mist", "Mist", "Mist", 16, "StatesRing", true},
};

// The order the reader takes the class sections in (the texture keys come
// after the planets, the star field before the mists).
constexpr int kReadOrder[WORLD_CLASS_SECTIONS] = {WORLD_FOG,  WORLD_DUST,     WORLD_SUN, WORLD_PLANET,
                                                  WORLD_MOON, WORLD_ASTEROID, WORLD_MIST};

// The position is the index into WorldDefinition::aMaterials. The same string is both the key in
// [Material] and the name looked up in the material catalogue, so changing one affects the file
// format and the lookup together.
const char* const kMaterialKeys[kWorldMaterialCount] = {
    "MaterialDefault",     "MaterialAsteroid",    "MaterialFog",         "MaterialPlanet0",
    "MaterialPlanet1",     "MaterialPlanet2",     "MaterialPlanet3",     "MaterialPlanet4",
    "MaterialMoon00",      "MaterialMoon01",      "MaterialMoon02",      "MaterialMoon10",
    "MaterialMoon11",      "MaterialMoon12",      "MaterialMoon20",      "MaterialMoon21",
    "MaterialMoon22",      "MaterialMoon30",      "MaterialMoon31",      "MaterialMoon32",
    "MaterialMoon40",      "MaterialMoon41",      "MaterialMoon42",      "MaterialClouds0",
    "MaterialClouds1",     "MaterialClouds2",     "MaterialClouds3",     "MaterialClouds4",
    "MaterialAtmosphere0", "MaterialAtmosphere1", "MaterialAtmosphere2", "MaterialAtmosphere3",
    "MaterialAtmosphere4", "MaterialShip0",       "MaterialShip1",       "MaterialShip2",
    "MaterialShip3",       "MaterialShip4",       "MaterialBase0",       "MaterialBase1",
};
// The order must match the four-element colour arrays in the parser and the writer: diffuse,
// ambient, specular, emissive.
const char* const kColourKeywords[4] = {"DIFFUSE_OBJ", "AMBIENT_OBJ", "SPECULAR_OBJ", "EMISSIVE_OBJ"};

// The star-field keywords in the order the writer puts them; the kind says
// which field of the record each fills.
enum StarKind { STAR_FLOAT, STAR_INT };
// Exactly one of the two member pointers is set, as eKind says; the other is null, so eKind has to
// be tested before either is used.
struct StarKeyword {
    const char* pcName;
    StarKind eKind;
    float WorldStarfieldRecord::* pFloat;
    int32_t WorldStarfieldRecord::* pInt;
};
// Drives both reading and writing, so a row added here extends both at once. The reader finds
// keywords by name, so the row order shapes the written text but not what is read.
const StarKeyword kStarKeywords[] = {
    {"OBJ_FACTOR", STAR_FLOAT, &WorldStarfieldRecord::fFactor, nullptr},
    {"OBJ_DIST", STAR_FLOAT, &WorldStarfieldRecord::fDistance, nullptr},
    {"OBJ_YAW", STAR_FLOAT, &WorldStarfieldRecord::fYaw, nullptr},
    {"OBJ_PITCH", STAR_FLOAT, &WorldStarfieldRecord::fPitch, nullptr},
    {"OBJ_FRAMES", STAR_INT, nullptr, &WorldStarfieldRecord::iFrames},
    {"OBJ_ROWS", STAR_INT, nullptr, &WorldStarfieldRecord::iRows},
    {"OBJ_SPEED", STAR_FLOAT, &WorldStarfieldRecord::fSpeed, nullptr},
    {"OBJ_FLARE", STAR_INT, nullptr, &WorldStarfieldRecord::iFlare},
    {"OBJ_CAM_ANI", STAR_INT, nullptr, &WorldStarfieldRecord::iCameraAnimation},
    {"OBJ_RANDSTART", STAR_INT, nullptr, &WorldStarfieldRecord::iRandomStart},
    {"OBJ_LTNG", STAR_INT, nullptr, &WorldStarfieldRecord::iLightning},
    {"OBJ_MINRUN", STAR_FLOAT, &WorldStarfieldRecord::fMinRun, nullptr},
    {"OBJ_MAXRUN", STAR_FLOAT, &WorldStarfieldRecord::fMaxRun, nullptr},
    {"OBJ_MINNORUN", STAR_FLOAT, &WorldStarfieldRecord::fMinNoRun, nullptr},
    {"OBJ_MAXNORUN", STAR_FLOAT, &WorldStarfieldRecord::fMaxNoRun, nullptr},
    {"OBJ_MINYAW", STAR_FLOAT, &WorldStarfieldRecord::fMinYaw, nullptr},
    {"OBJ_MAXYAW", STAR_FLOAT, &WorldStarfieldRecord::fMaxYaw, nullptr},
    {"OBJ_MINPITCH", STAR_FLOAT, &WorldStarfieldRecord::fMinPitch, nullptr},
    {"OBJ_MAXPITCH", STAR_FLOAT, &WorldStarfieldRecord::fMaxPitch, nullptr},
};

constexpr const char* kPlanetTextureKey = "PlanetTexture";
constexpr const char* kCustomTextureKey = "CustomTexture";
// Texture of the generated mist that a load adds when the definition has no mist entry.
constexpr const char* kDefaultMistTexture = "ring1.bmp";

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes
// above 127 would give where char is signed.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Ignores case. The bare name ".pod" also counts, which leaves an empty stem for the caller to
// refuse.
bool bEndsWithPod(const std::string& name) {
    return name.size() >= 4 && qel::stricmp(name.c_str() + name.size() - 4, ".pod") == 0;
}

// A name data may give for a file: no folder part, nothing that leaves the
// folder, nothing that would break a line of the file.
bool bIsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Without the unsigned type, bytes above 127 could turn negative and fail the
        // control-character test below. That test also stops a zero byte before strchr, which
        // would otherwise match its own terminator.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7f || std::strchr("/\\:;=[]\"", c)) return false;
    }
    return true;
}

// --- reading -------------------------------------------------------------------------

// The file's lines checked and stored: values in an ini store (names without
// regard to case), each key's line kept for the messages.
class DefinitionText {
public:
    explicit DefinitionText(const char* fileName) : sFile(fileName ? fileName : "") {}

    // Walks the text line by line and stops at the first bad one, with the reason in error.
    // Nothing is interpreted here beyond sections and keys. Size limits are checked before strings
    // are copied, so the work stays bounded whatever the input. An empty text succeeds with no
    // keys.
    bool bScan(const char* text, size_t size, std::string& error) {
        if (size > kFileMax) return bFail(0, "the file is larger than " + std::to_string(kFileMax) + " bytes", error);
        std::string section;
        int line = 0;
        std::unordered_map<std::string, int> keyCounts;
        for (size_t at = 0; at < size;) {
            ++line;
            const char* begin = text + at;
            // The last line may lack a newline; it then runs to the end of the text, and the
            // position lands exactly on size, which ends the loop.
            const void* nl = std::memchr(begin, '\n', size - at);
            const char* stop = nl ? static_cast<const char*>(nl) : text + size;
            at = size_t(stop - text) + (nl ? 1 : 0);
            const char* last = stop;
            // Drops one carriage return so that files with CRLF endings read the same as those
            // with LF.
            if (last > begin && last[-1] == '\r') --last;
            if (std::memchr(begin, '\0', size_t(last - begin))) return bFail(line, "the line holds a zero byte", error);
            if (size_t(last - begin) > kNameMax + 1 + kLineValueMax)
                return bFail(line, "the line is longer than " + std::to_string(kNameMax + 1 + kLineValueMax) +
                                       " characters", error);
            const std::string raw(begin, last);
            const std::string trim = sTrimmed(raw);
            if (trim.empty() || raw[0] == ';') continue;
            if (raw[0] == '[') {
                // Tested on the untrimmed line, so a blank after the ']' is refused as well. "[]"
                // passes here and fails below as an empty name.
                if (raw.back() != ']' || raw.size() < 2)
                    return bFail(line, "a section name that is not closed by ']'", error);
                section = sTrimmed(raw.substr(1, raw.size() - 2));
                if (section.empty() || section.size() > kNameMax)
                    return bFail(line, "a section name that is empty or longer than " + std::to_string(kNameMax) +
                                           " characters", error);
                // A reopened section finds its earlier count and goes on from it, so splitting a
                // section in two does not raise its key limit.
                const std::string lower = lowered(section);
                if (keyCounts.find(lower) == keyCounts.end()) {
                    if (int(keyCounts.size()) >= kSectionsMax)
                        return bFail(line, "more than " + std::to_string(kSectionsMax) + " sections", error);
                    keyCounts[lower] = 0;
                }
                continue;
            }
            // A line that is no section, key or comment says nothing: it is
            // passed over, as the profile reader passes it over.
            const size_t eq = raw.find('=');
            if (eq == std::string::npos) continue;
            if (section.empty()) return bFail(line, "a key before the first section", error);
            const std::string name = sTrimmed(raw.substr(0, eq));
            std::string value = sTrimmed(raw.substr(eq + 1));
            if (name.empty() || name.size() > kNameMax)
                return bFail(line, "a key name that is empty or longer than " + std::to_string(kNameMax) +
                                       " characters", error);
            if (value.size() > kLineValueMax)
                return bFail(line, "a value longer than " + std::to_string(kLineValueMax) + " characters", error);
            // A key given again in its section is passed over: the first
            // one is the key's value.
            const std::string id = lowered(section) + '\n' + lowered(name);
            // Repeated keys leave before the count below and so do not use up the section's limit.
            // The stored line number is that of the first one.
            if (!lines.emplace(id, line).second) continue;
            if (++keyCounts[lowered(section)] > kWorldMaxSectionKeys)
                return bFail(line, "more than " + std::to_string(kWorldMaxSectionKeys) + " keys in the section [" +
                                       section + "]", error);
            ini.bSetValue(section.c_str(), name.c_str(), value.c_str(), true);
        }
        return true;
    }

    // The value of a key, null when the key is missing.
    const std::string* pValue(const char* section, const std::string& key) {
        return ini.pGetValue(section, key.c_str());
    }
    // Gives 0 for a key that was not stored, which bFail takes as "no line number".
    int iLine(const char* section, const std::string& key) const {
        const auto it = lines.find(lowered(section) + '\n' + lowered(key));
        return it == lines.end() ? 0 : it->second;
    }
    // Returns false in every case, so a caller can report and leave in one statement. The message
    // reads "file:12: why", or "file: why" when line is 0.
    bool bFail(int line, const std::string& why, std::string& error) const {
        error = sFile + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + why;
        return false;
    }
    // Adds section and key to the message, as in "file:12: [Sun] Sun3: why".
    bool bFailAt(const char* section, const std::string& key, const std::string& why, std::string& error) const {
        return bFail(iLine(section, key), "[" + std::string(section) + "] " + key + ": " + why, error);
    }

private:
    static std::string sTrimmed(const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
        while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
        return s.substr(b, e - b);
    }

    std::string sFile;
    CIniFile ini;
    std::unordered_map<std::string, int> lines;
};

// A value split at blanks; keywords are found as whole words.
class Words {
public:
    // Runs of blanks and tabs count as one separator, and blanks at the ends give no empty words,
    // so each stored word has at least one character.
    explicit Words(const std::string& value) {
        size_t at = 0;
        while (at < value.size()) {
            while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
            const size_t start = at;
            while (at < value.size() && value[at] != ' ' && value[at] != '\t') ++at;
            if (at > start) words.push_back(value.substr(start, at - start));
        }
    }
    // The index of the word after the keyword, -1 without the keyword.
    int iAfter(const char* keyword) const {
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == keyword) return int(i) + 1;
        return -1;
    }
    // The pointer leads into this object's own list and is good for as long as the object lives.
    const std::string* pWord(int index) const {
        return index >= 0 && size_t(index) < words.size() ? &words[size_t(index)] : nullptr;
    }
    // Reads `count` floats after the keyword (zeros without it). A word
    // that is no number reads as what its start gives ("1.0f" is 1), else 0,
    // as does a missing one; a value that is not finite reads as 0.
    void vFloats(const char* keyword, float* out, int count) const {
        // Clearing first means short lists end in zeros: "SCALE_OBJ 2 1.0f" read with count 3
        // gives 2, 1, 0.
        for (int i = 0; i < count; ++i) out[i] = 0.0f;
        const int at = iAfter(keyword);
        if (at < 0) return;
        for (int i = 0; i < count; ++i)
            if (const std::string* w = pWord(at + i)) out[i] = fLeadingFloat(*w);
    }
    // The whole number after the keyword, read as its start gives it ("1.5"
    // is 1); 0 without the keyword, without a number or out of range.
    int32_t iInt(const char* keyword) const {
        const std::string* w = pWord(iAfter(keyword));
        if (!w || w->empty()) return 0;
        // std::from_chars does not accept a leading '+', so it is stepped over; "+3" reads as 3.
        const char* begin = w->data() + (w->front() == '+');
        const char* end = w->data() + w->size();
        int32_t out = 0;
        return std::from_chars(begin, end, out).ec == std::errc() ? out : 0;
    }

    static float fLeadingFloat(const std::string& text) {
        if (text.empty()) return 0.0f;
        const char* begin = text.data() + (text.front() == '+');
        const char* end = text.data() + text.size();
        float out = 0.0f;
        const auto result = std::from_chars(begin, end, out);
        // std::from_chars accepts words such as "inf" and "nan", hence the finite test. A number
        // too large for a float comes back as an error code and also ends as 0.
        return result.ec == std::errc() && std::isfinite(out) ? out : 0.0f;
    }

private:
    std::vector<std::string> words;
};

// Copies the word after the keyword once it has passed the file-name and length checks. out is
// emptied first, so a missing optional name succeeds with an empty string. When the result is
// false, why holds the reason and out stays empty.
bool bReadName(const Words& words, const char* keyword, size_t max, bool required, std::string& out,
               std::string& why) {
    out.clear();
    const std::string* w = words.pWord(words.iAfter(keyword));
    if (!w) {
        if (!required) return true;
        why = std::string("no ") + keyword + " name";
        return false;
    }
    if (!bIsPlainName(*w)) {
        // Quotes at most 64 characters of the refused word, which keeps the message short even for
        // a value near the line limit.
        why = std::string(keyword) + " names no plain file: \"" + w->substr(0, 64) + "\"";
        return false;
    }
    if (w->size() > max) {
        why = std::string(keyword) + " name longer than " + std::to_string(max) + " characters";
        return false;
    }
    out = *w;
    return true;
}

// Turns one value such as "NAME_OBJ rock.pod SCALE_OBJ 1 1 1" into an entry. The model name is
// required. A missing texture is accepted and left empty, and a missing scale reads as zeros.
bool bReadClassEntry(const std::string& value, bool textured, WorldClassEntry& entry, std::string& why) {
    const Words words(value);
    if (!bReadName(words, "NAME_OBJ", kWorldValueMax, true, entry.sModel, why)) return false;
    // The limit applies to the name without its extension: "rock.pod" has 8 - 4 = 4 characters.
    // ".pod" alone gives 0 and is refused.
    const size_t stem = entry.sModel.size() - (bEndsWithPod(entry.sModel) ? 4 : 0);
    if (stem == 0 || stem > size_t(kWorldModelNameMax)) {
        why = "NAME_OBJ model name longer than " + std::to_string(kWorldModelNameMax) + " characters";
        return false;
    }
    if (textured && !bReadName(words, "TEX_OBJ", kWorldClassTextureMax, false, entry.sTexture, why)) return false;
    float scale[3];
    words.vFloats("SCALE_OBJ", scale, 3);
    entry.rScale = D3DVECTOR{scale[0], scale[1], scale[2]};
    return true;
}

// Fills one star layer from the keyword table. Missing keywords set their fields to 0, so just a
// bad texture name can make this fail.
bool bReadStarfield(const std::string& value, WorldStarfieldRecord& record, std::string& why) {
    const Words words(value);
    if (!bReadName(words, "TEX_OBJ", kWorldStarTextureMax, false, record.sTexture, why)) return false;
    for (const StarKeyword& k : kStarKeywords) {
        if (k.eKind == STAR_INT)
            record.*k.pInt = words.iInt(k.pcName);
        else
            words.vFloats(k.pcName, &(record.*k.pFloat), 1);
    }
    record.bFixedDirection = 0;
    return true;
}

// Numbered keys "<prefix>0", "<prefix>1", ... up to the first missing or
// empty one; `take` reads one value. More keys than `capacity` is an error.
template <class F>
bool bReadNumbered(DefinitionText& text, const char* section, const char* prefix, int capacity, std::string& error,
                   F take) {
    // A gap ends the list: with keys 0, 1 and 3 present, two entries are read and 3 is ignored.
    // With a capacity of 5, finding key 5 is the error, so the loop ends at that index at the
    // latest.
    for (int i = 0;; ++i) {
        const std::string key = prefix + std::to_string(i);
        const std::string* value = text.pValue(section, key);
        if (!value || value->empty()) return true;
        if (i >= capacity)
            return text.bFailAt(section, key,
                                "more entries than the " + std::to_string(capacity) + " the section holds", error);
        std::string why;
        // The reader callback knows only the value, so the section, key and line are added to its
        // reason here.
        if (!take(*value, why)) return text.bFailAt(section, key, why, error);
    }
}

// --- writing -------------------------------------------------------------------------

std::string sNumber(float value) {
    // Without a format argument std::to_chars gives the shortest text that reads back to the same
    // float, which fits easily in 32 characters. This exact round trip is what lets
    // WorldDef_bWriteFile compare texts.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string sVector(const char* keyword, const float* v, int count) {
    std::string out = keyword;
    for (int i = 0; i < count; ++i) out += " " + sNumber(v[i]);
    return out;
}

// --- the hooks and the default class maker -----------------------------------------

WorldDefinitionHooks g_Hooks;

// Used when no makeClass hook is set. Generated entries are built from a fixed name and the
// entry's texture, others from the model file. The caller owns the new object.
cssObject* pMakeDefaultClass(int section, const WorldClassEntry& entry, const D3DVECTOR& scale) {
    cssStates* presets = Presets_pFind(kSections[section].pcStates);
    if (entry.bGenerated()) {
        const char* name = section == WORLD_SUN ? "SUN" : "ARNG";
        return new cssObject(0, name, entry.sTexture.c_str(), 0, 1, 1, scale, presets);
    }
    return new cssObject(entry.sModel.c_str(), scale, presets);
}

bool bSameClass(const cssObject* old, const WorldClassEntry& entry, const D3DVECTOR& scale) {
    // Generated classes never match, so each load builds them anew.
    if (!old || entry.bGenerated()) return false;
    const std::string& name = entry.sModel;
    // Accepts the stored name with or without the four-character extension: an object named "rock"
    // matches the entry "rock.pod". The test for a terminator at position 4 stops "rocket" from
    // matching too.
    const bool sameName = qel::stricmp(old->acName, name.c_str()) == 0 ||
                          (name.size() > 4 && qel::strnicmp(old->acName, name.c_str(), name.size() - 4) == 0 &&
                           old->acName[name.size() - 4] == '\0');
    // Exact float comparison is intended: an unchanged file and factor give the same product
    // again, and a different one calls for a new object.
    return sameName && old->rScale.x == scale.x && old->rScale.y == scale.y && old->rScale.z == scale.z;
}

void vSetColour(MaterialColor* colour, const float* v) {
    if (colour) *colour = MaterialColor{v[0], v[1], v[2]};
}

// Copies the file's colours into the shared catalogue materials. Entries missing from the file
// leave their material alone. In an entry that is present, a colour whose keyword is missing was
// read as zeros and is applied as black.
void vApplyMaterials(const WorldDefinition& def) {
    if (!Materials_bCatalogueBuilt()) return;
    for (int i = 0; i < kWorldMaterialCount; ++i) {
        const WorldMaterialColours& m = def.aMaterials[i];
        if (!m.bPresent) continue;
        cssMaterial* material = Materials_pFind(kMaterialKeys[i]);
        if (!material) continue;
        vSetColour(material->pDiffuse, m.afDiffuse);
        vSetColour(material->pAmbient, m.afAmbient);
        vSetColour(material->pSpecular, m.afSpecular);
        vSetColour(material->pEmissive, m.afEmissive);
        // An existing device material was made with the old colours, so it is released and created
        // again; a material without one needs no work here.
        if (material->pDeviceMaterial) {
            material->vReleaseDeviceMaterial();
            material->vCreate();
        }
    }
    BindNamedMaterials();
}

// A handle of 0 means no texture. Zeroing each one after its release makes a second call harmless.
void vReleaseHandles(int* handles, int count) {
    for (int i = 0; i < count; ++i) {
        if (handles[i]) Textr_vReleaseTexture(handles[i]);
        handles[i] = 0;
    }
}

// The names go with the handles, so a later capture does not write textures that are no longer
// held.
void vReleaseTextureHandles(WorldObjectClasses& w) {
    vReleaseHandles(w.aiPlanetTextures, kWorldPlanetTextures);
    vReleaseHandles(w.aiCustomTextures, kWorldCustomTextures);
    for (std::string& s : w.asPlanetTextures) s.clear();
    for (std::string& s : w.asCustomTextures) s.clear();
}

// The new handles are taken before the old ones go, so a texture both name
// stays loaded.
void vSetTextureHandles(int* handles, std::string* names, const std::string* wanted, int count) {
    // Starts at 0, so an empty wanted name ends as "no texture" in its slot.
    std::vector<int> fresh(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        if (!wanted[i].empty()) fresh[size_t(i)] = Textr_iAddTexture(wanted[i].c_str(), 0);
    vReleaseHandles(handles, count);
    for (int i = 0; i < count; ++i) {
        handles[i] = fresh[size_t(i)];
        names[i] = wanted[i];
    }
}

void vSetTextures(WorldObjectClasses& w, const WorldDefinition& def) {
    vSetTextureHandles(w.aiPlanetTextures, w.asPlanetTextures, def.asPlanetTextures, kWorldPlanetTextures);
    vSetTextureHandles(w.aiCustomTextures, w.asCustomTextures, def.asCustomTextures, kWorldCustomTextures);
}

// A layer without a fixed direction is written with yaw and pitch -1.
void vUnfixDirections(std::vector<WorldStarfieldRecord>& layers) {
    for (WorldStarfieldRecord& r : layers) {
        // Layers with a fixed direction keep their yaw and pitch.
        if (r.bFixedDirection == 0) {
            r.fYaw = -1.0f;
            r.fPitch = -1.0f;
        }
    }
}

// Drops the star and its layer records together; the null pointer lets this be called again, or
// before a star was ever made.
void vDestroyStar(WorldObjectClasses& w) {
    delete w.pStar;
    w.pStar = nullptr;
    w.aStarfields.clear();
}

// Updates one class table from the file's entries: slot i keeps its class
// when the entry names the same model at the same scale, else gets a new one.
void vUpdateTable(WorldObjectClasses& w, int section, const std::vector<WorldClassEntry>& entries, float globalScale,
                  bool& archivesReady) {
    WorldClassTable& table = w.aTables[section];
    // One slot more than the section can hold, e.g. 6 for five planets, so a null remains after
    // the last entry even in a full table. resize keeps the existing objects, which the loop below
    // compares with the new entries.
    table.apr.resize(size_t(kSections[section].iCapacity) + 1, nullptr);
    table.asTextures.resize(table.apr.size());
    table.asModels.resize(table.apr.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const WorldClassEntry& entry = entries[i];
        const D3DVECTOR scale{entry.rScale.x * globalScale, entry.rScale.y * globalScale, entry.rScale.z * globalScale};
        cssObject*& slot = table.apr[i];
        if (!bSameClass(slot, entry, scale)) {
            // The flag belongs to the whole load, so the hook runs at most once, just before the
            // first class that needs a model file. It is not called when those classes are all
            // reused.
            if (!entry.bGenerated() && !archivesReady && g_Hooks.beforeNewClass) {
                g_Hooks.beforeNewClass();
                archivesReady = true;
            }
            delete slot;
            // The slot takes ownership of what the hook returns; it is deleted here, at the end of
            // a load or in vFreeWorldObjectClasses.
            slot = g_Hooks.makeClass ? g_Hooks.makeClass(section, entry, scale)
                                     : pMakeDefaultClass(section, entry, scale);
        }
        table.asTextures[i] = entry.sTexture;
        table.asModels[i] = entry.sModel;
        table.iCount = int(i) + 1;
        // A second reference to the slot's object, not a second owner. The counts grow with each
        // entry, so they match what has been built so far.
        w.aprAll.push_back(slot);
        w.iAllCount = int(w.aprAll.size());
    }
}

}  // namespace

// --- public --------------------------------------------------------------------------

const WorldClassSectionInfo& WorldDef_rSection(int section) {
    // An index out of range falls back to section 0, since a reference cannot say "none".
    return kSections[section >= 0 && section < WORLD_CLASS_SECTIONS ? section : 0];
}

const char* WorldDef_pcMaterialKey(int index) {
    return index >= 0 && index < kWorldMaterialCount ? kMaterialKeys[index] : nullptr;
}

// Ignores case. The word stands in place of a model file name and selects a class built from a
// texture.
bool WorldClassEntry::bGenerated() const { return qel::stricmp(sModel.c_str(), "GENERATED") == 0; }

// Scans the text, then reads materials, classes, textures and star layers by section name, so the
// order of sections in the file does not matter. A null text counts as an empty one and gives an
// empty definition.
bool WorldDef_bParseText(const char* text, size_t size, const char* fileName, WorldDefinition& out,
                         std::string& error) {
    DefinitionText file(fileName);
    if (!file.bScan(text ? text : "", text ? size : 0, error)) return false;
    // Built apart and moved to out at the very end, so out is unchanged when any step fails.
    WorldDefinition def;
    for (int i = 0; i < kWorldMaterialCount; ++i) {
        const std::string* value = file.pValue("Material", kMaterialKeys[i]);
        if (!value || value->empty()) continue;
        WorldMaterialColours& m = def.aMaterials[i];
        const Words words(*value);
        float* colours[4] = {m.afDiffuse, m.afAmbient, m.afSpecular, m.afEmissive};
        for (int c = 0; c < 4; ++c) words.vFloats(kColourKeywords[c], colours[c], 3);
        m.bPresent = true;
    }
    // Runs across the class sections, since the total has its own limit besides each section's
    // capacity.
    int classes = 0;
    for (int section : kReadOrder) {
        const WorldClassSectionInfo& info = kSections[section];
        std::vector<WorldClassEntry>& list = def.aClasses[section];
        const bool ok = bReadNumbered(file, info.pcSection, info.pcKeyPrefix, info.iCapacity, error,
                                      [&](const std::string& value, std::string& reason) {
                                          WorldClassEntry entry;
                                          if (!bReadClassEntry(value, info.bTextured, entry, reason)) return false;
                                          // The parser refuses this here because the class maker
                                          // has just two generated kinds, one for suns and one for
                                          // the rest.
                                          if (info.bTextured == false && entry.bGenerated()) {
                                              reason = "only suns and mists may be GENERATED";
                                              return false;
                                          }
                                          if (++classes > kWorldMaxClasses) {
                                              reason = "more than " + std::to_string(kWorldMaxClasses) +
                                                       " world object classes";
                                              return false;
                                          }
                                          list.push_back(std::move(entry));
                                          return true;
                                      });
        if (!ok) return false;
    }
    // A load adds a mist when the file has none, so a file without mists may hold at most one
    // class less than the limit.
    if (def.aClasses[WORLD_MIST].empty() && classes >= kWorldMaxClasses)
        return file.bFail(0, "no room for the default mist after " + std::to_string(kWorldMaxClasses) + " classes",
                          error);
    // Reads one texture slot. Unlike the numbered class lists these are fixed slots, so a missing
    // or empty key leaves its own slot empty and the later ones are still read.
    const auto readTexture = [&](const char* prefix, int index, std::string& name) {
        const std::string key = prefix + std::to_string(index);
        const std::string* value = file.pValue("PlanetTexture", key);
        if (!value || value->empty()) return true;
        if (!bIsPlainName(*value)) return file.bFailAt("PlanetTexture", key, "names no plain file", error);
        if (value->size() > size_t(kWorldTextureNameMax))
            return file.bFailAt("PlanetTexture", key,
                                "a texture name longer than " + std::to_string(kWorldTextureNameMax) + " characters",
                                error);
        name = *value;
        return true;
    };
    for (int i = 0; i < kWorldPlanetTextures; ++i)
        if (!readTexture(kPlanetTextureKey, i, def.asPlanetTextures[i])) return false;
    for (int i = 0; i < kWorldCustomTextures; ++i)
        if (!readTexture(kCustomTextureKey, i, def.asCustomTextures[i])) return false;
    // The capacity is the same number that bScan allows for keys in a section, so the scan sets
    // the real limit on star layers.
    if (!bReadNumbered(file, "Starfield", "Starfield", kWorldMaxSectionKeys, error,
                       [&](const std::string& value, std::string& reason) {
                           WorldStarfieldRecord record;
                           if (!bReadStarfield(value, record, reason)) return false;
                           def.aStarfields.push_back(std::move(record));
                           return true;
                       }))
        return false;
    out = std::move(def);
    return true;
}

// On success or failure of the parse, error and out follow WorldDef_bParseText. The size cap given
// to the file read is the one the scan applies again for callers that pass text directly.
bool WorldDef_bReadFile(const char* path, WorldDefinition& out, std::string& error) {
    const std::string name = path ? path : "";
    std::string text;
    if (!qel::fs::readTextFile(name, text, kFileMax)) {
        error = name + ": cannot be read (missing, not a file, or larger than " + std::to_string(kFileMax) + " bytes)";
        return false;
    }
    return WorldDef_bParseText(text.data(), text.size(), name.c_str(), out, error);
}

// Formats without checking anything; names go out as they stand. WorldDef_bWriteFile does the
// checking by reading the text back.
std::string WorldDef_sWriteText(const WorldDefinition& def) {
    std::string out = "[Material]\n";
    for (int i = 0; i < kWorldMaterialCount; ++i) {
        const WorldMaterialColours& m = def.aMaterials[i];
        if (!m.bPresent) continue;
        const float* colours[4] = {m.afDiffuse, m.afAmbient, m.afSpecular, m.afEmissive};
        out += kMaterialKeys[i];
        out += '=';
        for (int c = 0; c < 4; ++c) out += (c ? " " : "") + sVector(kColourKeywords[c], colours[c], 3);
        out += '\n';
    }
    const auto writeClasses = [&](int section) {
        const WorldClassSectionInfo& info = kSections[section];
        out += "[" + std::string(info.pcSection) + "]\n";
        const std::vector<WorldClassEntry>& list = def.aClasses[section];
        for (size_t i = 0; i < list.size(); ++i) {
            const WorldClassEntry& e = list[i];
            const float scale[3] = {e.rScale.x, e.rScale.y, e.rScale.z};
            out += info.pcWriterPrefix + std::to_string(i) + "=NAME_OBJ " + e.sModel + " ";
            // A word has to follow TEX_OBJ: with none, the reader would take the next word,
            // SCALE_OBJ, as the texture name.
            if (info.bTextured) out += "TEX_OBJ " + (e.sTexture.empty() ? std::string("NONE") : e.sTexture) + " ";
            out += sVector("SCALE_OBJ", scale, 3) + "\n";
        }
    };
    // The reader finds sections by name, so this order shapes the text alone. It is the order in
    // which a load builds the scene: textures after planets, stars before mists.
    for (int section : {WORLD_FOG, WORLD_DUST, WORLD_SUN, WORLD_PLANET}) writeClasses(section);
    out += "[PlanetTexture]\n";
    for (int i = 0; i < kWorldPlanetTextures; ++i)
        out += kPlanetTextureKey + std::to_string(i) + "=" + def.asPlanetTextures[i] + "\n";
    for (int i = 0; i < kWorldCustomTextures; ++i)
        out += kCustomTextureKey + std::to_string(i) + "=" + def.asCustomTextures[i] + "\n";
    for (int section : {WORLD_MOON, WORLD_ASTEROID}) writeClasses(section);
    out += "[Starfield]\n";
    for (size_t i = 0; i < def.aStarfields.size(); ++i) {
        const WorldStarfieldRecord& r = def.aStarfields[i];
        out += "Starfield" + std::to_string(i) + "=TEX_OBJ " + (r.sTexture.empty() ? std::string("NONE") : r.sTexture);
        for (const StarKeyword& k : kStarKeywords)
            out += std::string(" ") + k.pcName + " " +
                   (k.eKind == STAR_INT ? std::to_string(r.*k.pInt) : sNumber(r.*k.pFloat));
        out += '\n';
    }
    writeClasses(WORLD_MIST);
    return out;
}

bool WorldDef_bWriteFile(const char* path, const WorldDefinition& def, std::string& error) {
    const std::string name = path ? path : "";
    // What the reader would refuse, or read otherwise (a name holding a
    // blank or a line break), is not written.
    const std::string text = WorldDef_sWriteText(def);
    WorldDefinition check;
    // Applies each limit of the reader before the file is touched, so an existing file is not
    // replaced by one that could not be loaded.
    if (!WorldDef_bParseText(text.data(), text.size(), name.c_str(), check, error)) {
        error = "not written: " + error;
        return false;
    }
    // Catches values that parse but change. A model "a b.pod" reads back as "a", and an infinite
    // scale reads back as 0; in both cases the second text differs from the first.
    if (WorldDef_sWriteText(check) != text) {
        error = name + ": not written: a name would not read back as it is (a blank, a line break or NONE)";
        return false;
    }
    if (!qel::fs::writeFileAtomic(name, text)) {
        error = name + ": cannot be written";
        return false;
    }
    return true;
}

void WorldDef_vSetHooks(WorldDefinitionHooks hooks) { g_Hooks = std::move(hooks); }

// Replaces the loaded scene with the one in the file, each class scale multiplied by the given
// factor. Returns false just for a file that exists but is refused, and then before any global is
// changed. A missing file gives a warning and true.
bool bLoadWorldDefinition(const char* path, float scale) {
    WorldDefinition def;
    std::string error;
    // A file that is not there is a file without sections: no classes and
    // no textures, the default mist and at least one star.
    if (!path || !*path || !qel::fs::exists(path)) {
        DataWarning(path ? path : "", "%s: no world definition; the world has no scenery classes but the default mist",
                    path ? path : "");
    } else if (!WorldDef_bReadFile(path, def, error)) {
        DataWarning(path, "%s: the world definition is refused; the world scene stays as it was", error.c_str());
        return false;
    }
    // Done on the definition, before the tables are touched, so the added mist takes the same path
    // as one from the file.
    if (!def.bHasMist()) {
        WorldClassEntry mist;
        mist.sModel = "GENERATED";
        mist.sTexture = kDefaultMistTexture;
        mist.rScale = D3DVECTOR{1.0f, 1.0f, 1.0f};
        def.aClasses[WORLD_MIST].push_back(mist);
    }
    // Runs before the star and the old classes are deleted, so that scenery built from them can be
    // cleared while they still exist.
    if (g_Hooks.clearScenery) g_Hooks.clearScenery();
    cssBodyTransform::iBodyTransformIdCounter = 0;
    WorldObjectClasses& w = g_WorldObjectClasses;
    vDestroyStar(w);
    // Just the counts and the shared list are reset. The objects stay in their slots, so
    // vUpdateTable can compare them and keep those that match.
    for (WorldClassTable& table : w.aTables) table.iCount = 0;
    w.aprAll.clear();
    w.iAllCount = 0;
    vApplyMaterials(def);
    // Passed by reference through the calls below, so the archives hook runs once for the load and
    // not once per section.
    bool archivesReady = false;
    // The order of these calls fixes the order of aprAll: with 2 fogs and 1 dust, the dust stands
    // at index 2 and the first sun at index 3.
    for (int section : {WORLD_FOG, WORLD_DUST, WORLD_SUN, WORLD_PLANET})
        vUpdateTable(w, section, def.aClasses[section], scale, archivesReady);
    vSetTextures(w, def);
    for (int section : {WORLD_MOON, WORLD_ASTEROID})
        vUpdateTable(w, section, def.aClasses[section], scale, archivesReady);
    w.aStarfields = def.aStarfields;
    if (g_Settings.Bodies.iStarNum == 0) g_Settings.Bodies.iStarNum = 1;
    // The star comes from the hook alone; without one pStar stays null. The object handed back is
    // owned here and deleted by vDestroyStar.
    if (g_Hooks.makeStar) w.pStar = g_Hooks.makeStar(w.aStarfields);
    vUpdateTable(w, WORLD_MIST, def.aClasses[WORLD_MIST], scale, archivesReady);
    // Every table ends after its last entry: classes beyond the new count
    // belong to no list any more.
    for (WorldClassTable& table : w.aTables) {
        // Has to wait until each table is updated, when iCount is the new count. If the old scene
        // had 4 moons and the new one has 2, slots 2 and 3 are deleted here.
        for (size_t i = size_t(table.iCount); i < table.apr.size(); ++i) {
            delete table.apr[i];
            table.apr[i] = nullptr;
        }
    }
    return true;
}

// Reads the colours back out of the catalogue. Each record is reset first, so what def held before
// does not survive for a material that cannot be captured.
void WorldDef_vCaptureMaterials(WorldDefinition& def) {
    for (int i = 0; i < kWorldMaterialCount; ++i) {
        const cssMaterial* material = Materials_bCatalogueBuilt() ? Materials_pFind(kMaterialKeys[i]) : nullptr;
        WorldMaterialColours& m = def.aMaterials[i];
        m = WorldMaterialColours();
        // A material is taken whole or not at all, because the writer puts out the four colours
        // together.
        if (!material || !material->pDiffuse || !material->pAmbient || !material->pSpecular || !material->pEmissive)
            continue;
        const MaterialColor* from[4] = {material->pDiffuse, material->pAmbient, material->pSpecular,
                                        material->pEmissive};
        float* to[4] = {m.afDiffuse, m.afAmbient, m.afSpecular, m.afEmissive};
        for (int c = 0; c < 4; ++c) {
            to[c][0] = from[c]->r;
            to[c][1] = from[c]->g;
            to[c][2] = from[c]->b;
        }
        m.bPresent = true;
    }
}

// Builds a definition from the loaded scene without changing it; the star directions are adjusted
// in the copy. With no catalogue built the materials are simply marked absent.
WorldDefinition WorldDef_Capture() {
    const WorldObjectClasses& w = g_WorldObjectClasses;
    WorldDefinition def;
    WorldDef_vCaptureMaterials(def);
    for (int section = 0; section < WORLD_CLASS_SECTIONS; ++section) {
        const WorldClassTable& table = w.aTables[section];
        for (int i = 0; i < table.iCount; ++i) {
            const cssObject* object = table.apr[size_t(i)];
            // Entries are numbered by their place in the list when written, so skipping an empty
            // slot closes the gap, which would otherwise end the reading early.
            if (!object) continue;
            WorldClassEntry entry;
            if (kSections[section].bTextured) {
                // Suns and mists keep the model file they were made from
                // (a generated one is written as generated), with the
                // texture they wear.
                const std::string model = size_t(i) < table.asModels.size() ? table.asModels[size_t(i)] : "";
                entry.sModel = model.empty() ? std::string("GENERATED") : model;
                entry.sTexture = size_t(i) < table.asTextures.size() ? table.asTextures[size_t(i)] : "";
            } else {
                entry.sModel = std::string(object->acName) + ".pod";
            }
            entry.rScale = object->rScale;
            def.aClasses[section].push_back(entry);
        }
    }
    for (int i = 0; i < kWorldPlanetTextures; ++i) def.asPlanetTextures[i] = w.asPlanetTextures[i];
    for (int i = 0; i < kWorldCustomTextures; ++i) def.asCustomTextures[i] = w.asCustomTextures[i];
    def.aStarfields = w.aStarfields;
    vUnfixDirections(def.aStarfields);
    return def;
}

bool bSaveWorldDefinition(const char* path, int /*streamFlags*/) {
    // The layers keep what is written.
    vUnfixDirections(g_WorldObjectClasses.aStarfields);
    std::string error;
    // The capture follows the change to the global layers above, so file and memory agree on the
    // directions. A failed write leaves that change in place and logs the reason.
    if (!WorldDef_bWriteFile(path, WorldDef_Capture(), error)) {
        OutputMessage("worlddefinition", __LINE__, "err.txt", "%s", error.c_str());
        return false;
    }
    return true;
}

// Releases classes, star and textures and leaves an empty scene. Pointers and handles are cleared
// as they go, so it can be called again or followed by a new load.
void vFreeWorldObjectClasses() {
    WorldObjectClasses& w = g_WorldObjectClasses;
    // Comes before the deletion below because the log line reads each object's name.
    for (cssObject* object : w.aprAll) {
        if (!object) continue;
        OutputMessage("worlddefinition", __LINE__, "stuff.txt",
                      "--------------------------------------- Destroyed World Object %s", object->acName);
    }
    // Every class stands in its table (the list of all classes holds the
    // same objects); slots past a table's count may hold classes too.
    for (WorldClassTable& table : w.aTables) {
        // Deletes through the tables alone: aprAll holds the same pointers, and deleting there too
        // would free each object twice.
        for (cssObject*& object : table.apr) {
            delete object;
            object = nullptr;
        }
        table.iCount = 0;
        table.asTextures.clear();
        table.asModels.clear();
    }
    w.aprAll.clear();
    w.iAllCount = 0;
    vDestroyStar(w);
    vReleaseTextureHandles(w);
}
