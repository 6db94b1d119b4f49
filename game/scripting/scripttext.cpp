// The scenario's text member: writer and bounded reader.
#include "game/scripting/scripttext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/triggerclasses.h"

namespace {

// Turns the texts of the registered script actions into a labelled text member and back, matching
// entry to action by position, not by id. Writing walks the text-carrying actions and appends one
// entry for each. Reading has two stages: bReadEntries parses the entries into a vector and
// compares their kinds with the actions, and only then does vTakeEntries store the texts. Both
// stages build the action list anew through vTextActions, so the registry must stay unchanged
// between them. For a whole member, the map's description and objectives are parsed before the
// entries but handed out only after these pass.
constexpr const char* kDisplayLabel = "DISPLAY TEXT ACTION ID: ";
constexpr const char* kTutorialLabel = "TUTORIAL TEXT ACTION ID: ";
constexpr const char* kLogLabel = "SET LOG ENTRY ACTION ID: ";
constexpr const char* kObjectiveLabel = "OBJECTIVE ACTION ID: ";

// Decides which actions take part in the positional match. The switches in vWriteScenarioTexts and
// vTakeEntries need a case for each type accepted here: a type without one would write no entry
// yet still use up a place on reading, which shifts the later pairs.
bool bCarriesText(const cssTriggerAction* a) {
    return a->ActionType == ACTION_DISPLAY_TEXT || a->ActionType == ACTION_SET_TUTORIAL_TEXT ||
           a->ActionType == ACTION_SET_LOG_ENTRY;
}

std::vector<cssTriggerAction*> vTextActions() {
    std::vector<cssTriggerAction*> out;
    for (cssTriggerAction* a : ActionRegistry.vObjects())
        if (bCarriesText(a)) out.push_back(a);
    return out;
}

// bQuoted knows no escape and ends a text at the next double quote, so an inner one has to be
// replaced: say "hi" is written as "say 'hi'". Writing also stops at the first zero byte, while
// the closing quote is still added.
void vAppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '\0') break;
        out += c == '"' ? '\'' : c;
    }
    out += '"';
}

// One entry as read.
struct stcTextEntry {
    int iType = -1;  // the action type the label names
    long long iId = 0;
    size_t uAt = 0;  // where the entry starts
    // The second text is filled for log entries only; for the single-text kinds it stays empty.
    std::string first, second;
};

class cssTextReader {
public:
    // Keeps the pointer without copying, so the bytes must outlive the reader. They need no
    // terminator, since each access is checked against the size.
    cssTextReader(const char* data, size_t size) : m_pData(data), m_uSize(size) {}

    // Skips blanks first, so line ends after the last entry count as the end. When it returns
    // false, the position stands on the next entry's first byte, which bReadEntries records for
    // its messages.
    bool bAtEnd() {
        vSkipBlanks();
        return m_uPos >= m_uSize;
    }
    size_t uPos() const { return m_uPos; }

    // A failed match moves past blanks only, so the caller can try one label after another at the
    // same place. The label itself must match byte for byte, including a trailing space if the
    // constant has one.
    bool bLabel(const char* label) {
        vSkipBlanks();
        const size_t n = std::strlen(label);
        // The position never passes the size, so this subtraction cannot wrap, and the length test
        // keeps memcmp inside the data.
        if (m_uSize - m_uPos < n || std::memcmp(m_pData + m_uPos, label, n) != 0) return false;
        m_uPos += n;
        return true;
    }

    bool bNumber(long long& out) {
        vSkipBlanks();
        bool negative = false;
        if (m_uPos < m_uSize && (m_pData[m_uPos] == '-' || m_pData[m_uPos] == '+')) {
            negative = m_pData[m_uPos] == '-';
            ++m_uPos;
        }
        int digits = 0;
        long long value = 0;
        while (m_uPos < m_uSize && m_pData[m_uPos] >= '0' && m_pData[m_uPos] <= '9') {
            // Ten digits reach at most 9999999999, which fits a long long, so the sum below cannot
            // overflow. Leading zeros count as digits too.
            if (++digits > 10) return false;
            value = value * 10 + (m_pData[m_uPos++] - '0');
        }
        if (digits == 0) return false;
        out = negative ? -value : value;
        return true;
    }

    // A text between double quotes (line ends inside it belong to it).
    bool bQuoted(std::string& out) {
        vSkipBlanks();
        if (m_uPos >= m_uSize || m_pData[m_uPos] != '"') return false;
        // With the opening quote as the last byte the search length is zero, nothing is found and
        // the text is refused. For "ab" opening at position 10, the closing quote is at 13, the
        // text is bytes 11 and 12, and reading goes on at 14.
        const void* end = std::memchr(m_pData + m_uPos + 1, '"', m_uSize - m_uPos - 1);
        if (!end) return false;
        const char* close = static_cast<const char*>(end);
        out.assign(m_pData + m_uPos + 1, close);
        m_uPos = static_cast<size_t>(close - m_pData) + 1;
        return true;
    }

private:
    void vSkipBlanks() {
        while (m_uPos < m_uSize && (m_pData[m_uPos] == ' ' || m_pData[m_uPos] == '\t' || m_pData[m_uPos] == '\r' ||
                                    m_pData[m_uPos] == '\n'))
            ++m_uPos;
    }

