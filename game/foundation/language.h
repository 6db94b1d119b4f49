// Language table: every interface text is written in English in the program
// and passed through Lang_GetString, which returns its translation from
// "./language/<name>.lang" (groups of three lines: English, translation, a
// separator line). Texts the file does not hold are added with themselves as
// translation. Entries are kept in a binary tree keyed by the hash of the
// English text; entries whose hashes collide are told apart by the English
// text itself.
#pragma once

#include <cstdint>

struct LangEntry {
    int32_t iHash;
    char* pcTranslation;
    char* pcEnglish;
    LangEntry* pParent;
    LangEntry* pGreater;
    LangEntry* pLess;
};

struct LangTableRecord {
    LangEntry* pRoot = nullptr;
    char* pcDefaultTranslation = nullptr;  // "#NO MATCH!#"
    char* pcDefaultEnglish = nullptr;      // "#NO MATCH!#"
};
extern LangTableRecord LangTable;

// The hash over the text's characters taken as signed bytes; always below 0x10000000.
int32_t Lang_Hash(const char* text);

void Lang_Init();
// Reads "./language/<name>.lang"; false when it cannot be opened.
bool Lang_Read(const char* languageName);
const char* Lang_GetString(const char* english);
// Inserts `node` under `subtree`; false (node not linked) when the tree already
// holds its English text.
bool Lang_InsertNode(LangEntry* subtree, LangEntry* node);
// The entry for `english` (hash `hash`) under `subtree`, or null.
LangEntry* Lang_FindNode(LangEntry* subtree, int32_t hash, const char* english);
void Lang_Shutdown();
