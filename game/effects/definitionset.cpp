// The definition files' records, models, tables and lists, and their three
// loads (see definitionset.h).
#include "game/effects/definitionset.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/foundation/array.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/models/object.h"
#include "game/models/sfx.h"
#include "game/players/race.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"

// --- records ------------------------------------------------------------------------

bool DefinitionRecordReader::bName(const char* key, std::string& out) const {
    out.clear();
    const char* value = pGetKeyValueText(pcRecord, key);
    if (!value) return false;
    // The name ends at the first blank or tab. An empty or overlong name gives false with out left
    // empty; it is not cut to fit.
    const size_t length = std::strcspn(value, " \t");
    if (length == 0 || length > kDefinitionNameMax) return false;
    out.assign(value, length);
    return true;
}

int DefinitionRecordReader::iInt(const char* key) const { return iGetKeyInt(pcRecord, key); }

D3DVECTOR DefinitionRecordReader::rTriple(const char* key) const { return rGetKeyVector<D3DVECTOR>(pcRecord, key); }

// Returns everything from the value to the end of the record, blanks included, so pairs standing
// after this key become part of its value.
std::string DefinitionRecordReader::sRest(const char* key) const {
    const char* value = pGetKeyValueText(pcRecord, key);
    return value ? std::string(value) : std::string();
}

// On false the plan is already a finished placeholder plan with its problem text, which
// pRecordModel reports. On true only sModel has been filled in.
bool bDefinitionModelName(const DefinitionRecordReader& r, DefinitionModelPlan& plan) {
    std::string name;
    if (!r.bName("NAME_OBJ", name)) {
        plan.bPlaceholder = true;
        plan.sProblem = pGetKeyValueText(r.pcRecord, "NAME_OBJ")
                            ? "NAME_OBJ gives a name longer than " + std::to_string(kDefinitionNameMax) + " characters"
                            : "the record has no NAME_OBJ";
        return false;
    }
    if (!bIsPlainCompanionName(name.c_str())) {
        plan.bPlaceholder = true;
        plan.sProblem = "NAME_OBJ \"" + name + "\" leaves the model folder";
        return false;
    }
    plan.sModel = name;
    return true;
}

namespace {

cssStates* pDefinitionPreset(const char* name) {
    // Presets the catalogue does not hold yet are drawn with the effects' own.
    cssStates* states = Presets_pFind(name);
    return states ? states : Presets_pFind("StatesEffect");
}

}  // namespace

// Points into the settings, so the text changes when the setting does.
const char* pcDefinitionFolder() { return g_Settings.tmp_directory[0] ? g_Settings.tmp_directory : "."; }

// The scale is always 1, whatever scale the load was given.
cssObject* pNewDefinitionPlaceholder() {
    return new cssObject(kDefinitionPlaceholderFile, D3DVECTOR{1.0f, 1.0f, 1.0f}, &StateCache);
}

cssObject* pMakeDefinitionModel(const DefinitionModelPlan& plan) {
    // Tested first, because a refused plan may have its model fields empty. The caller owns the
    // new model in all three cases.
    if (plan.bPlaceholder) return pNewDefinitionPlaceholder();
    if (plan.bGenerated)
        return new cssObject(plan.iKind, plan.sModel.c_str(), plan.sTexture.c_str(), plan.uFlags, plan.iFrames,
                             plan.iRows, plan.rScale, pDefinitionPreset(plan.pcPreset), plan.bSheets ? &plan.sheets : nullptr);
    return new cssObject(plan.sModel.c_str(), plan.rScale, pDefinitionPreset(plan.pcPreset));
}

bool bIsDefinitionPlaceholder(const cssObject* model) {
    return model && qel::strnicmp(model->acName, "dummy", 5) == 0;
}

void vWriteDefinitionUsage(cssStream& s, const char* heading, const DefinitionUsage& usage) {
    s.vWriteQuoted(heading ? heading : "");
    s << "\n";
    for (const DefinitionUsage::Section& section : usage.aSections) {
        s.vWriteQuoted(section.sLabel.c_str());
        s << " " << int32_t(section.aiListed.size()) << " " << int32_t(section.iLength) << "\n";
        for (int number : section.aiListed) s << int32_t(number) << "\n";
    }
}

