// The keyword reader of the animation library's text files (state-machine
// files, their motion blocks and the state-flag files).
//
// A file is a stream of words: bytes '-' (0x2D) to 'z' (0x7A) except ';'.
// Lines are read whole (up to kMaxLineBytes), words hold up to 255 bytes.
// Every other byte separates words; ';' starts a comment to the end of the
// line. The reader also keeps a table of known names that can be joined by
// underscores into paths (group, '_', member); the state-flag file is read
// into such a table with the parent of each name.
//
// Errors in the text do not end the process: the reader records the first one
// with the file name and line ("file:12: message"), and its users refuse the
// file.
#pragma once

#include <cstdio>
#include <string>

constexpr int kTokenBytes = 256;
// Longest line the reader takes (longer lines refuse the file).
constexpr int kMaxLineBytes = 1 << 16;

struct TokenReader {
    FILE* pFile = nullptr;
    int nKnown = 0;
    char (*pKnown)[kTokenBytes] = nullptr;
    int nKnownCapacity = 0;  // entries pKnown has room for (it grows by doubling)
    int iPos = 0;
    char* pLine = nullptr;
    char szFolder[kTokenBytes] = {};

    // Where errors are reported.
    std::string sPath;
    int iLine = 0;
    int iLineCapacity = 0;
    std::string sError;
    bool bOwnsFile = true;

    bool bFailed() const { return !sError.empty(); }
};

// Never fails: pFile is null when the file cannot be opened (through the
// platform's case-insensitive resolver).
TokenReader* OpenTokenReader(const char* path);
// A reader over an open file (the reader does not close it); `name` stands in
// messages and gives the folder.
TokenReader* OpenTokenReaderOnFile(FILE* file, const char* name);
void CloseTokenReader(TokenReader* reader);

// Records the first error of the reader ("file:line: message"); returns false.
bool TokenFail(TokenReader* reader, const std::string& message);

// The next word into buffer (kTokenBytes), or null at the end of the file (the
// buffer then holds the empty text). Without bConsume the next call returns
// the same word. Without a buffer the result points into the line and is not
// terminated at the word's end.
char* pNextToken(TokenReader* reader, char* buffer, int bConsume);
// A word and, while a known name is followed by '_', the words joined to it.
// Null at the end of the file or on an error (a '_' at the end of the file,
// a joined name longer than the buffer).
char* pReadJoinedName(TokenReader* reader, char* buffer);
// 1 when the next joined name equals the keyword exactly.
int bExpectKeyword(TokenReader* reader, const char* keyword);

// Reads the whole file into the known names (the reader must have none); the
// parent index of each name (-1 for the root), a new[] array owned by the
// caller, or null when the file holds no word.
int* ReadTokenHierarchy(TokenReader* reader);
// The known name that the joined path `text` names, or -1.
int iResolveJoinedName(TokenReader* reader, const char* text, const int* parents);

// The matching known names at the start of a text (see the reader's notes).
int LongestKnownMatch(const TokenReader* reader, const char* text);
int NextKnownMatch(const TokenReader* reader, const char* text, int c);
int AddKnownName(TokenReader* reader, const char* text);

// Helpers of the definition readers: a heap copy of a text (delete[]); the
// next joined name must be `keyword` (else the reader fails with `message`);
// a number word (the end of the file or a word that is no finite number fails
// the reader with `missing`).
char* NewTextCopy(const char* text);
bool bRequireKeyword(TokenReader* reader, const char* keyword, const char* message);
bool bReadNumber(TokenReader* reader, float& value, const char* missing);

// Path helpers (both separators count).
void GetDirectory(char* destination, const char* path);
void GetFileName(char* destination, const char* path);
void SetFileExtension(char* path, const char* extension);
