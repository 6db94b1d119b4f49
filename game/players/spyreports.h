// Intelligence reports: a player's spies now and then report on an opponent
// and some reports act on it (prototype research shortened or destroyed,
// support units or spies killed, a technology stolen). The texts come from
// "spy.txt" in the temporary folder; one object holds them for the program.
//
// "spy.txt" (a text stream, separators blank, tab, CR, LF): the report period
// in update ticks, eight cumulative outcome thresholds, then seventeen text
// lists, each a count and that many quoted texts. Reading is bounded: a
// negative period, a count outside 0..kSpyMaxTexts, a text longer than 255
// characters or a short file refuse the file whole, and the reports in use
// stay as they were.
#pragma once

#include <string>
#include <vector>

class cssPlayer;
class cssResearchNode;
class cssStream;
class cssUnitType;

constexpr int kSpyChances = 8;
constexpr int kSpyOutcomes = 9;
constexpr int kSpyTextLists = 17;
constexpr int kSpyTextSize = 256;   // a text and its terminator
constexpr int kSpyMaxTexts = 1000;  // texts of one list
constexpr int kSpyResearchFields = 6;
constexpr int kSpyShipClasses = 4;

// Game events of the reports: the line to the spying player, the line to the victim.
constexpr int kEventSpyReport = 42;
constexpr int kEventSpiedOn = 43;

// The outcomes, in the order of the thresholds.
enum eSpyOutcome {
    kSpyNothing = 0,
    kSpyResearchLevel,
    kSpyPrototype,
    kSpyShipClass,
    kSpyResearchTime,
    kSpyResearchDestroyed,
    kSpySupportUnitsKilled,
    kSpiesCaught,
    kSpyTechStolen,
};

struct cssSpyReports {
    int iPeriod = 0;  // update ticks between rolls; 0: no reports
    float afChance[kSpyChances] = {};
    std::vector<std::string> aTexts[kSpyTextLists];  // list k (1..17) at index k - 1
    std::string asFieldNames[kSpyResearchFields];     // research groups 0..5
    std::string asClassNames[kSpyShipClasses];        // "Fighter", "Corvette", "Capital", "Utility"

    cssSpyReports() { vClear(); }

    // The program's object: cleared, then "spy.txt" of the temporary folder
    // read into it (a missing or refused file leaves it cleared).
    static void vLoad();
    static void vFree();

    // No period, no thresholds, no texts; the names passed through the
    // language table.
    void vClear();
    // Reads the file's values; false, with the cause in the stream and the
    // object unchanged, when refused.
    bool bRead(cssStream& s);
    bool bLoadFile(const char* path);
    void vWrite(cssStream& s) const;
    // Written through a temporary file; false when it could not be.
    bool bWriteFile(const char* path) const;

    // The roll of one period for a spying player (the game random stream).
    void vTick(cssPlayer& spy);
    // The outcome for a float draw in 0..1.
    int iOutcomeFor(float f) const;
    // Makes the report of an outcome (falling back to outcome 0 when the
    // outcome finds nothing); the outcome made.
    int iReport(int outcome, cssPlayer& spy, cssPlayer& victim);

    int iPostGeneralReport(cssPlayer& spy, cssPlayer& victim);
    int iReportResearchLevel(cssPlayer& spy, cssPlayer& victim);
    int iReportPrototype(cssPlayer& spy, cssPlayer& victim);
    int iReportShipClass(cssPlayer& spy, cssPlayer& victim);
    int iReportResearchTime(cssPlayer& spy, cssPlayer& victim);
    int iReportResearchDestroyed(cssPlayer& spy, cssPlayer& victim);
    int iReportSupportUnitsKilled(cssPlayer& spy, cssPlayer& victim);
    int iReportSpiesCaught(cssPlayer& spy, cssPlayer& victim);
    int iReportTechStolen(cssPlayer& spy, cssPlayer& victim);

private:
    // Draws a text of each list, expands and posts them (to spy, to victim).
    void vPostPair(int outcome, cssPlayer& spy, cssPlayer& victim, const cssResearchNode* item,
                   const cssUnitType* type, int number);
    const std::string* pDrawText(int list) const;
};

extern cssSpyReports g_SpyReports;

// Copies `text` into `out` (size bytes) with the first occurrence of each
// macro replaced; a macro without a value stays as it is.
void ExpandReportMacros(const char* text, char* out, int size, const cssPlayer* player, const cssResearchNode* item,
                        const cssUnitType* type, int number, const cssSpyReports& reports = g_SpyReports);

// From an item, the last done item reached by following its first successor
// of the same group (the item itself when that successor is not done).
cssResearchNode* pFindResearchTop(cssResearchNode* item, int group);