// --- the set ------------------------------------------------------------------------

DefinitionSet::DefinitionSet(const char* file, const char* logLine, std::vector<DefinitionSection> sections,
                             cssObject** list, int listRoom)
    : m_pcFile(file), m_pcLogLine(logLine), m_sections(std::move(sections)), m_aprList(list), m_iListRoom(listRoom) {}

// Keeps the message in m_problems and also sends it out as a data warning; text beyond 511
// characters is cut.
void DefinitionSet::vProblem(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    m_problems.emplace_back(text);
    // Passed through "%s" so that a percent sign from a path or record is not taken as a format.
    DataWarning(m_pcFile, "%s", text);
}

std::string DefinitionSet::sPath(const char* folder) const {
    return std::string(folder && *folder ? folder : ".") + "\\" + m_pcFile;
}

namespace {
// One counter serves all the sets. It rises once per vFree and once per model that bSync replaces,
// so a holder of model pointers can compare it to learn that some may be gone; entries that are
// merely added do not raise it.
int32_t& rGeneration() {
    static int32_t generation = 0;
    return generation;
}
}  // namespace

int32_t Definitions_iGeneration() { return rGeneration(); }

// The list owns the models and the tables only point at them, so each model is deleted once,
// through the list, and the tables are then just cleared.
void DefinitionSet::vFree() {
    ++rGeneration();
    for (int i = 0; i < m_iListRoom && m_aprList[i]; ++i) {
        StuffOut(m_pcLogLine, m_aprList[i]->acName);
        // The model leaves the model table before it is deleted, so that table is not left with a
        // dead pointer.
        vTakeModelFromTable(m_aprList[i]);
        delete m_aprList[i];
        m_aprList[i] = nullptr;
    }
    m_aprList[m_iListRoom - 1] = nullptr;
    for (const DefinitionSection& section : m_sections) std::fill_n(section.aprTable, section.iRoom, nullptr);
}

// Returns 1 for a usable file, 0 for a refused one (already reported) and -1 when there is none.
// The bytes stay in m_bytes for iKeyLine; the records themselves are read again by path.
int DefinitionSet::iCheckFile(const std::string& path) {
    m_bytes.clear();
    if (!qel::fs::exists(path)) return -1;
    if (qel::fs::isDirectory(path)) {
        vProblem("%s: refused: it is a folder, not a file", path.c_str());
        return 0;
    }
    if (!qel::fs::readFile(path, m_bytes, kDefinitionFileMax)) {
        vProblem("%s: refused: it cannot be read or is larger than %zu KB", path.c_str(), kDefinitionFileMax / 1024);
        return 0;
    }
    const auto zero = std::find(m_bytes.begin(), m_bytes.end(), static_cast<unsigned char>(0));
    if (zero != m_bytes.end()) {
        const int line = 1 + int(std::count(m_bytes.begin(), zero, static_cast<unsigned char>('\n')));
        vProblem("%s line %d: refused: the file holds a zero byte (it is damaged)", path.c_str(), line);
        m_bytes.clear();
        return 0;
    }
    return 1;
}

// Finds the line of a key for the messages, counting from 1; 0 when it is not there or no bytes
// are held. Sections are not looked at, as the key carries its section's name.
int DefinitionSet::iKeyLine(const std::string& key) const {
    int line = 1;
    size_t start = 0;
    const size_t size = m_bytes.size();
    while (start < size) {
        size_t end = start;
        while (end < size && m_bytes[end] != '\n') ++end;
        size_t p = start;
        while (p < end && (m_bytes[p] == ' ' || m_bytes[p] == '\t')) ++p;
        // At least one character must follow the key, and after blanks it must be "=". So
        // "objects1" does not match a line "objects10=...".
        if (end - p > key.size() &&
            qel::strnicmp(reinterpret_cast<const char*>(&m_bytes[p]), key.c_str(), key.size()) == 0) {
            size_t q = p + key.size();
            while (q < end && (m_bytes[q] == ' ' || m_bytes[q] == '\t')) ++q;
            if (q < end && m_bytes[q] == '=') return line;
        }
        start = end + 1;
        ++line;
    }
    return 0;
}

