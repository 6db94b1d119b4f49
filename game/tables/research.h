// Research trees: the research items of each race, their prerequisites, and
// the files they live in.
//
// - the ".rst" stream (version 6; versions 1 to 5 are read): the players'
//   trees of a scenario, and the race default trees of "default.rst";
// - "restree.txt": the display names and descriptions of the items, one
//   section per race ("VAZTREE" race 0, "ZAVTREE" race 1).
//
// A tree is a node list (appended in file order) whose node data owns one
// cssResearchNode. Linking resolves each item's prerequisite ids to the items
// of the same list and records the followers. Everything read is bounded:
// counts and texts beyond their limits refuse the file with a report (the
// trees in use stay as they were), a prerequisite id that names no item and
// a prerequisite that would close a cycle are reported and dropped.
#pragma once

#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kResearchSaveVersion = 6;
constexpr int kResearchTextVersion = 1;
constexpr int kResearchBonusCount = 27;
constexpr int kResearchDetectedCount = 8;
constexpr int kResearchMaxLinks = 99;       // prerequisites, conditions, followers of one item
constexpr int kMaxResearchTrees = 3;        // race default trees of "default.rst"
constexpr int kMaxResearchPlayers = 8;      // trees of a scenario's ".rst"
constexpr int kMaxResearchNodes = 1000;     // items of one tree
constexpr int kMaxResearchListValues = 1000;  // bonus and detected values read (the rest of a list is dropped)
constexpr int kMaxResearchUnitTypes = 600;  // unlocked or needed unit types of one item
constexpr int kResearchDescriptionSize = 1000;

class cssUnitType;

class cssResearchNode {
public:
    // The defaults, no links.
    cssResearchNode();
    // An unlinked copy: values and texts (the run-time value too), the
    // prerequisite and condition ids, and lists of the same unit types.
    cssResearchNode(const cssResearchNode& other);
    cssResearchNode& operator=(const cssResearchNode&) = delete;
    ~cssResearchNode() = default;

    // Frees the link arrays and empties the unit-type lists (the types stay).
    void vFree();

    char acName[kTableTextSize];                 // display name ("restree.txt")
    char acIntName[kTableTextSize];              // INT_NAME_RESEARCH
    char acDescription[kResearchDescriptionSize];  // "restree.txt"
    int32_t ID_RESEARCH = 0;
    int32_t GROUP_RESEARCH = 0;
    int32_t LEVEL_RESEARCH = 1;
    float TIME_RESEARCH = 0;
    float COST_RESEARCH = 0;
    int32_t bResearched = 0;    // IS_RESERCHED_RESEARCH
    int32_t bResearchable = 1;  // IS_RESERCHABLE_RESEARCH
    // Built by linking: the items that name this one as a prerequisite.
    std::vector<int32_t> aiFollowerIds;
    std::vector<cssResearchNode*> apFollowers;
    std::vector<int32_t> aiPrevIds;      // PREV_RESEARCH
    std::vector<int32_t> aiPrevCondIds;  // PREV_RESEARCH_COND
    std::vector<cssResearchNode*> apPrev;  // built by linking, parallel to aiPrevIds
    int32_t iRunTime = 0;  // copied, never saved
    std::vector<cssUnitType*> apUnlocks;
    std::vector<cssUnitType*> apNeeds;
    int32_t bNeedCondition = 0;
    int32_t iIcon = 0;
    char acHelp[kTableTextSize];
    int32_t bTechFound = 0;
    int32_t iTechSize = -1;
    int32_t iTechType = -1;
    float afBonus[kResearchBonusCount] = {};
    int32_t iAfterBonus = 0;  // saved without a label after the bonuses
    int32_t aiDetected[kResearchDetectedCount] = {};
};

// The race default trees read from "default.rst" and their working copies.
struct cssResearchTrees {
    cssNode* apDefault[kMaxResearchTrees] = {};
    cssNode* apWorking[kMaxResearchTrees] = {};
    int iCount = 0;  // default trees read
};
extern cssResearchTrees g_ResearchTrees;

