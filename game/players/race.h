// The race catalogues: the unit models of each of the five races, read from
// the race's model file, and the three world-wide model tables through which
// bodies, saved games and the editor find a model by number.
//
// A race model file is a private-profile file with the sections
// "spaceport", "fighter", "stellar", "transport", "mining", "personnel",
// "satellite" and "special"; the keys of a section are its name followed by
// 0, 1, 2... up to the first missing number (at most 1024), each holding the
// record "NAME_OBJ <model file> SCALE_OBJ x y z".
//
// A scenario may list the models it uses (the used-model list, part of its
// catalogue usage member): then only those are loaded, and every other slot
// holds a "dummy.pod" placeholder, so that each model keeps its slot number
// and its index in the world tables whatever is loaded.
//
// The catalogues do not own their models; the world tables do
// (vFreeModelTables).
//
// Files from other machines are not trusted:
// - a key must name a plain model file (no folder, drive or ".."; no more
//   than 63 characters); another key, and a listed slot whose key the race
//   file lacks, gets a placeholder, with a warning naming the file, so the
//   slots after it keep their numbers;
// - a used-model list must hold n <= m <= 1024 and ascending slots below m;
//   another is refused whole with a warning naming its file: the loader then
//   loads every model, the swap leaves the catalogue as it is;
// - the swap passes over a listed slot beyond the section's slots (growing
//   a section would move every later model's index), and it replaces a
//   swapped model in the race's list of all models too, which would
//   otherwise keep the destroyed one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/foundation/array.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssUnitType;
class cssObject;
class cssStates;
class cssStream;

constexpr int kRaceCount = 5;
constexpr int kRaceSectionCount = 8;
// A section with more keys than this yields no model.
constexpr int kRaceMaxSectionKeys = 1024;

// The sections in the order they are read and listed.
enum eRaceSection : int {
    RACE_SPACEPORT = 0,
    RACE_FIGHTER,
    RACE_STELLAR,
    RACE_TRANSPORT,
    RACE_MINING,
    RACE_PERSONNEL,
    RACE_SATELLITE,
    RACE_SPECIAL,
};
// Section names of the race model file, by eRaceSection.
extern const char* const kRaceSectionNames[kRaceSectionCount];
// Section labels of the used-model list, by eRaceSection.
extern const char* const kRaceUsedModelLabels[kRaceSectionCount];

// The race model files: races 0 and 1 at the detail levels 0 (min), 1 (med)
// and 2 (max), then the three alien races, which have one file each.
extern const char* const kRaceCatalogueFiles[9];
// The file of a race at a model detail level (clamped to 0..2); null for a
// race outside 0..4.
const char* pcRaceCatalogueFile(int race, int detail);

// The model file of a placeholder, and whether a model is one (its name
// begins with "dummy", case ignored).
constexpr const char* kRacePlaceholderModel = "dummy.pod";
bool bIsPlaceholderModel(const cssObject* model);

// The render state set of a unit model by its name's family (every section
// but "spaceport", and "special" models whose name holds "sdck"): unit set 1
// for "mds", "mmf", "maf", "mpt", "mdp", "mbase", "mmh", "mqel", "mabs",
// "mtour", unit set 2 for "alie", unit set 3 for "alfgt", "amfgt", "ahfgt",
// "adstr", "amthr", "aptal", "aenrg" (each prefix compared over its own
// length, case ignored), otherwise unit set 4, or unit set 5 for race 0.
// Unit sets 1 to 5 are the presets "StatesShip0" to "StatesShip4".
cssStates* pGetModelStates(int race, const char* modelName);
// The spaceport set of the race: "StatesBase0" for race 0, "StatesBase1" for
// the others.
cssStates* pGetSpaceportStates(int race);
// The set a model of the section is built with: the spaceport set for the
// "spaceport" section and for a "special" model whose name holds "sdck"
// (case ignored), else the family set.
cssStates* pGetSectionModelStates(int race, int section, const char* modelName);

// --- the world model tables ---------------------------------------------------------

// A table of models with its count; the entry after the last model is null.
struct stcModelTable {
    std::vector<cssObject*> apr;  // at least iCount + 1 entries once anything was filed
    int32_t iCount = 0;

    cssObject* pGet(int index) const {
        return index >= 0 && index < int(apr.size()) ? apr[size_t(index)] : nullptr;
    }
    // Files a model at the end (the table grows as needed).
    void vAdd(cssObject* model);
    // Writes the null entry after the last model without counting it: the
    // next model filed overwrites it.
    void vTerminate();
    // The index of the model, or -1.
    int iFind(const cssObject* model) const;
    // Takes the model out (the later ones move up); false when not filed.
    bool bRemove(const cssObject* model);
};

struct stcModelTables {
    stcModelTable aprSpaceportModels;  // every race's "spaceport" section
    stcModelTable aprUnitModels;       // every other section, section by section, race by race
    // Every loaded model, in load order: the races' (owned here) and the
    // effect and weapon definitions' (lent by their lists, which own them).
    stcModelTable aprModels;
    std::vector<const cssObject*> lent;  // the models of aprModels owned elsewhere
};
extern stcModelTables g_ModelTables;

// Gives a unit made in the game the model instance it draws: a copy of the
// world table's model whose first model is the one bound to the unit type.
// Nothing for a body that draws no model, a type without a bound model or a
// model the tables do not hold (the body then draws nothing of its own).
// True when the body took an instance.
bool Players_bGiveModelInstance(cssBodyTransform* body, const cssUnitType* type);

