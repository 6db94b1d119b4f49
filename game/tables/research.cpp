/*
 * Loads, saves, links and edits the research trees, which are lists of items that name their
 * prerequisites by id in a file and by pointer in memory. Reading and copying produce ids only, so
 * vLinkResearchNodes has to run on a list before its prerequisite and follower pointers are used.
 * A stream is first read into temporary lists, and the caller's trees are replaced only after the
 * whole stream was accepted. Loaded trees exist as a default and a separate working list. The text
 * file then replaces names and descriptions by position, so it depends on the order of the items.
 */
#include "game/tables/research.h"

#include "game/foundation/record.h"
#include "game/shell/config/settings.h"
#include "game/tables/columns.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <cstring>
#include <string>
#include <unordered_set>

cssResearchTrees g_ResearchTrees;

// Indexed by race, 0 or 1. The text writer puts these names in front of each section and the
// reader for players searches for them, so a change here makes existing text files unfindable for
// it.
const char* const kResearchTextSections[2] = {"VAZTREE", "ZAVTREE"};

namespace {

using N = cssResearchNode;

// The labelled values of an item before its link lists, by file version:
// versions 1 and 2 carry the display name and description, version 4 added
// the level, and version 6 the help text in place of an unused int.
const qel::RecordDescription<N>& nodeHead() {
    // Built once, on first use. The rows are in stream order, so moving one changes the format.
    // The numbers at the end of a row are the first version that has the value and the first that
    // no longer has it: 1, 3 means versions 1 and 2. Files from version 3 on therefore bring no
    // display name or description.
    static const qel::RecordDescription<N> d(
        kResearchSaveVersion,
        {
            qel::field<&N::acName>(" RESEARCH NAME: ", qel::kRecordEndsLine, 1, 3),
            qel::field<&N::acIntName>(" INT_NAME_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::acDescription>(" RESEARCH DESCRITION: ", qel::kRecordEndsLine, 1, 3),
            qel::field<&N::ID_RESEARCH>(" ID_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::GROUP_RESEARCH>(" GROUP_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::LEVEL_RESEARCH>(" LEVEL_RESEARCH: ", qel::kRecordEndsLine, 4),
            qel::field<&N::TIME_RESEARCH>(" TIME_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::COST_RESEARCH>(" COST_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::bResearched>(" IS_RESERCHED_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::bResearchable>(" IS_RESERCHABLE_RESEARCH: ", qel::kRecordEndsLine),
            qel::field<&N::bNeedCondition>(" bNeedCondition: ", qel::kRecordEndsLine),
            qel::field<&N::iIcon>(" iIcon: ", qel::kRecordEndsLine),
            qel::field<&N::iRunTime>(" iUnused: ", qel::kRecordEndsLine | qel::kRecordDropped, 1, 6),
            qel::field<&N::acHelp>(" acHelp: ", qel::kRecordEndsLine, 6),
            qel::field<&N::bTechFound>(" bTechFound: ", qel::kRecordEndsLine),
            qel::field<&N::iTechSize>(" iTechSize: ", qel::kRecordEndsLine),
            qel::field<&N::iTechType>(" iTechType: ", qel::kRecordEndsLine),
        });
    return d;
}

// How the reports name a stream: its file when it came from one, so the
// player learns which file is damaged.
std::string shownStream(const cssStream& s) {
    // A stream opened on memory may have no file name, so null and empty both fall back to the
    // general wording.
    const char* file = s.pcGetFileName();
    return file && *file ? std::string("research file ") + file : std::string("research file");
}

// Reads a count; false (reported) when it is negative or above the limit.
bool readCount(cssStream& s, const char* what, int limit, int32_t& count) {
    s >> count;
    // A failed stream is not reported here; bReadResearchTrees does that, as it knows the number
    // of the tree.
    if (s.bFailed()) return false;
    // The limit is checked before a caller reserves memory or loops by the count, so a damaged
    // number cannot ask for billions of entries.
    if (count < 0 || count > limit) {
        vTableReport("%s: %d %s (at most %d); the file is refused", shownStream(s).c_str(), count, what, limit);
        return false;
    }
    return true;
}

// Writes the count and the ids on one line: the ids 3 and 7 become the label followed by "2 3 7".
void writeIds(cssStream& s, const char* label, const std::vector<int32_t>& ids) {
    s << label << static_cast<int32_t>(ids.size());
    for (int32_t id : ids) s << " " << id;
    s << "\n";
}

bool readIds(cssStream& s, const char* what, std::vector<int32_t>& ids) {
    int32_t n = 0;
    if (!readCount(s, what, kResearchMaxLinks, n)) return false;
    // The list gets its full size first and is then filled in place. If the stream fails midway
    // the remaining entries are meaningless, and the false result makes the caller throw the item
    // away.
    ids.assign(static_cast<size_t>(n), 0);
    for (int32_t& id : ids) s >> id;
    return !s.bFailed();
}

// Stores each type by name and category, since pointers mean nothing in a file. Entries must not
// be null; readTypes and vRepointResearchList add only types that were found.
void writeTypes(cssStream& s, const char* label, const std::vector<cssUnitType*>& types) {
    s << label << static_cast<int32_t>(types.size());
    for (const cssUnitType* u : types) {
        s << " ";
        s.vWriteQuoted(u->acName);
        s << "\n";
        s << " " << u->iCategory;
    }
    s << "\n";
}

// Unit types and prerequisites that a file names but that do not exist: the
// first few are named in the reports, the rest only counted.
constexpr int kNamedDrops = 10;

// Appends to `types`, so it expects the empty list of a new item. `unknown` runs on across all
// items of the file, which limits the named reports per file and not per list.
bool readTypes(cssStream& s, const char* what, std::vector<cssUnitType*>& types, int& unknown) {
    int32_t n = 0;
    if (!readCount(s, what, kMaxResearchUnitTypes, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        char name[kTableTextSize] = "";
        int32_t category = 0;
        s >> name >> category;
        if (s.bFailed()) return false;
        // Name and category are both read by now, so skipping leaves the stream at the next entry.
        // A category above the range is passed over without being counted; a negative one goes on
        // to the lookup.
        if (category >= kUnitCategories) continue;
        if (cssUnitType* u = pGetUnitTypeByName(name, category))
            types.push_back(u);
        else if (++unknown <= kNamedDrops)
            vTableReport("%s: the unit type \"%s\" (category %d) does not exist; dropped", shownStream(s).c_str(), name, category);
    }
    return true;
}

// A counted list of values of which the first `kept` are stored.
template <class V, size_t K>
bool readValues(cssStream& s, const char* what, V (&into)[K]) {
    int32_t n = 0;
    if (!readCount(s, what, kMaxResearchListValues, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        V v{};
        s >> v;
        // Values beyond the array are still read, to bring the stream to the next field: with room
        // for 3 and a count of 5, the last two are dropped. With a count of 2 the third entry
        // keeps its default.
        if (static_cast<size_t>(i) < K) into[i] = v;
    }
    return !s.bFailed();
}

// Writes the array's full size as the count, so readValues can still read the file after the size
// of the array has changed.
template <class V, size_t K>
void writeValues(cssStream& s, const char* label, const V (&values)[K]) {
    s << label << static_cast<int32_t>(K);
    for (const V& v : values) s << " " << v;
    s << "\n";
}

// The order must match loadNode step by step. The newest layout is written even for items that
// came from an older file. Followers are left out because linking derives them from the
// prerequisites.
void saveNode(cssStream& s, const N& n) {
    nodeHead().vDumpFields(n, s, kResearchSaveVersion);
    writeIds(s, " PREV_RESEARCH: ", n.aiPrevIds);
    writeIds(s, " PREV_RESEARCH_COND: ", n.aiPrevCondIds);
    writeTypes(s, " Unlocks: ", n.apUnlocks);
    writeTypes(s, " Needs: ", n.apNeeds);
    writeValues(s, " Bonus: ", n.afBonus);
    s << " " << n.iAfterBonus << "\n";
    writeValues(s, " Detected: ", n.aiDetected);
    s.vSaveEnd();
}

// One item in the layout of `version`; false when the stream failed or a
// count was refused.
bool loadNode(cssStream& s, int version, N& n, int& unknownTypes) {
    if (!nodeHead().bLoadFields(n, s, version)) return false;
    if (!readIds(s, "prerequisites", n.aiPrevIds)) return false;
    if (version < 2) {
        // Version 1 has no conditions. One 0 per prerequisite keeps the two lists the same length,
        // which linking relies on when it erases from both by one index.
        n.aiPrevCondIds.assign(n.aiPrevIds.size(), 0);
    } else if (!readIds(s, "prerequisite conditions", n.aiPrevCondIds)) {
        return false;
    }
    if (!readTypes(s, "unlocked unit types", n.apUnlocks, unknownTypes) ||
        !readTypes(s, "needed unit types", n.apNeeds, unknownTypes))
        return false;
    if (!readValues(s, "bonus values", n.afBonus)) return false;
    s >> n.iAfterBonus;
    // Detected values exist from version 5 on; items of older files keep their defaults.
    if (version > 4 && !readValues(s, "detected values", n.aiDetected)) return false;
    s.vLoadEnd();
    return !s.bFailed();
}

// Passes over nodes without an item. The list is const but the items are handed out as changeable,
// which linking and repointing need. `f` must not free the node it is called for, because pNext is
// read afterwards.
template <class F>
void forEachNode(const cssNode* list, F&& f) {
    for (const cssNode* p = list; p; p = p->pNext)
        if (p->pData) f(*static_cast<N*>(p->pData));
}

// Sets the flag on the item and every item reachable through `next`, each once.
void setReachable(N* start, int value, int32_t N::*flag, std::vector<N*> N::*next) {
    if (!start) return;
    std::unordered_set<N*> seen;
    // An explicit stack instead of recursion, so that a long chain of items does not deepen the
    // call stack.
    std::vector<N*> stack{start};
    while (!stack.empty()) {
        N* n = stack.back();
        stack.pop_back();
        // An item can be pushed more than once: if B and C both lead to D, D is on the stack twice
        // and its second turn ends here. The same check would end a walk round a cycle.
        if (!n || !seen.insert(n).second) continue;
        n->*flag = value;
        for (N* m : n->*next) stack.push_back(m);
    }
}

// True when `to` is reached from `from` through prerequisites.
bool reaches(N* from, const N* to) {
    std::unordered_set<N*> seen;
    std::vector<N*> stack{from};
    while (!stack.empty()) {
        N* n = stack.back();
        stack.pop_back();
        // The start itself is compared too, so an item that names itself as a prerequisite counts
        // as reached and the link is refused.
        if (n == to) return true;
        if (!n || !seen.insert(n).second) continue;
        for (N* m : n->apPrev) stack.push_back(m);
    }
    return false;
}

void freeTrees(std::vector<cssNode*>& trees) {
    for (cssNode*& t : trees) vFreeResearchList(t);
    trees.clear();
}

}  // namespace

// --- Items ------------------------------------------------------------------------------------

cssResearchNode::cssResearchNode() {
    acName[0] = 0;
    acIntName[0] = 0;
    acDescription[0] = 0;
    acHelp[0] = 0;
}

// Copies the ids but leaves the follower ids and both pointer lists empty, because those pointers
// lead into the source's list. The copy needs vLinkResearchNodes on its own list. Unit type
// pointers are copied as they are, so both items refer to the same types.
cssResearchNode::cssResearchNode(const cssResearchNode& o)
    : ID_RESEARCH(o.ID_RESEARCH),
      GROUP_RESEARCH(o.GROUP_RESEARCH),
      LEVEL_RESEARCH(o.LEVEL_RESEARCH),
      TIME_RESEARCH(o.TIME_RESEARCH),
      COST_RESEARCH(o.COST_RESEARCH),
      bResearched(o.bResearched),
      bResearchable(o.bResearchable),
      aiPrevIds(o.aiPrevIds),
      aiPrevCondIds(o.aiPrevCondIds),
      iRunTime(o.iRunTime),
      apUnlocks(o.apUnlocks),
      apNeeds(o.apNeeds),
      bNeedCondition(o.bNeedCondition),
      iIcon(o.iIcon),
      bTechFound(o.bTechFound),
      iTechSize(o.iTechSize),
      iTechType(o.iTechType),
      iAfterBonus(o.iAfterBonus) {
    std::memcpy(acName, o.acName, sizeof acName);
    std::memcpy(acIntName, o.acIntName, sizeof acIntName);
    std::memcpy(acDescription, o.acDescription, sizeof acDescription);
    std::memcpy(acHelp, o.acHelp, sizeof acHelp);
    std::memcpy(afBonus, o.afBonus, sizeof afBonus);
    std::memcpy(aiDetected, o.aiDetected, sizeof aiDetected);
}

// Empties the lists without deleting what the pointers lead to: linked items belong to their
// research list and the unit types are only referred to. Texts and numbers stay.
void cssResearchNode::vFree() {
    aiFollowerIds.clear();
    apFollowers.clear();
    aiPrevIds.clear();
    aiPrevCondIds.clear();
    apPrev.clear();
    apUnlocks.clear();
    apNeeds.clear();
}

// --- Lists ------------------------------------------------------------------------------------

void vFreeResearchList(cssNode*& list) { vFreeOwnedList<N>(list); }

void vFreeResearchTrees(cssResearchTrees& trees) {
    for (cssNode*& l : trees.apDefault) vFreeResearchList(l);
    for (cssNode*& l : trees.apWorking) vFreeResearchList(l);
    // With a count of 0 the text reader, which stops at iCount, no longer touches any tree.
    trees.iCount = 0;
}

// The new cssNode hooks itself into `list`, so its address is not kept here. From now on the item
// is freed together with the list and must not be deleted by the caller.
void vAppendResearchNode(cssNode*& list, cssResearchNode* node) { new cssNode(list, node, true); }

// The caller owns the result and has to link it before use. An empty list gives null.
cssNode* pCopyResearchList(const cssNode* list) {
    cssNode* copy = nullptr;
    forEachNode(list, [&](const N& n) { vAppendResearchNode(copy, new N(n)); });
    return copy;
}

// If two items share an id the first in the list wins, so prerequisites that name this id are
// linked to that one.
cssResearchNode* pFindResearchNodeById(int id, cssNode* list) {
    for (cssNode* p = list; p; p = p->pNext)
        if (N* n = static_cast<N*>(p->pData); n && n->ID_RESEARCH == id) return n;
    return nullptr;
}

cssResearchNode* pFindResearchNodeByName(const char* name, cssNode* list) {
    if (!name) return nullptr;
    for (cssNode* p = list; p; p = p->pNext)
        if (N* n = static_cast<N*>(p->pData); n && std::strcmp(n->acName, name) == 0) return n;
    return nullptr;
}

void vLinkResearchNodes(cssNode* list) {
    // All items are cleared before any is linked. The second pass adds followers to items anywhere
    // in the list, and clearing there would wipe entries made a moment before. It also allows the
    // function to run again on a linked list.
    forEachNode(list, [](N& n) {
        n.aiFollowerIds.clear();
        n.apFollowers.clear();
        n.apPrev.clear();
        // A list written before conditions existed may lack some.
        n.aiPrevCondIds.resize(n.aiPrevIds.size(), 0);
    });
    int dropped = 0;
    forEachNode(list, [list, &dropped](N& n) {
        // The header has no increment: after a drop the next prerequisite has moved to index i.
        // With ids 5, 9, 7 and no item 9, index 1 is looked at twice, first as 9 and then as 7.
        for (size_t i = 0; i < n.aiPrevIds.size();) {
            const int32_t id = n.aiPrevIds[i];
            N* prev = pFindResearchNodeById(id, list);
            // The cycle test sees only links accepted so far, so the link that would close a
            // circle is the one refused. If item 1 needs 2 and item 2 needs 1, item 1 gets its
            // link first; then 2 is reached from 1 and the prerequisite of item 2 is dropped.
            const char* why = nullptr;
            if (!prev)
                why = "names no research item";
            else if (prev->apFollowers.size() >= static_cast<size_t>(kResearchMaxLinks))
                why = "has too many followers";
            else if (reaches(prev, &n))
                why = "would make the item its own prerequisite";
            if (why) {
                if (++dropped <= kNamedDrops)
                        vTableReport("research item %d (\"%s\"): prerequisite %d %s; dropped", n.ID_RESEARCH, n.acIntName,
                                 id, why);
                n.aiPrevIds.erase(n.aiPrevIds.begin() + static_cast<long>(i));
                // The condition goes with its prerequisite, otherwise the later conditions would
                // belong to the wrong ids.
                n.aiPrevCondIds.erase(n.aiPrevCondIds.begin() + static_cast<long>(i));
                continue;
            }
            // Both directions are entered together. As refused ids were erased, apPrev ends up
            // with the same length and order as aiPrevIds and aiPrevCondIds.
            n.apPrev.push_back(prev);
            prev->aiFollowerIds.push_back(n.ID_RESEARCH);
            prev->apFollowers.push_back(&n);
            ++i;
        }
    });
    if (dropped > kNamedDrops) vTableReport("research tree: %d prerequisites in all dropped", dropped);
}

// Changes the item itself and whatever builds on it, directly or through other items. The list
// must be linked; a null item changes nothing.
void vSetResearchableTree(cssResearchNode* node, int value) {
    setReachable(node, value, &N::bResearchable, &N::apFollowers);
}
// Goes the other way, to the item and what it depends on.
void vSetResearchablePrereqs(cssResearchNode* node, int value) {
    setReachable(node, value, &N::bResearchable, &N::apPrev);
}
// Touches only the researched flag; bResearchable has to be set separately where both are wanted.
void vSetResearchedTree(cssResearchNode* node, int value) {
    setReachable(node, value, &N::bResearched, &N::apFollowers);
}
void vSetResearchedPrereqs(cssResearchNode* node, int value) {
    setReachable(node, value, &N::bResearched, &N::apPrev);
}

void vRepointResearchList(cssNode* list, const UnitTypeRemap& remap) {
    forEachNode(list, [&remap](N& n) {
        for (std::vector<cssUnitType*>* types : {&n.apUnlocks, &n.apNeeds}) {
            // Rebuilt instead of patched in place: types for which the remap finds nothing fall
            // out, and the others keep their order.
            std::vector<cssUnitType*> fresh;
            for (cssUnitType* u : *types)
                if (cssUnitType* v = remap.pFind(u)) fresh.push_back(v);
            *types = std::move(fresh);
        }
    });
}

void vRepointResearchTrees(cssResearchTrees& trees, const UnitTypeRemap& remap) {
    for (cssNode* l : trees.apDefault) vRepointResearchList(l, remap);
    // The working lists hold their own copies of the type pointers, so repointing the default
    // lists alone would leave them on the old types.
    for (cssNode* l : trees.apWorking) vRepointResearchList(l, remap);
}

// --- The ".rst" stream ----------------------------------------------------------------------

void vSaveResearchTrees(cssStream& s, const cssNode* const* trees, int count) {
    // The version has to come first, since the reader chooses the layout of each item by it.
    s << " Version: " << static_cast<int32_t>(kResearchSaveVersion) << "\n";
    s << " Players: " << static_cast<int32_t>(count) << "\n";
    for (int i = 0; i < count; ++i) {
        // The reader takes exactly this many items, so the number must agree with the items
        // written below.
        s << " Count: " << static_cast<int32_t>(iCountNodes(trees[i])) << "\n";
        forEachNode(trees[i], [&s](const N& n) { saveNode(s, n); });
    }
    s.vSaveEnd();
}

// On success the caller owns the lists in `trees`, which are not linked yet; on failure `trees` is
// empty. With keepFirst surplus trees are ignored, without it they make the file invalid.
bool bReadResearchTrees(cssStream& s, int maxTrees, bool keepFirst, bool researchedMakesResearchable,
                        std::vector<cssNode*>& trees) {
    trees.clear();
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) {
        vTableReport("%s: no version; the file is refused", shownStream(s).c_str());
        return false;
    }
    bCheckSaveVersion(version, kResearchSaveVersion);
    int32_t count = 0;
    s >> count;
    if (s.bFailed() || count < 0 || (!keepFirst && count > maxTrees)) {
        vTableReport("%s: %d trees (at most %d); the file is refused", shownStream(s).c_str(), count, maxTrees);
        return false;
    }
    // Only reached with keepFirst. Reading stops after maxTrees trees and the rest of the stream
    // stays unread.
    if (count > maxTrees) {
        vTableReport("%s: %d trees; the trees after the first %d are ignored", shownStream(s).c_str(), count, maxTrees);
        count = maxTrees;
    }
    int unknownTypes = 0;
    for (int32_t t = 0; t < count; ++t) {
        cssNode* list = nullptr;
        int32_t nodes = 0;
        bool ok = readCount(s, "research items in a tree", kMaxResearchNodes, nodes);
        for (int32_t i = 0; ok && i < nodes; ++i) {
            N* n = new N();
            ok = loadNode(s, version, *n, unknownTypes);
            if (!ok) {
                // The item is not in the list yet, so freeing the list would miss it.
                delete n;
                break;
            }
            // Wanted only for player trees, where a finished item must also count as available.
            if (researchedMakesResearchable && n->bResearched) n->bResearchable = 1;
            vAppendResearchNode(list, n);
        }
        // Added before the check, so that freeTrees also releases a list that was only partly
        // read. A tree without items is added as null, which keeps later trees at their index.
        trees.push_back(list);
        if (!ok) {
            // A refused count was already reported by readCount; this report is for a stream that
            // failed.
            if (s.bFailed()) vTableReport("%s: tree %d is cut short or damaged; the file is refused", shownStream(s).c_str(), t);
            freeTrees(trees);
            return false;
        }
    }
    // With 12 unknown types the first ten are named one by one and this line gives the total of
    // 12.
    if (unknownTypes > kNamedDrops)
        vTableReport("%s: %d unit types in all do not exist; dropped", shownStream(s).c_str(), unknownTypes);
    s.vLoadEnd();
    return true;
}

bool bLoadResearchTreeNodes(cssStream& s, std::vector<cssNode*>& players, cssResearchTrees& working) {
    // With the setting off nothing is read and the stream stays where it was.
    if (!g_Settings.Scenario.load_research_tree) return false;
    std::vector<cssNode*> read;
    if (!bReadResearchTrees(s, kMaxResearchPlayers, false, true, read)) return false;
    // The old trees go only now, after the new ones were read completely; a refused file leaves
    // them untouched.
    freeTrees(players);
    players = read;
    for (size_t p = 0; p < players.size(); ++p) {
        vLinkResearchNodes(players[p]);
        if (p < 2) {
            vFreeResearchList(working.apWorking[p]);
            // Copied after linking, so prerequisites dropped there are already gone from the ids
            // and are not reported a second time. The copy carries no pointers and is linked by
            // itself.
            working.apWorking[p] = pCopyResearchList(players[p]);
            vLinkResearchNodes(working.apWorking[p]);
        }
    }
    return true;
}

bool bLoadResearchTrees(cssStream& s, cssResearchTrees& trees) {
    std::vector<cssNode*> read;
    if (!bReadResearchTrees(s, kMaxResearchTrees, true, false, read)) return false;
    vFreeResearchTrees(trees);
    // At most kMaxResearchTrees lists were read, so the indexes below stay under that limit.
    trees.iCount = static_cast<int>(read.size());
    for (size_t t = 0; t < read.size(); ++t) {
        trees.apDefault[t] = read[t];
        // The working list is a separate copy: flags changed in it during play leave the default
        // list as loaded.
        trees.apWorking[t] = pCopyResearchList(read[t]);
        vLinkResearchNodes(trees.apDefault[t]);
        vLinkResearchNodes(trees.apWorking[t]);
    }
    return true;
}

bool bSaveResearchTreeFile(const char* path, int streamFlags, const cssNode* const* trees, int count) {
    cssStream s;
    // Only the compact bit is taken from streamFlags; other bits cannot change how the file is
    // opened.
    if (!s.bOpen(STREAM_SAVE | (streamFlags & STREAM_COMPACT), path, STREAM_SEPARATORS)) return false;
    vSaveResearchTrees(s, trees, count);
    // The result of closing is the result of the save.
    return s.bClose();
}

bool bLoadDefaultResearchFile(const char* path, int streamFlags, cssResearchTrees& trees) {
    cssStream s;
    // The caller has to name the form the file was saved in. If opening or reading fails, `trees`
    // keeps its content.
    if (!s.bOpen(STREAM_LOAD | (streamFlags & STREAM_COMPACT), path, STREAM_SEPARATORS)) {
        vTableReport("the research file %s cannot be read", path ? path : "");
        return false;
    }
    const bool ok = bLoadResearchTrees(s, trees);
    s.vFree();
    return ok;
}

// --- "restree.txt" -------------------------------------------------------------------------

bool bWriteResearchTreeText(const char* path, const cssNode* race0, const cssNode* race1) {
    static const char* const kHeadings[2] = {"---------------RUDIRI TREE--------------------",
                                             "---------------ZAVURUZI TREE--------------------"};
    cssStream s;
    if (!s.bOpen(STREAM_SAVE, path, STREAM_SEPARATORS)) return false;
    s << " Version: " << static_cast<int32_t>(kResearchTextVersion) << "\n";
    s << " Players: " << static_cast<int32_t>(2) << "\n\n";
    const cssNode* trees[2] = {race0, race1};
    for (int p = 0; p < 2; ++p) {
        s.vWriteQuoted(kHeadings[p]);
        // The section name comes directly before the items, so a reader that has found it can go
        // straight on with their texts.
        s.vWriteQuoted(kResearchTextSections[p]);
        s << "\n";
        // No ids are written: names and descriptions find their items by position alone, so the
        // order must be that of the trees they are later read into.
        forEachNode(trees[p], [&s](const N& n) {
            s << " RESEARCH NAME: ";
            s.vWriteQuoted(n.acName);
            s << "\n RESEARCH DESCRITION: ";
            s.vWriteQuoted(n.acDescription);
            s << "\n\n";
        });
    }
    return s.bClose();
}

namespace {

bool openText(cssStream& s, const char* path) {
    // A missing file is not an error and gives no report; the items simply keep their texts.
    if (!path || !qel::fs::exists(path)) return false;
    if (s.bOpen(STREAM_LOAD, path, " \t\r\n")) return true;
    // There but not readable (a folder, a pipe, a device): named, not taken.
    vTableReport("the research text file %s cannot be read; the names and descriptions stay as they are", path);
    return false;
}

// Reads the name and description of each item of `tree` in order into the
// item and the same position of `working`; stops at the first pair that
// cannot be read (reported; the items after it keep their texts).
void readTexts(cssStream& s, cssNode* tree, cssNode* working, const char* path) {
    cssNode* w = working;
    // `w` moves in step with `p`. If the working list is shorter or absent, `w` stays null and
    // only the main item gets the texts.
    for (cssNode* p = tree; p; p = p->pNext, w = w ? w->pNext : nullptr) {
        char name[kTableTextSize];
        char description[kResearchDescriptionSize];
        s.bReadText(name, sizeof name);
        s.bReadText(description, sizeof description);
        // Both texts are read into local buffers and checked first, so an item never gets a new
        // name with its old description.
        if (s.bFailed()) {
            vTableReport("%s: the texts end early or are too long; later research items keep their texts", path);
            return;
        }
        for (cssNode* target : {p, w}) {
            if (!target || !target->pData) continue;
            N* n = static_cast<N*>(target->pData);
            qel::copyText(n->acName, sizeof n->acName, name);
            qel::copyText(n->acDescription, sizeof n->acDescription, description);
        }
    }
}

}  // namespace

void vReadResearchTreeFile(const char* path, cssResearchTrees& trees) {
    cssStream s;
    if (!openText(s, path)) return;
    int32_t version = 0, count = 0;
    s >> version >> count;
    if (s.bFailed()) {
        vTableReport("%s: no version or tree count; nothing read", path);
        return;
    }
    bCheckSaveVersion(version, kResearchTextVersion);
    // Bounded by the trees in the file, the trees loaded and the size of the arrays; a negative
    // count reads nothing.
    for (int32_t t = 0; t < count && t < trees.iCount && t < kMaxResearchTrees; ++t) {
        char heading[kTableTextSize], section[kTableTextSize];
        // Heading and section name are read only to get past them: this version assigns texts by
        // the order of the trees.
        s.bReadText(heading, sizeof heading);
        s.bReadText(section, sizeof section);
        if (s.bFailed()) {
            vTableReport("%s: tree %d has no heading; nothing more read", path, t);
            return;
        }
        readTexts(s, trees.apDefault[t], trees.apWorking[t], path);
        // After a failed pair the start of the next tree is unknown, so the trees after it are
        // left alone too.
        if (s.bFailed()) return;
    }
}

void vReadResearchTreeFile(const char* path, const std::vector<cssResearchPlayerTree>& players) {
    for (const cssResearchPlayerTree& p : players) {
        if (p.iRace < 0 || p.iRace > 1) continue;  // the file has sections for races 0 and 1 only
        // Opened anew for each player, so the search starts at the beginning and two players of
        // the same race both find their section.
        cssStream s;
        if (!openText(s, path)) return;
        // A race whose section is absent keeps its texts, and the next player is still tried.
        if (s.iFind(kResearchTextSections[p.iRace], STREAM_FIND_MOVE) < 0) continue;
        readTexts(s, p.pTree, p.pWorking, path);
    }
}
