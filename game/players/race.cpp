/*
 * Builds the unit models of a race from its profile file and files them both in the race's section
 * arrays and in the shared g_ModelTables. Key text is parsed into stcRaceModelKey,
 * pNewSectionModel turns that into a cssObject, and vFileModel appends it in slot order. A
 * used-model list limits what is loaded, and vReloadUsedModels later swaps models in place, so it
 * needs an earlier load for its slots and scale. Placeholders fill the slots left out, because
 * slot numbers and table indices must not shift. A separate pair of functions produces the text of
 * a race file and writes it.
 */
#include "game/players/race.h"

#include <algorithm>

#include "game/bodies/body.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/models/object.h"
#include "game/models/sfx.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/shell/config/profilefile.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char* const kRaceSectionNames[kRaceSectionCount] = {"spaceport", "fighter",   "stellar",   "transport",
                                                          "mining",    "personnel", "satellite", "special"};
const char* const kRaceUsedModelLabels[kRaceSectionCount] = {"spaceport", "fighters",  "stellars",   "transports",
                                                             "minings",   "personnel", "satellites", "specials"};
// pcRaceCatalogueFile computes its index from this order, three entries for race 0, three for race
// 1, then one for each later race, so the two must change together.
const char* const kRaceCatalogueFiles[9] = {"ply0min.ini",   "ply0med.ini",   "ply0max.ini",
                                            "ply1min.ini",   "ply1med.ini",   "ply1max.ini",
                                            "plyalien0.ini", "plyalien1.ini", "plyalien2.ini"};

stcModelTables g_ModelTables;