    const char* m_pData;
    size_t m_uSize;
    size_t m_uPos = 0;
};

// The format may use up to two %lld conversions; with one, the second value is ignored. A null
// target is allowed, and a message is cut at 199 characters.
void vSetWhy(std::string* why, const char* format, long long a, long long b = 0) {
    if (!why) return;
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    *why = text;
}

const char* pcKindName(int type) {
    switch (type) {
        case ACTION_DISPLAY_TEXT:
            return "DISPLAY TEXT";
        case ACTION_SET_TUTORIAL_TEXT:
            return "DISPLAY TEXT BOX";
        case ACTION_SET_LOG_ENTRY:
            return "SET LOG ENTRY";
        default:
            return "?";
    }
}

// Cuts a text to its field, with a warning.
template <class F>
void vTake(F& field, const std::string& text, int id) {
    // One place of the field's capacity is held back, so a capacity of 5000 keeps 4999 characters.
    const size_t most = static_cast<size_t>(F::kCapacity - 1);
    if (text.size() > most)
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                       "Scenario texts: a text of action %d holds %zu characters; "
                       "the first %zu are kept",
                       id, text.size(), most);
    field.text.assign(text, 0, std::min(text.size(), most));
}

}  // namespace

void vWriteScenarioTexts(std::string& out) {
    // The longest head is the log entry's: 25 characters of label, up to 11 for an int and 8 for
    // the name line, 44 in all plus the terminator. A longer label must still fit here, as
    // snprintf would cut it silently.
    char head[64];
    for (cssTriggerAction* a : vTextActions()) {
        switch (a->ActionType) {
            case ACTION_DISPLAY_TEXT:
            case ACTION_SET_TUTORIAL_TEXT: {
                const bool display = a->ActionType == ACTION_DISPLAY_TEXT;
                std::snprintf(head, sizeof head, "%s%d\n\n", display ? kDisplayLabel : kTutorialLabel, a->ActionID);
                out += head;
                // The casts are unchecked and rely on ActionType naming the object's real class.
                vAppendQuoted(out, display ? static_cast<cssDisplayTextAction*>(a)->acText.text
                                           : static_cast<cssTutorialTextAction*>(a)->acText.text);
                out += "\n\n\n";
                break;
            }
            case ACTION_SET_LOG_ENTRY: {
                const auto* log = static_cast<cssSetLogEntryAction*>(a);
                std::snprintf(head, sizeof head, "%s%d\n\nNAME:\n", kLogLabel, a->ActionID);
                out += head;
                vAppendQuoted(out, log->acName.text);
                out += "\nDESCRIPTION:\n";
                vAppendQuoted(out, log->acDetails.text);
                out += "\n\n\n";
                break;
            }
            default:
                break;
        }
    }
}

