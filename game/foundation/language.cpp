/*
 * Holds the translations in one global binary tree, LangTable, ordered by text hash. Lang_Read
 * turns each group of lines into an entry, and Lang_GetString walks the same tree, adding an entry
 * for a text it misses. The tree owns its entries and their strings, so a pointer returned from an
 * entry lasts until Lang_Shutdown, which Lang_Init also runs.
 */
#include "game/foundation/language.h"

#include "game/foundation/datawarning.h"

#include "platform/fs/fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

LangTableRecord LangTable;

namespace {

const char kNoMatch[] = "#NO MATCH!#";

char* copyText(const char* text) {
    size_t n = std::strlen(text);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, text, n + 1);
    return p;
}

void freeEntry(LangEntry* e) {
    std::free(e->pcTranslation);
    std::free(e->pcEnglish);
    std::free(e);
}

// The entry is zeroed first, so its links start null and freeEntry can take a half-built one:
// freeing a null string does nothing.
LangEntry* newEntry(const char* english, const char* translation) {
    LangEntry* e = static_cast<LangEntry*>(std::calloc(1, sizeof(LangEntry)));
    if (!e) return nullptr;
    e->iHash = Lang_Hash(english);
    e->pcEnglish = copyText(english);
    e->pcTranslation = copyText(translation);
    if (!e->pcEnglish || !e->pcTranslation) {
        freeEntry(e);
        return nullptr;
    }
    return e;
}

// Adds the entry to the tree; frees it and returns null when the English text
// is already there.
LangEntry* addEntry(LangEntry* e) {
    if (!LangTable.pRoot) {
        LangTable.pRoot = e;
        return e;
    }
    if (!Lang_InsertNode(LangTable.pRoot, e)) {
        freeEntry(e);
        return nullptr;
    }
    return e;
}

// Reads one whole line (any length) without its line end; false at the end
// of the file with nothing read.
bool readLine(FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank line returns true with empty text because its line end was read; only a read that
    // meets the end at once returns false.
    return any;
}

void freeTree(LangEntry* root) {
    // The tree is never balanced and can be as deep as it has entries, so an explicit stack
    // replaces recursion. Both links are read before the entry is freed.
    std::vector<LangEntry*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        LangEntry* e = stack.back();
        stack.pop_back();
        if (e->pGreater) stack.push_back(e->pGreater);
        if (e->pLess) stack.push_back(e->pLess);
        freeEntry(e);
    }
}

}  // namespace

int32_t Lang_Hash(const char* text) {
    uint32_t h = 0;
    for (const char* p = text; *p; ++p) {
        // Going through signed char gives the same hash whether or not the platform's plain char
        // is signed. For "AB": 0x41, then 0x410 + 0x42 = 0x452.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        uint32_t g = h & 0xF0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return static_cast<int32_t>(h);
}

bool Lang_InsertNode(LangEntry* subtree, LangEntry* node) {
    // Equal hashes with another English text descend to the greater side, so
    // a look-up that follows the same path meets every entry of that hash.
    LangEntry* at = subtree;
    while (at) {
        if (node->iHash == at->iHash && std::strcmp(node->pcEnglish, at->pcEnglish) == 0) return false;
        // Lang_FindNode must branch by this same >= rule, or entries with equal hashes could no
        // longer be reached.
        LangEntry** next = node->iHash >= at->iHash ? &at->pGreater : &at->pLess;
        if (!*next) {
            *next = node;
            node->pParent = at;
            node->pGreater = nullptr;
            node->pLess = nullptr;
            return true;
        }
        at = *next;
    }
    return false;
}

LangEntry* Lang_FindNode(LangEntry* subtree, int32_t hash, const char* english) {
    LangEntry* at = subtree;
    while (at) {
        if (hash == at->iHash && std::strcmp(english, at->pcEnglish) == 0) return at;
        at = hash >= at->iHash ? at->pGreater : at->pLess;
    }
    return nullptr;
}

void Lang_Init() {
    // Frees an earlier table first, so a repeated start neither leaks nor keeps old texts.
    Lang_Shutdown();
    LangTable.pcDefaultTranslation = copyText(kNoMatch);
    LangTable.pcDefaultEnglish = copyText(kNoMatch);
}

bool Lang_Read(const char* languageName) {
    if (!languageName) return false;
    std::string path = std::string("./language/") + languageName + ".lang";
    FILE* f = qel::fs::open(path, "rb");
    if (!f) {
        // No language file is the English game; one that is there but
        // cannot be read is named.
        if (qel::fs::exists(path))
            DataWarning(path.c_str(), "language file %s: unreadable or not a file; texts stay in English",
                        path.c_str());
        return false;
    }
    std::string english, translation, separator;
    while (readLine(f, english)) {
        // An English line with no translation line after it is dropped.
        if (!readLine(f, translation)) break;
        // A repeated English text is refused by addEntry, so the first translation in the file
        // stays.
        if (LangEntry* e = newEntry(english.c_str(), translation.c_str())) addEntry(e);
        if (!readLine(f, separator)) break;  // a last group may lack its separator
    }
    std::fclose(f);
    return true;
}

const char* Lang_GetString(const char* english) {
    // The literal stands in when Lang_Init has not run or its copy failed, so the caller never
    // gets null.
    if (!english) return LangTable.pcDefaultTranslation ? LangTable.pcDefaultTranslation : kNoMatch;
    if (LangEntry* e = Lang_FindNode(LangTable.pRoot, Lang_Hash(english), english)) return e->pcTranslation;
    LangEntry* e = newEntry(english, english);
    if (!e) return LangTable.pcDefaultTranslation ? LangTable.pcDefaultTranslation : kNoMatch;
    // This cannot free the entry as a duplicate: the look-up above has just missed the same hash
    // and text, so e is still valid on the next line.
    addEntry(e);
    return e->pcTranslation;
}

void Lang_Shutdown() {
    freeTree(LangTable.pRoot);
    // Nulling the root and both defaults makes a second call harmless.
    LangTable.pRoot = nullptr;
    std::free(LangTable.pcDefaultTranslation);
    std::free(LangTable.pcDefaultEnglish);
    LangTable.pcDefaultTranslation = nullptr;
    LangTable.pcDefaultEnglish = nullptr;
}