namespace {

// The longest model file name a catalogue key may give.
constexpr size_t kRaceModelNameMax = 63;
// A key's value as the profile reader gives it.
constexpr int kRaceKeyTextSize = 256;

// Models of these two sections are built at half the scale that the file and the loader give;
// pNewSectionModel applies the factor.
bool bHalvedSection(int section) { return section == RACE_SPACEPORT || section == RACE_STELLAR; }

// A text shorter than the prefix does not match, since the comparison meets its ending null first.
// Neither argument may be null.
bool bStartsNoCase(const char* text, const char* prefix) {
    return qel::strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// Only the text is lowered, so the part must be passed in lower case already. A null text counts
// as empty.
bool bContainsNoCase(const char* text, const char* part) {
    const std::string lower = qel::toLower(text ? text : "");
    return lower.find(part) != std::string::npos;
}

// The file name a warning names for a used-model list.
const char* pcUsedListName(const cssStream& s) {
    return s.pcGetFileName() && *s.pcGetFileName() ? s.pcGetFileName() : "used-model list";
}

// The head of a section of the used-model list: its label, n and m.
const qel::RecordDescription<stcUsedSection>& UsedSectionHead() {
    // Built on the first call and shared by bReadUsedModels and vWriteUsedModels, so that reading
    // and writing keep the same field order. The ranges here bound both counts to 0..1024 before
    // any slot is read.
    static const qel::RecordDescription<stcUsedSection> head(
        1, {
               qel::field<&stcUsedSection::acLabel>(""),
               qel::ranged(qel::field<&stcUsedSection::iListed>(" "), 0, kRaceMaxSectionKeys),
               qel::ranged(qel::field<&stcUsedSection::iSlots>(" ", qel::kRecordEndsLine), 0, kRaceMaxSectionKeys),
           });
    return head;
}

cssObject* pNewPlaceholder() {
    // The placeholders draw nothing: the state cache's own table serves them.
    return new cssObject(kRacePlaceholderModel, D3DVECTOR{1.0f, 1.0f, 1.0f}, &StateCache);
}

// The real model of a key, or a placeholder when the key names no plain
// model file.
cssObject* pNewSectionModel(int race, int section, const stcRaceModelKey& key, float scale) {
    // An empty name is how a key that was missing or failed to parse arrives here, because
    // bParseRaceModelKey clears its result before it starts.
    if (key.sModel.empty()) return pNewPlaceholder();
    // All three axes take the same factor: a key scale of 2 with a loader scale of 1.5 gives 3 for
    // a fighter and 1.5 for a spaceport.
    const float half = bHalvedSection(section) ? 0.5f : 1.0f;
    const D3DVECTOR rScale{key.rScale.x * scale * half, key.rScale.y * scale * half, key.rScale.z * scale * half};
    return new cssObject(key.sModel.c_str(), rScale, pGetSectionModelStates(race, section, key.sModel.c_str()));
}

// The key "<section><slot>" read straight from the race file; false (with a
// warning) when it is missing or names no plain model file.
bool bReadSlotKey(const char* raceFile, int section, int slot, stcRaceModelKey& out) {
    char key[48];
    // Section 1 with slot 12 gives the key "fighter12", the same naming the numbered keys of the
    // file use.
    std::snprintf(key, sizeof key, "%s%d", kRaceSectionNames[section], slot);
    char value[kRaceKeyTextSize] = "";
    // A count of 0 covers both a key that is absent and one with an empty value, so the two get
    // the same warning.
    if (GetPrivateProfileStringA(kRaceSectionNames[section], key, "", value, sizeof value, raceFile) == 0) {
        DataWarning(raceFile, "%s: the used-model list names the slot %s, which the file does not have: "
                              "a placeholder takes its place", raceFile, key);
        return false;
    }
    if (!bParseRaceModelKey(value, out)) {
        DataWarning(raceFile, "%s: the key %s names no plain model file: a placeholder takes its place", raceFile,
                    key);
        return false;
    }
    return true;
}

}  // namespace

const char* pcRaceCatalogueFile(int race, int detail) {
    if (race < 0 || race >= kRaceCount) return nullptr;
    // Races 2 to 4 ignore the detail level: race 3 takes entry 7, "plyalien1.ini". For the first
    // two races the level picks within a group of three, so race 1 at level 2 takes entry 1 * 3 +
    // 2 = 5, "ply1max.ini".
    if (race >= 2) return kRaceCatalogueFiles[6 + (race - 2)];
    return kRaceCatalogueFiles[race * 3 + std::clamp(detail, 0, 2)];
}

bool bIsPlaceholderModel(const cssObject* model) {
    // Null gives false, so an empty slot is not taken for a placeholder; callers that want only
    // real models test for null as well.
    return model && qel::strnicmp(model->acName, "dummy", 5) == 0;
}

// --- render state sets --------------------------------------------------------------

cssStates* pGetModelStates(int race, const char* modelName) {
    static const char* const kFamily1[] = {"mds", "mmf", "maf", "mpt", "mdp", "mbase", "mmh", "mqel", "mabs", "mtour"};
    static const char* const kFamily3[] = {"alfgt", "amfgt", "ahfgt", "adstr", "amthr", "aptal", "aenrg"};
    const char* name = modelName ? modelName : "";
    // No prefix of one family is the start of a prefix in another, so the order of these tests
    // does not affect the result. A new prefix must keep that true or be placed with care.
    for (const char* prefix : kFamily1)
        if (bStartsNoCase(name, prefix)) return Presets_pFind("StatesShip0");
    if (bStartsNoCase(name, "alie")) return Presets_pFind("StatesShip1");
    for (const char* prefix : kFamily3)
        if (bStartsNoCase(name, prefix)) return Presets_pFind("StatesShip2");
    return Presets_pFind(race == 0 ? "StatesShip4" : "StatesShip3");
}

cssStates* pGetSpaceportStates(int race) { return Presets_pFind(race == 0 ? "StatesBase0" : "StatesBase1"); }

cssStates* pGetSectionModelStates(int race, int section, const char* modelName) {
    if (section == RACE_SPACEPORT || (section == RACE_SPECIAL && bContainsNoCase(modelName, "sdck")))
        return pGetSpaceportStates(race);
    return pGetModelStates(race, modelName);
}

// --- the world model tables ---------------------------------------------------------

void stcModelTable::vAdd(cssObject* model) {
    // Makes room for the new model and for the null after it: with iCount at 3 the vector gets at
    // least 5 entries, the model goes into entry 3 and entry 4 is left for the null.
    if (apr.size() < size_t(iCount) + 2) apr.resize(size_t(iCount) + 2, nullptr);
    apr[size_t(iCount++)] = model;
}

void stcModelTable::vTerminate() {
    // On a table that has never been filled this leaves one null entry, so a scan that runs up to
    // the null still ends at once.
    if (apr.size() < size_t(iCount) + 1) apr.resize(size_t(iCount) + 1, nullptr);
    apr[size_t(iCount)] = nullptr;
}

int stcModelTable::iFind(const cssObject* model) const {
    for (int i = 0; i < iCount; ++i)
        if (apr[size_t(i)] == model) return i;
    return -1;
}

bool stcModelTable::bRemove(const cssObject* model) {
    const int at = model ? iFind(model) : -1;
    if (at < 0) return false;
    // Every model after this one drops by one index, so an index remembered from before the
    // removal may no longer name the same model. vReplaceLentModel avoids this when there is a
    // successor to put in.
    apr.erase(apr.begin() + at);
    --iCount;
    vTerminate();
    return true;
}

void vLendModelToTable(cssObject* model) {
    if (!model) return;
    g_ModelTables.aprModels.vAdd(model);
    // The null is written on each call, not at the end of a batch, because
    // Players_bGiveModelInstance walks the table up to its null and may follow any single lending.
    g_ModelTables.aprModels.vTerminate();
    g_ModelTables.lent.push_back(model);
}

void vTakeModelFromTable(const cssObject* model) {
    std::vector<const cssObject*>& lent = g_ModelTables.lent;
    const auto it = std::find(lent.begin(), lent.end(), model);
    // Only models recorded as lent go further, so a model owned by the tables cannot be taken out
    // this way and lose its owner.
    if (it == lent.end()) return;
    lent.erase(it);
    g_ModelTables.aprModels.bRemove(model);
}

void vReplaceLentModel(const cssObject* old, cssObject* fresh) {
    std::vector<const cssObject*>& lent = g_ModelTables.lent;
    const auto it = std::find(lent.begin(), lent.end(), old);
    const int at = g_ModelTables.aprModels.iFind(old);
    // A swap in place needs the old model in both lists and a new one to put there. Otherwise the
    // call falls back to taking and lending: a null fresh just removes the old model, and an old
    // one that was not lent just adds the fresh one at the end.
    if (it == lent.end() || at < 0 || !fresh) {
        vTakeModelFromTable(old);
        vLendModelToTable(fresh);
        return;
    }
    *it = fresh;
    g_ModelTables.aprModels.apr[size_t(at)] = fresh;
}

bool Players_bGiveModelInstance(cssBodyTransform* body, const cssUnitType* type) {
    cssBody* drawn = body ? body->pBodyOrNull() : nullptr;
    // A body that already has an instance is left alone, so a second call for it returns false and
    // changes nothing.
    if (!drawn || !type || !type->pModel || drawn->pInstance) return false;
    for (const cssObject* shared : g_ModelTables.aprModels.apr) {
        // The vector may hold spare entries beyond the models filed, so the walk stops at the null
        // and not at the vector's end.
        if (!shared) break;
        // An object without its states is no model a copy can be made of.
        if (shared->pGetModel(0) != type->pModel || !shared->pStates) continue;
        drawn->vSetModelInstance(std::make_unique<cssObject>(shared));
        return true;
    }
    return false;
}

void vFreeModelTables() {
    // The survivors are gathered in a fresh set of tables, which then replaces the old one as a
    // whole. The spaceport and unit tables of that set stay empty, and a lent model may get a
    // lower index: with an owned model at 0 and a lent one at 1, the lent one ends at 0.
    stcModelTables kept;
    const stcModelTable& all = g_ModelTables.aprModels;
    for (int i = 0; i < all.iCount; ++i) {
        cssObject* model = all.apr[size_t(i)];
        const std::vector<const cssObject*>& lent = g_ModelTables.lent;
        // Ownership is decided by the lent list alone: a model of aprModels that is not in it is
        // deleted here. The other two tables need no pass of their own, since vFileModel puts each
        // of their models in aprModels too.
        if (std::find(lent.begin(), lent.end(), model) == lent.end()) {
            delete model;
            continue;
        }
        kept.aprModels.vAdd(model);
        kept.lent.push_back(model);
    }
    if (kept.aprModels.iCount > 0) kept.aprModels.vTerminate();
    g_ModelTables = std::move(kept);
}

// --- reading the race file ----------------------------------------------------------

bool bParseRaceModelKey(const char* record, stcRaceModelKey& out) {
    // Cleared first, so that after any failure below the result has an empty name, which
    // pNewSectionModel answers with a placeholder.
    out = stcRaceModelKey();
    const char* value = pGetKeyValueText(record, "NAME_OBJ");
    if (!value) return false;
    // The name ends at the first blank or tab: from "ship.pod SCALE_OBJ 1 1 1" the length is 8 and
    // the name "ship.pod". A longer name than the limit is refused, not cut short, since a cut
    // name could point at another file.
    const size_t length = std::strcspn(value, " \t");
    if (length == 0 || length > kRaceModelNameMax) return false;
    std::string name(value, length);
    if (!bIsPlainCompanionName(name.c_str())) return false;
    out.sModel = name;
    // Read only once the name has been accepted, so a refused key leaves the scale at zero along
    // with the empty name.
    out.rScale = rGetKeyVector<D3DVECTOR>(record, "SCALE_OBJ");
    return true;
}

std::vector<stcRaceModelKey> ReadRaceSectionKeys(const char* raceFile, const char* section) {
    std::vector<stcRaceModelKey> keys;
    if (!raceFile || !section) return keys;
    ProfileFile file(raceFile, nullptr, 1);
    char** list = file.ppReadNumberedKeys(section);
    if (!list) {
        // None although key 0 is there: the section has more keys than a
        // catalogue takes.
        char probe[2];
        // Tells a section with too many keys from one that is missing, which stays silent. Two
        // characters are enough for the probe: one of text and the ending null, so any value that
        // is not empty returns 1.
        const std::string first = std::string(section) + "0";
        if (GetPrivateProfileStringA(section, first.c_str(), "", probe, sizeof probe, raceFile) != 0)
            DataWarning(raceFile, "%s: the section [%s] has more than %d keys: it gives no model", raceFile, section,
                        kRaceMaxSectionKeys);
        return keys;
    }
    for (char** text = list; *text; ++text) {
        stcRaceModelKey key;
        if (!bParseRaceModelKey(*text, key))
            DataWarning(raceFile, "%s: the key %s%d names no plain model file: a placeholder takes its place",
                        raceFile, section, int(text - list));
        // A key that failed to parse is still pushed, with an empty name. Skipping it would move
        // every later model of the section down one slot.
        keys.push_back(key);
    }
    ProfileFile::vFreeList(list);
    return keys;
}

// --- the used-model list ------------------------------------------------------------

void vWriteUsedModelsTitle(cssStream& s, const char* raceName) {
    char title[128];
    // The dashes add 27 characters, so a name of 64, the most that acRaceName holds, gives 91 and
    // fits; a longer text would be cut at 127.
    std::snprintf(title, sizeof title, "------------%s---------------", raceName ? raceName : "");
    s.vWriteQuoted(title);
    s << "\n";
}

bool bSkipUsedModelsTitle(cssStream& s) {
    char title[128];
    s >> title;
    if (s.bFailed()) s.vNoteFailure("the race title of the used-model list");
    return !s.bFailed();
}

bool bReadUsedModels(cssStream& s, stcUsedModels& out) {
    // Filled in full before it is moved to the caller, so a refusal in a late section cannot leave
    // a list that is half old and half new.
    stcUsedModels read;
    for (int section = 0; section < kRaceSectionCount; ++section) {
        stcUsedSection& part = read.aSections[section];
        if (!UsedSectionHead().bLoadFields(part, s, 1)) {
            s.vNoteFailure("section %s of the used-model list", kRaceUsedModelLabels[section]);
            return false;
        }
        if (part.iListed > part.iSlots) {
            // vFail states what is wrong and vNoteFailure adds the section, so that the caller's
            // warning can give both through pcFailure.
            s.vFail("%d slots listed of %d", part.iListed, part.iSlots);
            s.vNoteFailure("section %s of the used-model list", kRaceUsedModelLabels[section]);
            return false;
        }
        // Starting at -1 lets slot 0 pass the test for ascending order.
        int32_t previous = -1;
        for (int i = 0; i < part.iListed; ++i) {
            int32_t slot = 0;
            s >> slot;
            // Equal slots are refused as well as falling ones. With 5 slots, 1 then 3 is accepted,
            // 3 then 3 fails, and 5 fails as beyond the last slot, 4. The range is tested only
            // when the read succeeded, so that an early end keeps its own failure and is not
            // reported as a bad slot.
            if (!s.bFailed() && (slot <= previous || slot >= part.iSlots))
                s.vFail("slot %d after slot %d of %d slots", slot, previous, part.iSlots);
            if (s.bFailed()) {
                s.vNoteFailure("section %s of the used-model list", kRaceUsedModelLabels[section]);
                return false;
            }
            part.aiSlots.push_back(slot);
            previous = slot;
        }
    }
    out = std::move(read);
    return true;
}

void vWriteUsedModels(cssStream& s, const stcUsedModels& list) {
    for (const stcUsedSection& section : list.aSections) {
        stcUsedSection head = section;
        // The count is taken from the slots themselves, not from the list's iListed, so the head
        // cannot disagree with the lines that follow it.
        head.iListed = int32_t(section.aiSlots.size());
        UsedSectionHead().vDumpFields(head, s, 1);
        for (int32_t slot : section.aiSlots) s << slot << "\n";
    }
}

// --- one race -----------------------------------------------------------------------

stcRace::stcRace()
    : prAllModels(new cssArray(224, true)),
      prSpaceport(new cssArray(4, true)),
      prFighter(new cssArray(32, true)),
      prSatellite(new cssArray(32, true)),
      prStellar(new cssArray(32, true)),
      prTransport(new cssArray(32, true)),
      prMining(new cssArray(32, true)),
      prPersonnel(new cssArray(32, true)),
      prSpecial(new cssArray(32, true)) {}

stcRace::~stcRace() {
    for (cssArray* a : {prAllModels, prSpaceport, prFighter, prSatellite, prStellar, prTransport, prMining, prPersonnel,
                        prSpecial})
        delete a;
}

// The members are declared in another order than eRaceSection (the satellites come third among the
// sections' arrays but are section 6), so the mapping is spelled out here and must not be replaced
// by indexing from the first member.
cssArray* stcRace::prSection(int section) const {
    switch (section) {
        case RACE_SPACEPORT: return prSpaceport;
        case RACE_FIGHTER: return prFighter;
        case RACE_STELLAR: return prStellar;
        case RACE_TRANSPORT: return prTransport;
        case RACE_MINING: return prMining;
        case RACE_PERSONNEL: return prPersonnel;
        case RACE_SATELLITE: return prSatellite;
        case RACE_SPECIAL: return prSpecial;
        default: return nullptr;
    }
}

cssObject* stcRace::pGetModel(int section, int slot) const {
    const cssArray* array = prSection(section);
    // iLast is the highest index in use, so a section has iLast + 1 slots, the number
    // vReloadUsedModels and UsedModels work with.
    if (!array || slot < 0 || slot > array->iLast) return nullptr;
    void* p = array->pGetAt(slot, false);
    return p == CSS_ARRAY_HOLE ? nullptr : static_cast<cssObject*>(p);
}

void stcRace::vClear() {
    for (cssArray* a : {prAllModels, prSpaceport, prFighter, prSatellite, prStellar, prTransport, prMining, prPersonnel,
                        prSpecial})
        a->vClear();
}

// The order of calls decides a model's index in the world tables, so a loader must go section by
// section and slot by slot, placeholders included. The section must be 0..7, because the array is
// used without a null check. The null entries are left to the loader, which writes them after the
// last model.
void stcRace::vFileModel(int section, cssObject* model) {
    prSection(section)->iAdd(model);
    if (section == RACE_SPACEPORT) {
        g_ModelTables.aprSpaceportModels.vAdd(model);
    } else {
        prAllModels->iAdd(model);
        g_ModelTables.aprUnitModels.vAdd(model);
    }
    g_ModelTables.aprModels.vAdd(model);
}

// Adds to what the catalogue and the tables already hold, which is how several races share the
// same tables. Loading a race again without vClear would put its models after the old ones.
void stcRace::vLoadModels(const char* raceFile, float scale) {
    fModelScale = scale;
    for (int section = 0; section < kRaceSectionCount; ++section) {
        for (const stcRaceModelKey& key : ReadRaceSectionKeys(raceFile, kRaceSectionNames[section]))
            vFileModel(section, pNewSectionModel(iRace, section, key, scale));
        if (section == RACE_SPACEPORT)
            g_ModelTables.aprSpaceportModels.vTerminate();
        else
            g_ModelTables.aprUnitModels.vTerminate();
    }
    g_ModelTables.aprModels.vTerminate();
}

// Files as many models per section as the list gives slots, real or not, so the indices of later
// sections and races do not depend on which models are in use. The slots must be ascending and
// below iSlots, as bReadUsedModels ensures.
void stcRace::vFileFromUsedList(const stcUsedModels& list, const char* raceFile, float scale) {
    for (int section = 0; section < kRaceSectionCount; ++section) {
        const stcUsedSection& used = list.aSections[section];
        int last = -1;
        // For slots 1 and 3 of 5 this files a placeholder for 0, the model for 1, a placeholder
        // for 2 and the model for 3; the loop after it fills slot 4. When the inner loop stops,
        // last equals the slot about to be filed.
        for (int32_t slot : used.aiSlots) {
            while (++last < slot) vFileModel(section, pNewPlaceholder());
            stcRaceModelKey key;
            // The result is not needed: on failure the key keeps its empty name and the next line
            // files a placeholder for the slot.
            bReadSlotKey(raceFile, section, slot, key);
            vFileModel(section, pNewSectionModel(iRace, section, key, scale));
        }
        while (++last < used.iSlots) vFileModel(section, pNewPlaceholder());
        if (section == RACE_SPACEPORT)
            g_ModelTables.aprSpaceportModels.vTerminate();
        else
            g_ModelTables.aprUnitModels.vTerminate();
    }
    g_ModelTables.aprModels.vTerminate();
}

void stcRace::vLoadCatalogue(cssStream& usedModels, const char* raceFile, float scale) {
    stcUsedModels list;
    // The list is read and checked to its end before any model is filed, so the full load starts
    // without leftovers of a partial one.
    if (!bReadUsedModels(usedModels, list)) {
        DataWarning(pcUsedListName(usedModels), "%s: the used-model list of race %d (%s) is refused: %s; every model "
                                                "of %s is loaded", pcUsedListName(usedModels), iRace, acRaceName,
                    usedModels.pcFailure(), raceFile ? raceFile : "");
        vLoadModels(raceFile, scale);
        return;
    }
    // Kept for vReloadUsedModels, which is given no scale of its own; the full load above stores
    // it itself.
    fModelScale = scale;
    vFileFromUsedList(list, raceFile, scale);
}

// Puts the model wherever the old one stands, so no index changes. The slot must hold a model
// already, and one that this code owns, since the old one is deleted; vReloadUsedModels calls it
// only for slots where pGetModel found one.
void stcRace::vReplaceModel(int section, int slot, cssObject* model) {
    cssObject* old = pGetModel(section, slot);
    prSection(section)->bSetAt(slot, model, false);
    auto swapIn = [old, model](stcModelTable& table) {
        const int at = table.iFind(old);
        if (at >= 0) table.apr[size_t(at)] = model;
    };
    if (section == RACE_SPACEPORT) {
        swapIn(g_ModelTables.aprSpaceportModels);
    } else {
        swapIn(g_ModelTables.aprUnitModels);
        // The race's list of every model keeps its entries valid too.
        const int at = prAllModels->iFind(old);
        if (at >= 0) prAllModels->bSetAt(at, model, false);
    }
    swapIn(g_ModelTables.aprModels);
    // Deleted last, once neither the catalogue nor the world tables point at it, because the
    // searches above still need its address.
    delete old;
}

// Works on the difference between what is loaded and what the list names: real models that stay
// listed are neither freed nor built again. The number of slots never changes here.
void stcRace::vReloadUsedModels(cssStream& usedModels, const char* raceFile, const std::function<void()>& beforeLoad) {
    stcUsedModels list;
    if (!bReadUsedModels(usedModels, list)) {
        DataWarning(pcUsedListName(usedModels), "%s: the used-model list of race %d (%s) is refused: %s; its models "
                                                "stay as they are", pcUsedListName(usedModels), iRace, acRaceName,
                    usedModels.pcFailure());
        return;
    }
    for (int section = 0; section < kRaceSectionCount; ++section) {
        const stcUsedSection& used = list.aSections[section];
        const int slots = prSection(section)->iLast + 1;
        // A slot that is empty or already a placeholder is left as it is, so no placeholder is
        // needlessly replaced by another.
        auto unload = [&](int slot) {
            cssObject* model = pGetModel(section, slot);
            if (model && !bIsPlaceholderModel(model)) vReplaceModel(section, slot, pNewPlaceholder());
        };
        int last = -1;
        // For slots 1 and 3 of a section with 5, slot 0 is unloaded, 1 is built if needed, 2 is
        // unloaded and 3 is built if needed; the loop at the end then unloads 4. The bounds use
        // the smaller of the list's and the catalogue's numbers, so a list made for a larger
        // section stays within this one.
        for (int32_t slot : used.aiSlots) {
            while (++last < std::min(slot, slots)) unload(last);
            last = slot;
            if (slot >= slots) {
                DataWarning(pcUsedListName(usedModels),
                            "%s: the used-model list names slot %d of section %s of race %d, which has %d slots: "
                            "passed over",
                            pcUsedListName(usedModels), slot, kRaceSectionNames[section], iRace, slots);
                continue;
            }
            // A slot with a real model is already as the list wants it, and an empty slot is
            // passed over too, since null is not a placeholder.
            if (!bIsPlaceholderModel(pGetModel(section, slot))) continue;
            stcRaceModelKey key;
            // On a missing or refused key the placeholder already in the slot simply stays, and
            // beforeLoad does not run for it.
            if (!bReadSlotKey(raceFile, section, slot, key)) continue;
            if (beforeLoad) beforeLoad();
            vReplaceModel(section, slot, pNewSectionModel(iRace, section, key, fModelScale));
        }
        while (++last < std::min(int(used.iSlots), slots)) unload(last);
    }
}

stcUsedModels stcRace::UsedModels() const {
    stcUsedModels list;
    for (int section = 0; section < kRaceSectionCount; ++section) {
        stcUsedSection& used = list.aSections[section];
        qel::copyText(used.acLabel, sizeof used.acLabel, kRaceUsedModelLabels[section]);
        used.iSlots = prSection(section)->iLast + 1;
        for (int slot = 0; slot < used.iSlots; ++slot) {
            cssObject* model = pGetModel(section, slot);
            // Walking the slots upwards yields the ascending order that bReadUsedModels demands
            // when the list is read back.
            if (model && !bIsPlaceholderModel(model)) used.aiSlots.push_back(slot);
        }
        used.iListed = int32_t(used.aiSlots.size());
    }
    return list;
}

void stcRace::vSaveUsedModels(cssStream& s) const { vWriteUsedModels(s, UsedModels()); }

// --- the writer of race model files -------------------------------------------------

std::string sRaceCatalogueText(const stcRaceCatalogueText& catalogue, std::string& why) {
    std::string text;
    for (int section = 0; section < kRaceSectionCount; ++section) {
        std::vector<stcRaceCatalogueKey> keys = catalogue.aSections[section];
        // The section was copied above, so the caller's order is untouched. Sorting also brings
        // equal key numbers together, so that comparing each with its predecessor finds every
        // repeat.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const stcRaceCatalogueKey& a, const stcRaceCatalogueKey& b) { return a.iKey < b.iKey; });
        if (section > 0) text += "\r\n";
        text += std::string("[") + kRaceSectionNames[section] + "]\r\n";
        for (size_t i = 0; i < keys.size(); ++i) {
            const stcRaceCatalogueKey& key = keys[i];
            const char* name = key.sModel.c_str();
            // A blank would end the name early when bParseRaceModelKey reads it, and a line break
            // would split the record, so such names are refused along with those too long for the
            // reader.
            if (!bIsPlainCompanionName(name) || std::strpbrk(name, " \t\r\n=") ||
                key.sModel.size() > kRaceModelNameMax) {
                why = "the model name \"" + key.sModel + "\" is not a plain model file name";
                return std::string();
            }
            if (key.iKey < 0 || key.iKey > kRaceMaxSectionKeys || (i > 0 && keys[i - 1].iKey == key.iKey)) {
                why = qel::format("the key number %d of section %s is out of range or repeated", key.iKey,
                                  kRaceSectionNames[section]);
                return std::string();
            }
            std::string record;
            // Both appends are given a blank as separator; blanks left at the end of the record
            // are trimmed before the line is put together.
            vAppendKeyText(record, "NAME_OBJ", name, " ");
            vAppendKeyVector(record, "SCALE_OBJ", key.rScale.x, key.rScale.y, key.rScale.z, " ");
            while (!record.empty() && record.back() == ' ') record.pop_back();
            text += qel::format("%s%d=%s\r\n", kRaceSectionNames[section], key.iKey, record.c_str());
        }
    }
    return text;
}

bool bWriteRaceCatalogue(const char* path, const stcRaceCatalogueText& catalogue, std::string& why) {
    const std::string text = sRaceCatalogueText(catalogue, why);
    // Empty text can only mean a refusal, for a catalogue without any keys still yields its eight
    // section headings. The reason is already in why, and no file has been touched.
    if (text.empty()) return false;
    if (!qel::fs::writeFileAtomic(path ? path : "", text)) {
        why = std::string("cannot write ") + (path ? path : "");
        return false;
    }
    return true;
}