// Frees every node of a tree and its items.
void vFreeResearchList(cssNode*& list);
void vFreeResearchTrees(cssResearchTrees& trees);
// Appends an item (the list takes it).
void vAppendResearchNode(cssNode*& list, cssResearchNode* node);
// A list of unlinked copies of the list's items, in order.
cssNode* pCopyResearchList(const cssNode* list);

cssResearchNode* pFindResearchNodeById(int id, cssNode* list);
cssResearchNode* pFindResearchNodeByName(const char* name, cssNode* list);

// Resolves the prerequisites of every item of the list to the first item of
// the same list with that id, and records each item as a follower of its
// prerequisites. Earlier links are dropped first. An id that names no item, a
// prerequisite beyond the follower limit and one that would close a cycle
// are reported and removed with their condition id.
void vLinkResearchNodes(cssNode* list);

// The flag on the item and, once each, on every item reachable through its
// followers (...Tree) or its prerequisites (...Prereqs).
void vSetResearchableTree(cssResearchNode* node, int value);
void vSetResearchablePrereqs(cssResearchNode* node, int value);
void vSetResearchedTree(cssResearchNode* node, int value);
void vSetResearchedPrereqs(cssResearchNode* node, int value);

// Table reload: each unlocked and needed unit type becomes its new type
// (dropped when the new tables have none). The world's default trees and
// working copies are repointed by the reload itself; the holders of other
// trees (the players) call this from their reload hook.
void vRepointResearchList(cssNode* list, const UnitTypeRemap& remap);
void vRepointResearchTrees(cssResearchTrees& trees, const UnitTypeRemap& remap);

// --- The ".rst" stream ---------------------------------------------------------------------

// Writes the trees in the current version (" Players: " = count).
void vSaveResearchTrees(cssStream& s, const cssNode* const* trees, int count);

// Reads a ".rst" into fresh lists, one per tree: at most maxTrees (a file
// with more is refused, or, with keepFirst, read up to maxTrees and the rest
// ignored). A researched item is made researchable when researchedMakesResearchable.
// Unit types are found in the game's tables. False, with a report and no
// list returned, when the stream does not hold a whole, well-formed tree set.
bool bReadResearchTrees(cssStream& s, int maxTrees, bool keepFirst, bool researchedMakesResearchable,
                        std::vector<cssNode*>& trees);

// A scenario's ".rst" (when the "load_research_tree" setting is on): the
// players' trees replace `players` (the old lists are freed), and players 0
// and 1's trees are copied into the working copies. Every list is linked.
// False (nothing changed) when the stream is refused or reading is off.
bool bLoadResearchTreeNodes(cssStream& s, std::vector<cssNode*>& players, cssResearchTrees& working = g_ResearchTrees);
// The default research file: the trees replace the race default trees and
// their working copies.
bool bLoadResearchTrees(cssStream& s, cssResearchTrees& trees = g_ResearchTrees);

// Files: the stream opened in the given form (0 text, STREAM_COMPACT); the
// writer goes through a temporary file.
bool bSaveResearchTreeFile(const char* path, int streamFlags, const cssNode* const* trees, int count);
bool bLoadDefaultResearchFile(const char* path, int streamFlags, cssResearchTrees& trees = g_ResearchTrees);

// --- "restree.txt" --------------------------------------------------------------------------

// The section names of races 0 and 1.
extern const char* const kResearchTextSections[2];

// Writes the names and descriptions of two trees (races 0 and 1).
bool bWriteResearchTreeText(const char* path, const cssNode* race0, const cssNode* race1);
// Reads names and descriptions into the default trees in order (and the
// same positions of their working copies). A missing file changes nothing.
void vReadResearchTreeFile(const char* path, cssResearchTrees& trees = g_ResearchTrees);

// One player's tree for the text reader.
struct cssResearchPlayerTree {
    int iRace = 0;
    cssNode* pTree = nullptr;
    cssNode* pWorking = nullptr;  // players 0 and 1: the working copy, or null
};
// Reads the section of each player's race into its tree (and working copy).
// Races without a section in the file keep their texts.
void vReadResearchTreeFile(const char* path, const std::vector<cssResearchPlayerTree>& players);