std::string DefinitionSet::sRecord(const std::string& path, int section, int number, bool& present) const {
    const std::string key = std::string(m_sections[size_t(section)].pcName) + std::to_string(number);
    char value[kDefinitionRecordMax + 1] = "";
    // A key with an empty value counts as absent too. A value longer than kDefinitionRecordMax is
    // cut to the buffer.
    present = GetPrivateProfileStringA(m_sections[size_t(section)].pcName, key.c_str(), "", value, sizeof value,
                                       path.c_str()) != 0;
    return value;
}

// Hands back a model even when the record is absent or refused: a placeholder then keeps the
// numbering of the entries intact, and the problem is reported with its line when that is known.
cssObject* DefinitionSet::pRecordModel(const std::string& path, int section, int number, float scale) {
    const DefinitionSection& s = m_sections[size_t(section)];
    bool present = false;
    const std::string record = sRecord(path, section, number, present);
    DefinitionModelPlan plan;
    if (!present) {
        plan.bPlaceholder = true;
        plan.sProblem = "the list names it and the file does not have it";
    } else {
        plan = s.pfnPlan(record.c_str(), scale);
    }
    if (plan.bPlaceholder) {
        const std::string key = std::string(s.pcName) + std::to_string(number);
        const int line = iKeyLine(key);
        if (line > 0)
            vProblem("%s line %d (%s): %s: a placeholder takes its place", path.c_str(), line, key.c_str(),
                     plan.sProblem.c_str());
        else
            vProblem("%s (%s): %s: a placeholder takes its place", path.c_str(), key.c_str(), plan.sProblem.c_str());
    }
    ++m_iMade;
    return pMakeDefinitionModel(plan);
}

// Takes ownership either way: a model that finds no room is deleted, so the pointer must not be
// used after false. One slot of the list is kept for the closing null.
bool DefinitionSet::bAppend(Staging& staging, cssObject* model) {
    if (int(staging.list.size()) >= m_iListRoom - 1) {
        staging.bFull = true;
        delete model;
        return false;
    }
    staging.list.push_back(model);
    return true;
}

void DefinitionSet::vInstall(Staging& staging) {
    // Must come before the copies, since it deletes whatever the list holds. The old models thus
    // live until all the new ones have been made.
    vFree();
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const std::vector<cssObject*>& entries = staging.tables[i];
        std::copy(entries.begin(), entries.end(), m_sections[i].aprTable);
        // Each staged table must hold at most iRoom - 1 entries, or this null would land outside
        // it.
        m_sections[i].aprTable[entries.size()] = nullptr;
    }
    std::copy(staging.list.begin(), staging.list.end(), m_aprList);
    m_aprList[staging.list.size()] = nullptr;
    // The models enter the model table in the list's order.
    for (cssObject* model : staging.list) vLendModelToTable(model);
}

// Reads every section from record 0 to the first gap into a staging, then swaps the whole set at
// once. A refused file leaves the tables alone; a missing one is no failure, but the old models
// are still replaced by whatever the two hooks supplied.
bool DefinitionSet::bLoadAll(const char* folder, float scale) {
    m_problems.clear();
    m_iMade = 0;
    const std::string path = sPath(folder);
    const int check = iCheckFile(path);
    if (check == 0) return false;
    Staging staging;
    staging.tables.resize(m_sections.size());
    for (size_t i = 0; i < m_sections.size(); ++i) {
        // A section filled by the hook is not read from the file, even when the file has it.
        if (bFillSectionInstead(int(i), staging, scale)) continue;
        if (check < 0) continue;
        const DefinitionSection& s = m_sections[i];
        for (int number = 0;; ++number) {
            bool present = false;
            const std::string record = sRecord(path, int(i), number, present);
            if (!present) break;
            // Checked only once the record is known to exist, so a section that fits exactly gives
            // no warning. With iRoom 4, records 0 to 2 are kept and record 3 is reported.
            if (number >= s.iRoom - 1) {
                vProblem("%s line %d (%s%d): the section [%s] holds more than %d records: the rest are not read",
                         path.c_str(), iKeyLine(s.pcName + std::to_string(number)), s.pcName, number, s.pcName,
                         s.iRoom - 1);
                break;
            }
            if (staging.bFull || int(staging.list.size()) >= m_iListRoom - 1) {
                vProblem("%s line %d (%s%d): the file makes more than %d models: the rest are not read", path.c_str(),
                         iKeyLine(s.pcName + std::to_string(number)), s.pcName, number, m_iListRoom - 1);
                staging.bFull = true;
                break;
            }
            cssObject* model = pRecordModel(path, int(i), number, scale);
            // The table keeps this pointer, so the append after it must not fail; the check above
            // has just made sure of room.
            staging.tables[i].push_back(model);
            bAppend(staging, model);
        }
    }
    // Works on the staging while the old tables still stand, so what it changes is installed
    // together with the rest.
    vAfterLoadAll(staging, scale);
    vInstall(staging);
    return true;
}

