// Fuzz target: the keyword reader (words, joined names, the state-flag
// hierarchy and the resolution of joined flag values).
#include "game/Lib/animation/parse.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    // As a state-flag file, then every word resolved as a joined name.
    if (FILE* f = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb")) {
        TokenReader* flags = OpenTokenReaderOnFile(f, "fuzz\\flags.txt");
        int* parents = ReadTokenHierarchy(flags);
        if (parents) {
            for (int i = 0; i < flags->nKnown; ++i) iResolveJoinedName(flags, flags->pKnown[i], parents);
            iResolveJoinedName(flags, "ROOT_MOVE_RUN", parents);
        }
        delete[] parents;
        CloseTokenReader(flags);
        std::fclose(f);
    }
    // As a keyword stream.
    if (FILE* f = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb")) {
        TokenReader* r = OpenTokenReaderOnFile(f, "fuzz.stm");
        char word[kTokenBytes];
        for (int i = 0; i < 100000 && !r->bFailed(); ++i) {
            if (i % 3 == 0 && !pNextToken(r, word, 0)) break;
            if (!pReadJoinedName(r, word)) break;
        }
        CloseTokenReader(r);
        std::fclose(f);
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "ROOT ROOT _MOVE WALK RUN ROOT _AIM UP\n",
        "STATE_DEFINITION  Walk , 12 ; a comment\nNB_STATE_IDENTIFIER_FLAGS 2 MOVE_RUN AIM_UP\n",
        "A AB AB_X A_B ABC _ __ ,,, ;;\n\tROOT_\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::string(t).size());
}