namespace {

// Reads the entries up to the end and checks them against the actions;
// takes nothing.
bool bReadEntries(cssTextReader& r, std::vector<stcTextEntry>& entries, std::string* why) {
    while (!r.bAtEnd()) {
        stcTextEntry e;
        e.uAt = r.uPos();
        bool pair = false;
        if (r.bLabel(kDisplayLabel)) {
            e.iType = ACTION_DISPLAY_TEXT;
        } else if (r.bLabel(kTutorialLabel)) {
            e.iType = ACTION_SET_TUTORIAL_TEXT;
        } else if (r.bLabel(kLogLabel)) {
            e.iType = ACTION_SET_LOG_ENTRY;
            pair = true;
        } else if (r.bLabel(kObjectiveLabel)) {
            e.iType = ACTION_SET_MISSION_OBJECTIVES;
            pair = true;
        } else {
            vSetWhy(why, "Scenario texts: no entry label at byte %lld", static_cast<long long>(e.uAt));
            return false;
        }
        if (!r.bNumber(e.iId)) {
            vSetWhy(why, "Scenario texts: the id of the entry at byte %lld cannot be read",
                    static_cast<long long>(e.uAt));
            return false;
        }
        bool read = false;
        if (pair) {
            const char* first = e.iType == ACTION_SET_LOG_ENTRY ? "NAME:" : "UMMARY:";
            // The chain stops at the first part that fails, so the parts must stand in exactly
            // this order. Blanks and line ends between them are free, because each call skips them
            // first.
            read = r.bLabel(first) && r.bQuoted(e.first) && r.bLabel("DESCRIPTION:") && r.bQuoted(e.second);
        } else {
            read = r.bQuoted(e.first);
        }
        if (!read) {
            vSetWhy(why,
                    "Scenario texts: the texts of the entry at byte %lld (id %lld) "
                    "cannot be read",
                    static_cast<long long>(e.uAt), e.iId);
            return false;
        }
        // Skipped before the limit and the push, so it takes no place in the order: display,
        // objective, log gives entries 0 and 1.
        if (e.iType == ACTION_SET_MISSION_OBJECTIVES) continue;  // the objective keeps its texts in its record
        // Tested before the push, so exactly kScenarioTextMaxEntries entries are accepted and the
        // next one is refused.
        if (static_cast<int>(entries.size()) >= kScenarioTextMaxEntries) {
            vSetWhy(why, "Scenario texts: more than %lld entries", kScenarioTextMaxEntries);
            return false;
        }
        entries.push_back(std::move(e));
    }
    const std::vector<cssTriggerAction*> actions = vTextActions();
    // Only the shared length is compared. A differing count is no error here; vTakeEntries warns
    // about it.
    const size_t n = std::min(entries.size(), actions.size());
    for (size_t i = 0; i < n; ++i)
        if (entries[i].iType != actions[i]->ActionType) {
            if (why)
                *why = std::string("Scenario texts: entry ") + std::to_string(i) + " is a " +
                       pcKindName(entries[i].iType) + " text but action " + std::to_string(actions[i]->ActionID) +
                       " is a " + pcKindName(actions[i]->ActionType);
            return false;
        }
    return true;
}

// Gives the entries' texts to the actions in order.
void vTakeEntries(const std::vector<stcTextEntry>& entries) {
    const std::vector<cssTriggerAction*> actions = vTextActions();
    // Actions beyond the last entry keep the texts they had, and entries beyond the last action
    // are dropped.
    const size_t n = std::min(entries.size(), actions.size());
    if (entries.size() != actions.size())
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                       "Scenario texts: %zu entries for %zu actions with texts; "
                       "the first %zu are taken",
                       entries.size(), actions.size(), n);
    bool idsWarned = false;
    for (size_t i = 0; i < n; ++i) {
        const stcTextEntry& e = entries[i];
        cssTriggerAction* a = actions[i];
        // Compared as long long, so an id too large for an int counts as different instead of
        // being cut to a matching value. Only the first difference is reported, so one shifted
        // list does not give a warning per entry.
        if (e.iId != a->ActionID && !idsWarned) {
            idsWarned = true;
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "Scenario texts: entry %zu names action %lld, action %d "
                           "stands there; the order decides",
                           i, e.iId, a->ActionID);
        }
        switch (a->ActionType) {
            case ACTION_DISPLAY_TEXT:
                vTake(static_cast<cssDisplayTextAction*>(a)->acText, e.first, a->ActionID);
                break;
            case ACTION_SET_TUTORIAL_TEXT:
                vTake(static_cast<cssTutorialTextAction*>(a)->acText, e.first, a->ActionID);
                break;
            case ACTION_SET_LOG_ENTRY: {
                auto* log = static_cast<cssSetLogEntryAction*>(a);
                vTake(log->acName, e.first, a->ActionID);
                vTake(log->acDetails, e.second, a->ActionID);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

bool bReadScenarioTexts(const char* data, size_t size, std::string* why) {
    // Null data is read as an empty input, which succeeds with no entries and leaves the actions'
    // texts alone.
    cssTextReader r(data, data ? size : 0);
    std::vector<stcTextEntry> entries;
    if (!bReadEntries(r, entries, why)) return false;
    vTakeEntries(entries);
    return true;
}

void vWriteScenarioTextMember(const std::string& description, const std::string& objectives, std::string& out) {
    out += "VersionID: " + std::to_string(kScenarioTextVersion) + "\n\n\n";
    out += "MAP DESCRIPTION: ";
    vAppendQuoted(out, description);
    out += "\nMAP OBJECTIVES: ";
    vAppendQuoted(out, objectives);
    out += "\n\n";
    vWriteScenarioTexts(out);
}

bool bReadScenarioTextMember(const char* data, size_t size, std::string& description, std::string& objectives,
                             std::string* why) {
    cssTextReader r(data, data ? size : 0);
    long long version = 0;
    std::string map[2];
    // The labels are given without their trailing space, since the next read skips blanks anyway.
    // On failure the position shows where reading stopped; for an unterminated map text that is
    // its opening quote.
    if (!r.bLabel("VersionID:") || !r.bNumber(version) || !r.bLabel("MAP DESCRIPTION:") || !r.bQuoted(map[0]) ||
        !r.bLabel("MAP OBJECTIVES:") || !r.bQuoted(map[1])) {
        vSetWhy(why, "Scenario texts: the member's head cannot be read (byte %lld)", static_cast<long long>(r.uPos()));
        return false;
    }
    // Another version only warns and reading goes on, so a member refused further down may already
    // have warned.
    if (version != kScenarioTextVersion) vWarnSaveOutOfSync();
    std::vector<stcTextEntry> entries;
    // Must come before the outputs are assigned, so a bad entry leaves the caller's description
    // and objectives as they were.
    if (!bReadEntries(r, entries, why)) return false;
    for (std::string& text : map)
        if (text.size() > static_cast<size_t>(kScenarioMapTextMost)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "Scenario texts: a map text holds %zu characters; the "
                           "first %d are kept",
                           text.size(), kScenarioMapTextMost);
            text.resize(static_cast<size_t>(kScenarioMapTextMost));
        }
    description = map[0];
    objectives = map[1];
    vTakeEntries(entries);
    return true;
}
