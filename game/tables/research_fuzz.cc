// Fuzz target: the research-tree readers. The first byte picks the reader
// (low bit: compact form; second bit: a scenario's players rather than the
// default trees; third bit: the research text file read into the trees of
// the last good read); the rest is the file.
#include "game/tables/research.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Turns one fuzz input into one read: the first byte chooses a reader, and the bytes after it go
// in as a stream buffer or as a text file in a folder named after the process. The unit type and
// the default trees are globals that last from input to input, so a text read works on the lists
// an earlier stream read left. Scenario lists belong to the call and are freed in it. The seeds
// come mostly from the game's own writers, each prefixed with its selector byte.
struct FuzzFolder {
    std::string path;
    FuzzFolder() {
        auto d = std::filesystem::temp_directory_path() / ("qel_research_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        path = d.string();
    }
    ~FuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The folder is declared before the path built from it, and both are made once, on the first call.
const std::string& textPath() {
    static const FuzzFolder f;
    static const std::string p = (std::filesystem::path(f.path) / "restree.txt").string();
    return p;
}

// The guard keeps this to one type per process, although it is called for each input.
void addUnitTypes() {
    if (g_GameTables.apUnitTypes[0]) return;
    cssUnitType* u = new cssUnitType();
    qel::copyText(u->acName, sizeof u->acName, "Ship");
    pAddNodeData(u, g_GameTables.apUnitTypes[0]);
}

std::vector<uint8_t> bytesOf(uint8_t selector, const cssStream& s) {
    std::vector<uint8_t> out{selector};
    out.insert(out.end(), s.pcGetData(), s.pcGetData() + s.iGetLength());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    addUnitTypes();
    bSaveOutOfSyncWarned = true;
    const int flags = (data[0] & 1) ? STREAM_COMPACT : 0;
    if (data[0] & 4) {
        qel::fs::writeFileAtomic(textPath(), std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        vReadResearchTreeFile(textPath().c_str(), g_ResearchTrees);
        // The default tree of race 0 is read again as race 1, so both sections of the file reach
        // the same list.
        cssNode* tree = g_ResearchTrees.apDefault[0];
        vReadResearchTreeFile(textPath().c_str(), std::vector<cssResearchPlayerTree>{{1, tree, nullptr}});
    } else {
        cssStream s;
        s.bOpenBuffer(flags, data + 1, size - 1, STREAM_SEPARATORS);
        if (data[0] & 2) {
            std::vector<cssNode*> players;
            cssResearchTrees working;
            bLoadResearchTreeNodes(s, players, working);
            for (cssNode*& p : players) {
                // Starting from each item in turn sends the setter along the follower links that
                // loading has just built.
                for (cssNode* n = p; n; n = n->pNext) vSetResearchableTree(static_cast<cssResearchNode*>(n->pData), 1);
                vFreeResearchList(p);
            }
            vFreeResearchTrees(working);
        } else {
            bLoadResearchTrees(s, g_ResearchTrees);
        }
    }
    vClearTableReports();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    addUnitTypes();
    cssNode* tree = nullptr;
    for (int id = 1; id <= 3; ++id) {
        cssResearchNode* n = new cssResearchNode();
        n->ID_RESEARCH = id;
        qel::formatText(n->acIntName, sizeof n->acIntName, "ITEM%d", id);
        qel::formatText(n->acName, sizeof n->acName, "Item %d", id);
        // Item 2 gets {1, 1} and item 3 gets {2, 1}, so the seeds hold a repeated prerequisite as
        // well as a plain one.
        if (id > 1) n->aiPrevIds = {id - 1, 1};
        n->aiPrevCondIds.assign(n->aiPrevIds.size(), 0);
        if (id == 3) n->apUnlocks.push_back(static_cast<cssUnitType*>(g_GameTables.apUnitTypes[0]->pData));
        vAppendResearchNode(tree, n);
    }
    // Both entries point to one list, which is why it is freed once at the end.
    const cssNode* trees[2] = {tree, tree};
    for (uint8_t selector : {0, 1, 2, 3}) {
        cssStream s;
        s.bOpen(selector & 1 ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        vSaveResearchTrees(s, trees, 2);
        seeds.push_back(bytesOf(selector, s));
    }
    // An older file: version 2 with names and descriptions in the stream.
    const std::string v2 = " Version: 2 Players: 1 Count: 1 \"Name\" \"INT\" \"Text\" 1 0 0. 0. 1 0 0 0 7 0 -1 -1 "
                           "1 5 1 0 \"Ship\" 0 0 2 1. 2. 3";
    std::vector<uint8_t> old{0};
    old.insert(old.end(), v2.begin(), v2.end());
    seeds.push_back(old);
    const std::string path = textPath();
    bWriteResearchTreeText(path.c_str(), tree, tree);
    std::string text;
    qel::fs::readTextFile(path, text);
    std::vector<uint8_t> t{4};
    t.insert(t.end(), text.begin(), text.end());
    seeds.push_back(t);
    vFreeResearchList(tree);
}
