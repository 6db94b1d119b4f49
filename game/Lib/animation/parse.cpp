/*
 * Cuts a text file into words and matches words against a table of known names that form a tree.
 * pNextToken takes words from a line buffer in the reader, refilled through ReadLine, and the
 * joined-name, keyword and number readers are built on it. The table changes how text is cut,
 * since a known name ends at an underscore where an unknown word runs on, so names have to be
 * added before the text that uses them is read. ReadTokenHierarchy fills the table and returns the
 * parents that iResolveJoinedName needs. After the first recorded error pNextToken returns null.
 */
#include "game/Lib/animation/parse.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool IsWordChar(unsigned char c) { return c >= 0x2D && c <= 0x7A && c != ';'; }
bool InWordRange(unsigned char c) { return c >= 0x2D && c <= 0x7A; }

// Length of known name k when it matches at the start of text, else 0.
size_t KnownMatchLength(const TokenReader* r, const char* text, int k) {
    const char* t = text[0] == '_' ? text + 1 : text;
    const char* name = r->pKnown[k];
    size_t n = std::strlen(name);
    if (n == 0 || std::strncmp(t, name, n) != 0) return 0;
    unsigned char after = static_cast<unsigned char>(t[n]);
    // The name has to end here: at the end of the text, at a separator or at '_'. With A and AB
    // known, AB_X gives 2 and ABC gives 0. A skipped leading underscore is not in the length, so
    // pNextToken adds it back.
    if (after == 0 || !InWordRange(after) || after == '_') return n;
    return 0;
}

void InitReader(TokenReader* r, const char* path) {
    // A path of 256 bytes or more would not fit szFolder, so it is treated as a path without a
    // folder.
    r->sPath = path ? path : "";
    GetDirectory(r->szFolder, r->sPath.size() < kTokenBytes ? r->sPath.c_str() : "");
}

}  // namespace

TokenReader* OpenTokenReader(const char* path) {
    auto* r = new TokenReader;
    InitReader(r, path);
    if (path && *path) r->pFile = qel::fs::open(path, "rb");
    return r;
}

TokenReader* OpenTokenReaderOnFile(FILE* file, const char* name) {
    auto* r = new TokenReader;
    InitReader(r, name);
    r->pFile = file;
    r->bOwnsFile = false;
    return r;
}

void CloseTokenReader(TokenReader* reader) {
    if (!reader) return;
    if (reader->pFile && reader->bOwnsFile) std::fclose(reader->pFile);
    delete[] reader->pLine;
    delete[] reader->pKnown;
    delete reader;
}

bool TokenFail(TokenReader* r, const std::string& message) {
    if (r->sError.empty()) r->sError = r->sPath + ":" + std::to_string(r->iLine) + ": " + message;
    return false;
}