// Checks everything before a caller touches its tables. With listed nonzero the total must fit the
// list as well; bSync passes 0, because it counts the additional models itself. After a failure
// out may hold the earlier sections.
bool DefinitionSet::bReadUsage(cssStream& s, DefinitionUsage& out, int listed) const {
    out = DefinitionUsage();
    char text[256];
    s >> text;
    if (s.bFailed()) {
        s.vNoteFailure("the heading of the %s list", m_pcFile);
        return false;
    }
    int total = 0;
    for (const DefinitionSection& section : m_sections) {
        DefinitionUsage::Section part;
        int32_t count = 0, length = 0;
        s >> text >> count >> length;
        if (!s.bFailed() && (count < 0 || length < 0 || length > section.iRoom - 1 || count > length))
            s.vFail("%d records listed of %d (a table of [%s] holds at most %d)", count, length, section.pcName,
                    section.iRoom - 1);
        // Sums the sections: with a list room of 10, two sections of 5 are refused, as 10 is more
        // than the 9 usable slots.
        if (!s.bFailed() && listed && total + length > m_iListRoom - 1)
            s.vFail("the list makes more than %d models of %s", m_iListRoom - 1, m_pcFile);
        part.sLabel = text;
        part.iLength = length;
        int32_t previous = -1;
        for (int i = 0; !s.bFailed() && i < count; ++i) {
            int32_t number = 0;
            s >> number;
            // Numbers must rise strictly, and starting from -1 also rules out negative ones. Of a
            // length of 5, 1 and 3 pass, while 3 and 3 or a 5 do not.
            if (!s.bFailed() && (number <= previous || number >= length))
                s.vFail("record %d after record %d of %d", number, previous, length);
            previous = number;
            part.aiListed.push_back(number);
        }
        if (s.bFailed()) {
            s.vNoteFailure("section %s of the %s list", section.pcName, m_pcFile);
            return false;
        }
        total += length;
        out.aSections.push_back(std::move(part));
    }
    return true;
}

// Builds full-length tables in which only the listed records become models. A refused list or file
// changes nothing; when the file is missing, each listed record turns into a reported placeholder.
bool DefinitionSet::bLoadListed(const char* folder, cssStream& s, float scale) {
    m_problems.clear();
    m_iMade = 0;
    DefinitionUsage usage;
    if (!bReadUsage(s, usage, 1)) {
        vProblem("%s: the list of %s is refused (%s): the tables stay as they were",
                 s.pcGetFileName() ? s.pcGetFileName() : "object list", m_pcFile, s.pcFailure());
        return false;
    }
    const std::string path = sPath(folder);
    if (iCheckFile(path) == 0) return false;
    Staging staging;
    staging.tables.resize(m_sections.size());
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const DefinitionUsage::Section& part = usage.aSections[i];
        size_t next = 0;
        for (int entry = 0; entry < part.iLength; ++entry) {
            cssObject* model;
            // One forward pass is enough because the listed numbers rise.
            if (next < part.aiListed.size() && part.aiListed[next] == entry) {
                model = pRecordModel(path, int(i), entry, scale);
                ++next;
            } else {
                model = pNewDefinitionPlaceholder();
                ++m_iMade;
            }
            staging.tables[i].push_back(model);
            // Cannot run out of room, since bReadUsage has checked the total against the list.
            bAppend(staging, model);
        }
    }
    vInstall(staging);
    return true;
}

