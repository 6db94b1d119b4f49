// The scenario's text member (".txt" beside the trigger file): the texts of
// the DISPLAY TEXT, DISPLAY TEXT BOX and SET LOG ENTRY actions, which their
// saved records leave out, written and read in ActionRegistry order.
#pragma once

#include <cstddef>
#include <string>

// The most entries one text member may hold.
inline constexpr int kScenarioTextMaxEntries = 1 << 20;

// Appends the entries of the registered actions that carry texts, in
// registry order:
//   "DISPLAY TEXT ACTION ID: " id, two line ends, the text in double quotes,
//   three line ends; "TUTORIAL TEXT ACTION ID: " the same for DISPLAY TEXT
//   BOX; "SET LOG ENTRY ACTION ID: " id, two line ends, "NAME:", a line end,
//   the name in double quotes, a line end, "DESCRIPTION:", a line end, the
//   details in double quotes, three line ends.
// A double quote inside a text is written as an apostrophe.
void vWriteScenarioTexts(std::string& out);

// Reads the entries from `data` (what vWriteScenarioTexts writes; the
// objective entries other writers put among them are read and passed over)
// and gives the i-th text entry to the i-th registered action that carries
// texts. Read whole before anything is taken. A text longer than its
// action's field is cut (with a warning); an entry whose stored id differs
// from its action's id, and a count of entries that differs from the count
// of such actions, are warned about and the order decides. False (nothing
// taken, the reason in `why`) for an entry that cannot be read, an unknown
// label, a text without its closing quote, too many entries, or an entry
// whose kind differs from its action's class.
bool bReadScenarioTexts(const char* data, size_t size, std::string* why = nullptr);

// The whole member: "VersionID: " 1 and three line ends, "MAP DESCRIPTION: "
// and the map's description in double quotes, a line end, "MAP OBJECTIVES: "
// and its objectives in double quotes, two line ends, then the entries.
inline constexpr int kScenarioTextVersion = 1;
// The most characters of the map's description and objectives.
inline constexpr int kScenarioMapTextMost = 9999;
void vWriteScenarioTextMember(const std::string& description, const std::string& objectives, std::string& out);
// Reads the member whole (a version other than 1 warns; the map texts are
// cut to kScenarioMapTextMost with a warning), then the entries as
// bReadScenarioTexts does. False with nothing taken, the reason in `why`.
bool bReadScenarioTextMember(const char* data, size_t size, std::string& description, std::string& objectives,
                             std::string* why = nullptr);