// Deletes every model the world tables own and empties them of those; the
// lent models stay filed, in their order. The catalogues that pointed at
// them must be emptied too (stcRace::vClear) or destroyed.
void vFreeModelTables();
// The definition lists lend their models to the model table when a load
// puts them in place and take each back before they free it, so the table
// never holds a freed model. A model taken back that the table does not
// hold is passed over; a model replaced keeps its place.
void vLendModelToTable(cssObject* model);
void vTakeModelFromTable(const cssObject* model);
void vReplaceLentModel(const cssObject* old, cssObject* fresh);

// --- one race -----------------------------------------------------------------------

// One key of a catalogue section as the file gives it.
struct stcRaceModelKey {
    std::string sModel;        // the model file: the text after "NAME_OBJ" up to the next blank
    D3DVECTOR rScale{0, 0, 0}; // the three numbers after "SCALE_OBJ", as written
};

// The keys of one section of a race model file: "<section>0", "<section>1"...
// up to the first missing number. Empty (with a warning naming the file) for
// more than 1024 keys; empty for a missing file or section.
std::vector<stcRaceModelKey> ReadRaceSectionKeys(const char* raceFile, const char* section);
// One key record parsed; false when it names no plain model file (none, a
// path, a name that does not fit a model name).
bool bParseRaceModelKey(const char* record, stcRaceModelKey& out);

// The used-model list of a race, as the scenario's catalogue usage member
// holds it: the race's title (written and read by the world before the
// race's part), then for each section its label, the number n of listed
// slots, the number m of slots the section had, and the n slots in
// ascending order.
struct stcUsedSection {
    char acLabel[32] = "";
    int32_t iListed = 0;
    int32_t iSlots = 0;
    std::vector<int32_t> aiSlots;
};
struct stcUsedModels {
    stcUsedSection aSections[kRaceSectionCount];
};

// The race's title: a quoted line of twelve dashes, the race's name and
// fifteen dashes. The reader drops it (false when the stream failed).
void vWriteUsedModelsTitle(cssStream& s, const char* raceName);
bool bSkipUsedModelsTitle(cssStream& s);
// Reads the eight sections of one race's part. A part whose counts or slots
// break the rules (n <= m <= 1024, slots ascending, each below m) or that
// ends early fails the stream with a message naming the section; `out` is
// then left as it was.
bool bReadUsedModels(cssStream& s, stcUsedModels& out);
// Writes the eight sections of one race's part.
void vWriteUsedModels(cssStream& s, const stcUsedModels& list);

struct stcRace {
    int32_t iRace = 0;          // 0..4, set by the world
    char acRaceName[65] = "";   // copied from the settings by the world
    cssArray* prAllModels;      // every non-spaceport model, in load order
    cssArray* prSpaceport;
    cssArray* prFighter;
    cssArray* prSatellite;
    cssArray* prStellar;
    cssArray* prTransport;
    cssArray* prMining;
    cssArray* prPersonnel;
    cssArray* prSpecial;
    // The model scale the last loader was given; the swap of
    // vReloadUsedModels builds its models with it.
    float fModelScale = 1.0f;

    stcRace();
    ~stcRace();
    stcRace(const stcRace&) = delete;
    stcRace& operator=(const stcRace&) = delete;

    // The array of a section (eRaceSection), null outside 0..7.
    cssArray* prSection(int section) const;
    // The model in a slot of a section, null when none.
    cssObject* pGetModel(int section, int slot) const;
    // Empties the nine arrays (the models stay with the world tables).
    void vClear();

    // Loads every model of the race file into the catalogue and the world
    // tables; each scale multiplied by `scale` (and halved for "spaceport"
    // and "stellar"). A key naming no plain model file gives a placeholder.
    void vLoadModels(const char* raceFile, float scale);
    // Loads only the models the race's part of the used-model list names
    // (the stream stands after the race's title), with placeholders in
    // every other slot. A list that is refused (bad counts, early end) is
    // named in a warning with its file and every model is loaded instead.
    void vLoadCatalogue(cssStream& usedModels, const char* raceFile, float scale);
    // For another scenario: builds the listed models that are placeholders
    // and puts placeholders in place of the unlisted ones, each in the same
    // positions of the catalogue and the world tables. `beforeLoad`, when
    // given, runs before each real model is built (the world opens its model
    // archive and textures there). A refused list changes nothing.
    void vReloadUsedModels(cssStream& usedModels, const char* raceFile,
                           const std::function<void()>& beforeLoad = {});
    // This race's part of the used-model list (without its title): the
    // non-placeholder slots of each section.
    stcUsedModels UsedModels() const;
    void vSaveUsedModels(cssStream& s) const;

private:
    void vFileModel(int section, cssObject* model);
    void vFileFromUsedList(const stcUsedModels& list, const char* raceFile, float scale);
    void vReplaceModel(int section, int slot, cssObject* model);
};

// --- the writer of race model files -------------------------------------------------

// One key of a catalogue to write: its number (keys may leave gaps), the
// model file and the scale written.
struct stcRaceCatalogueKey {
    int iKey = 0;
    std::string sModel;
    D3DVECTOR rScale{1, 1, 1};
};
struct stcRaceCatalogueText {
    std::vector<stcRaceCatalogueKey> aSections[kRaceSectionCount];
};
// The text of a race model file: every section, each key as
// "<section><n>=NAME_OBJ <model> SCALE_OBJ x y z". Empty, with the reason,
// when a model name is not a plain file name or holds a blank, or a key
// number is negative, repeated or beyond 1024.
std::string sRaceCatalogueText(const stcRaceCatalogueText& catalogue, std::string& why);
// Writes the file (temporary name, then rename). False with the reason.
bool bWriteRaceCatalogue(const char* path, const stcRaceCatalogueText& catalogue, std::string& why);