namespace {
// Reads the next whole line (a line of any length up to kMaxLineBytes is one
// line, so no word is cut in two); false at the end of the file or when the
// line is too long (an error).
bool ReadLine(TokenReader* r) {
    if (!r->pFile) return false;
    size_t used = 0;
    for (;;) {
        const size_t room = static_cast<size_t>(r->iLineCapacity) - used;
        if (!std::fgets(r->pLine + used, static_cast<int>(room), r->pFile)) {
            if (used == 0) return false;
            break;
        }
        used += std::strlen(r->pLine + used);
        if (used > 0 && r->pLine[used - 1] == '\n') break;
        if (std::feof(r->pFile)) break;
        if (used + 1 < static_cast<size_t>(r->iLineCapacity)) continue;  // a zero byte inside the line
        if (r->iLineCapacity >= kMaxLineBytes) {
            // The line is counted before the failure is recorded, so that the message names the
            // line that is too long.
            ++r->iLine;
            TokenFail(r, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
            return false;
        }
        char* grown = new char[static_cast<size_t>(r->iLineCapacity) * 2];
        std::memcpy(grown, r->pLine, used + 1);
        delete[] r->pLine;
        r->pLine = grown;
        r->iLineCapacity *= 2;
    }
    ++r->iLine;
    r->iPos = 0;
    return true;
}
}  // namespace

int LongestKnownMatch(const TokenReader* r, const char* text) { return NextKnownMatch(r, text, -1); }

// Picks the longest match, the lowest index among equals. With c given, only names after c or
// shorter than c's name count, so repeated calls walk on through the candidates. The walk can turn
// back: with 0 MOVE and 1 MOVE_X, the text MOVE_X gives 1, then 0, then 1 again, which is why
// callers keep a seen list.
int NextKnownMatch(const TokenReader* r, const char* text, int c) {
    const size_t lc = c >= 0 ? std::strlen(r->pKnown[c]) : 0;
    int best = -1;
    size_t bestLen = 0;
    for (int k = 0; k < r->nKnown; ++k) {
        size_t n = KnownMatchLength(r, text, k);
        if (n == 0) continue;
        if (c >= 0 && !(k > c || n < lc)) continue;
        if (n > bestLen) {
            best = k;
            bestLen = n;
        }
    }
    return best;
}

// Growing moves the table, so a pointer into pKnown does not outlive such a call, and text must
// not point into it. Names are cut at 255 bytes. Duplicates are kept, since one name can stand
// under several parents.
int AddKnownName(TokenReader* r, const char* text) {
    if (r->nKnown >= r->nKnownCapacity || !r->pKnown) {
        // Doubling: a list of n names costs O(n) copying in all.
        const int capacity = std::max(16, r->nKnownCapacity * 2);
        auto* grown = new char[static_cast<size_t>(capacity)][kTokenBytes];
        if (r->nKnown) std::memcpy(grown, r->pKnown, sizeof(*grown) * static_cast<size_t>(r->nKnown));
        delete[] r->pKnown;
        r->pKnown = grown;
        r->nKnownCapacity = capacity;
    }
    std::strncpy(r->pKnown[r->nKnown], text, kTokenBytes - 1);
    r->pKnown[r->nKnown][kTokenBytes - 1] = 0;
    return r->nKnown++;
}

char* pNextToken(TokenReader* r, char* buffer, int bConsume) {
    if (!r->pLine) {
        r->iLineCapacity = kTokenBytes;
        r->pLine = new char[static_cast<size_t>(r->iLineCapacity)];
        r->pLine[0] = 0;
        r->iPos = 0;
    }
    if (buffer) buffer[0] = 0;
    if (r->bFailed()) return nullptr;
    for (;;) {
        if (r->pLine[r->iPos] == 0) {
            if (!ReadLine(r)) {
                // The line is emptied so that a later call finds no stale text.
                r->pLine[0] = 0;
                r->iPos = 0;
                return nullptr;
            }
        }
        char* p = r->pLine + r->iPos;
        while (*p && !IsWordChar(static_cast<unsigned char>(*p)) && *p != ';' && *p != '\n') ++p;
        if (*p == 0 || *p == ';' || *p == '\n') {
            r->iPos = static_cast<int>(std::strlen(r->pLine));  // the rest of the line is dropped
            continue;
        }
        r->iPos = static_cast<int>(p - r->pLine);
        break;
    }
    char* start = r->pLine + r->iPos;
    size_t len;
    // A known name ends the word early: with MOVE known, MOVE_RUN yields MOVE and leaves _RUN in
    // the line; without it the whole of MOVE_RUN is one word.
    int k = LongestKnownMatch(r, start);
    if (k >= 0) {
        len = std::strlen(r->pKnown[k]) + (start[0] == '_' ? 1 : 0);
    } else {
        len = 0;
        while (IsWordChar(static_cast<unsigned char>(start[len]))) ++len;
    }
    if (len >= static_cast<size_t>(kTokenBytes)) {
        TokenFail(r, "word longer than 255 characters");
        return nullptr;
    }
    if (buffer) {
        std::memcpy(buffer, start, len);
        buffer[len] = 0;
    }
    if (bConsume) {
        r->iPos += static_cast<int>(len);
        if (r->pLine[r->iPos] == ',') ++r->iPos;
    }
    return buffer ? buffer : start;
}

char* pReadJoinedName(TokenReader* r, char* buffer) {
    if (!pNextToken(r, buffer, 1)) return nullptr;
    while (r->pLine[r->iPos] == '_') {
        char word[kTokenBytes];
        // The next word may come from the following line too, so a trailing underscore fails at
        // the end of the file, not at the end of its line.
        ++r->iPos;  // the joining underscore
        if (!pNextToken(r, word, 1)) {
            TokenFail(r, std::string("Cannot end string with _ : ") + buffer);
            buffer[0] = 0;
            return nullptr;
        }
        const char* rest = word[0] == '_' ? word + 1 : word;
        if (std::strlen(buffer) + 1 + std::strlen(rest) >= kTokenBytes) {
            TokenFail(r, std::string("joined name too long: ") + buffer);
            buffer[0] = 0;
            return nullptr;
        }
        std::strcat(buffer, "_");
        std::strcat(buffer, rest);
    }
    return buffer;
}

int bExpectKeyword(TokenReader* r, const char* keyword) {
    char word[kTokenBytes];
    // The word is used up whether it matches or not; a failed read compares as the empty text.
    if (!pReadJoinedName(r, word)) word[0] = 0;
    return std::strcmp(word, keyword) == 0 ? 1 : 0;
}

// g is the group that plain words join, and p a known name waiting for what follows. In ROOT ROOT
// _MOVE WALK the second ROOT only waits, _MOVE becomes a new name under it and the new group, and
// WALK gets MOVE as its parent. A waiting name followed by a word without an underscore, or by the
// end of the file, was itself a member, so it is added again under g.
int* ReadTokenHierarchy(TokenReader* r) {
    char word[kTokenBytes];
    if (!pNextToken(r, word, 1)) return nullptr;
    std::vector<int> parents;
    auto add = [&](const char* text, int parent) {
        AddKnownName(r, text);
        parents.push_back(parent);
        return r->nKnown - 1;
    };
    add(word, -1);
    int g = 0;
    int p = -1;
    std::string P;
    while (pNextToken(r, word, 1)) {
        const int k = LongestKnownMatch(r, word);
        if (p >= 0 && word[0] != '_') {
            add(P.c_str(), g);
            p = -1;
        }
        if (k >= 0 && p < 0) {
            P = word;
            p = k;
            continue;
        }
        if (k >= 0 && p >= 0) {
            std::vector<bool> seen(static_cast<size_t>(r->nKnown), false);
            int found = -1;
            // A known name after an underscore is a step down the path only when its parent is p;
            // otherwise it falls through and is added as a new member of p.
            for (int c = k; c >= 0 && !seen[static_cast<size_t>(c)]; c = NextKnownMatch(r, word, c)) {
                seen[static_cast<size_t>(c)] = true;
                if (parents[static_cast<size_t>(c)] == p) {
                    found = c;
                    break;
                }
            }
            if (found >= 0) {
                if (P.size() + std::strlen(word) < kTokenBytes) P += word;
                p = found;
                continue;
            }
        }
        if (p < 0) {
            add(word, g);
        } else {
            g = add(word[0] == '_' ? word + 1 : word, p);
            p = -1;
        }
    }
    if (p >= 0) add(P.c_str(), g);
    int* out = new int[parents.size()];
    std::copy(parents.begin(), parents.end(), out);
    return out;
}

// Tries the matching starts in turn, walks down as long as the name after '_' has the last one as
// its parent, and keeps the walk that covered the most letters. A path may start below the root,
// and one whose tail does not match gives the deepest name reached.
int iResolveJoinedName(TokenReader* r, const char* text, const int* parents) {
    int first = LongestKnownMatch(r, text);
    if (first < 0) return -1;
    std::vector<bool> seen(static_cast<size_t>(r->nKnown), false);
    int best = -1;
    size_t bestLen = 0;
    for (int c = first; c >= 0 && !seen[static_cast<size_t>(c)]; c = NextKnownMatch(r, text, c)) {
        seen[static_cast<size_t>(c)] = true;
        int last = c;
        size_t total = std::strlen(r->pKnown[c]);
        const char* rest = text + total;
        int previous = -1;
        while (*rest == '_') {
            ++rest;
            std::vector<bool> seenInner(static_cast<size_t>(r->nKnown), false);
            int found = -1;
            for (int m = NextKnownMatch(r, rest, previous); m >= 0 && !seenInner[static_cast<size_t>(m)];
                 m = NextKnownMatch(r, rest, m)) {
                seenInner[static_cast<size_t>(m)] = true;
                if (parents[m] == last) {
                    found = m;
                    break;
                }
            }
            if (found < 0) break;
            last = found;
            previous = found;
            size_t n = std::strlen(r->pKnown[found]);
            total += n;
            rest += n;
        }
        if (total > bestLen) {
            best = last;
            bestLen = total;
        }
    }
    return best;
}

void GetDirectory(char* destination, const char* path) {
    const char* cut = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') cut = p;
    if (!cut) {
        std::strcpy(destination, ".\\");
        return;
    }
    size_t n = static_cast<size_t>(cut - path) + 1;
    // memmove lets destination and path be the same buffer.
    std::memmove(destination, path, n);
    destination[n] = 0;
}

void GetFileName(char* destination, const char* path) {
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') start = p + 1;
    std::memmove(destination, start, std::strlen(start) + 1);
}

void SetFileExtension(char* path, const char* extension) {
    char* dot = nullptr;
    for (char* p = path; *p; ++p) {
        if (*p == '.') dot = p;
        // A dot in a folder name is no extension, so each separator forgets the dot found before
        // it.
        if (*p == '\\' || *p == '/') dot = nullptr;
    }
    if (dot) {
        std::strcpy(dot + 1, extension);
    } else {
        std::strcat(path, ".");
        std::strcat(path, extension);
    }
}

char* NewTextCopy(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* out = new char[n];
    std::memcpy(out, text, n);
    return out;
}

bool bRequireKeyword(TokenReader* r, const char* keyword, const char* message) {
    if (bExpectKeyword(r, keyword)) return true;
    if (!r->bFailed()) TokenFail(r, std::string(message) + " (expected " + keyword + ")");
    return false;
}

bool bReadNumber(TokenReader* r, float& value, const char* missing) {
    char word[kTokenBytes];
    if (!pNextToken(r, word, 1)) return TokenFail(r, missing);
    char* end = nullptr;
    value = std::strtof(word, &end);
    // The whole word has to be a number, so 12abc is refused, and so is 1e99, which overflows to
    // infinity. '+' separates words, hence 1e+5 arrives as 1e and is refused as well.
    if (end == word || *end != 0 || !std::isfinite(value))
        return TokenFail(r, std::string(missing) + ": not a number: " + word);
    return true;
}