// Adjusts the live tables in place instead of staging a new set: models already loaded and still
// listed stay, so pointers to them remain good. All refusals come before the first change.
bool DefinitionSet::bSync(const char* folder, cssStream& s, float scale) {
    m_problems.clear();
    m_iMade = 0;
    DefinitionUsage usage;
    if (!bReadUsage(s, usage, 0)) {
        vProblem("%s: the list of %s is refused (%s): the tables stay as they were",
                 s.pcGetFileName() ? s.pcGetFileName() : "object list", m_pcFile, s.pcFailure());
        return false;
    }
    int listCount = 0;
    while (listCount < m_iListRoom - 1 && m_aprList[listCount]) ++listCount;
    // Entries past a table's end are new models: they need room in the list.
    int added = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        int count = 0;
        while (m_sections[i].aprTable[count]) ++count;
        // A shorter table in the list does not count as negative: its surplus entries stay and
        // free no room for another section.
        added += std::max(0, usage.aSections[i].iLength - count);
    }
    // With a list room of 10 and 7 models held, two additions fit and three are refused.
    if (listCount + added > m_iListRoom - 1) {
        vProblem("%s: the list of %s would make more than %d models: the tables stay as they were",
                 s.pcGetFileName() ? s.pcGetFileName() : "object list", m_pcFile, m_iListRoom - 1);
        return false;
    }
    const std::string path = sPath(folder);
    if (iCheckFile(path) == 0) return false;
    // Puts a model into a table entry and takes ownership of it. An old model's place in the list
    // is reused, so the list order holds; a new entry goes to the list's end, for which room was
    // checked above.
    auto replace = [&](cssObject** table, int entry, cssObject* model) {
        cssObject* old = table[entry];
        if (old) {
            for (int k = 0; k < listCount; ++k)
                if (m_aprList[k] == old) m_aprList[k] = model;
            // Both the list and the lent table must point at the new model before the old one is
            // deleted, and the log line still needs the old name.
            vReplaceLentModel(old, model);
            StuffOut(m_pcLogLine, old->acName);
            ++rGeneration();
            delete old;
        } else {
            m_aprList[listCount++] = model;
            m_aprList[listCount] = nullptr;
            vLendModelToTable(model);
        }
        table[entry] = model;
    };
    auto loaded = [](cssObject* model) { return model && !bIsDefinitionPlaceholder(model); };
    for (size_t i = 0; i < m_sections.size(); ++i) {
        cssObject** table = m_sections[i].aprTable;
        const DefinitionUsage::Section& part = usage.aSections[i];
        int count = 0;
        while (table[count]) ++count;
        int previous = -1;
        for (int number : part.aiListed) {
            // An entry that already holds a real model is not read again; an empty one or a
            // placeholder gets its record now.
            if (!loaded(table[number])) replace(table, number, pRecordModel(path, int(i), number, scale));
            // Fills the gap below the listed entry, going downwards, which sets the order of
            // additions to the list. For 1 and 3 listed of 5 in an empty table, the entries are
            // made in the order 1, 0, 3, 2, 4.
            for (int entry = number - 1; entry > previous; --entry)
                if (!table[entry] || loaded(table[entry])) {
                    replace(table, entry, pNewDefinitionPlaceholder());
                    ++m_iMade;
                }
            previous = number;
        }
        // The entries after the last listed number. A real model that is no longer listed gives
        // way to a placeholder, while an existing placeholder stays.
        for (int entry = previous + 1; entry < part.iLength; ++entry)
            if (!table[entry] || loaded(table[entry])) {
                replace(table, entry, pNewDefinitionPlaceholder());
                ++m_iMade;
            }
        // A table that had more entries than the list gives keeps the surplus and its own closing
        // null.
        if (part.iLength >= count) table[part.iLength] = nullptr;
    }
    return true;
}
