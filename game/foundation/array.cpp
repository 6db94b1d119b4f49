/*
 * Keeps a growable array of untyped pointers and reads and writes "KEY value" text records. Slots
 * 0 to iLast are in use, and a removal in the middle leaves the CSS_ARRAY_HOLE marker so that
 * other indexes stay valid; iAdd fills or closes such holes before it grows the array. The array
 * frees its slots but not what they point to. The record functions find a key by plain text search
 * and read the value behind it; the append functions write the same form.
 */
#include "game/foundation/array.h"

#include "platform/base/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// iCapacity is set only once the slots exist, so a failed allocation leaves an array without room.
cssArray::cssArray(int capacity, bool compact) : bCompact(compact) {
    if (capacity > 0) {
        ppData = static_cast<void**>(std::calloc(static_cast<size_t>(capacity), sizeof(void*)));
        if (ppData) iCapacity = capacity;
    }
}

cssArray::~cssArray() {
    std::free(ppData);
    ppData = nullptr;
    iCapacity = 0;
    iLast = -1;
}

// Doubles in 64 bits so that an overflow is noticed. Capacity 0 doubles to 0 and is refused, so
// such an array takes nothing until bResize gives it room.
bool cssArray::bGrow() {
    int64_t wanted = static_cast<int64_t>(iCapacity) * 2;
    if (wanted <= iCapacity || wanted > INT32_MAX) return false;
    return bResize(static_cast<int>(wanted));
}

// Only ever grows. The old slots are released after the copy, so a failed allocation leaves the
// array as it was.
bool cssArray::bResize(int n) {
    if (n <= iCapacity) return false;
    void** grown = static_cast<void**>(std::calloc(static_cast<size_t>(n), sizeof(void*)));
    if (!grown) return false;
    if (ppData && iLast >= 0) std::memcpy(grown, ppData, static_cast<size_t>(iLast + 1) * sizeof(void*));
    std::free(ppData);
    ppData = grown;
    iCapacity = n;
    return true;
}

// Appends while there is room, and looks for holes only when the array is full. With A, hole, C, D
// in four slots, adding E gives A, C, D, E and returns 3 if bCompact is set, which changes
// indexes; otherwise E takes the hole and 1 is returned. Returns -1 when the array cannot grow.
int cssArray::iAdd(void* p) {
    if (iLast + 1 < iCapacity) {
        ppData[++iLast] = p;
        return iLast;
    }
    if (bCompact) {
        bool hole = false;
        for (int i = 0; i <= iLast && !hole; ++i) hole = ppData[i] == CSS_ARRAY_HOLE;
        if (hole) {
            iCompact();
            ppData[++iLast] = p;
            return iLast;
        }
    } else {
        for (int i = 0; i <= iLast; ++i)
            if (ppData[i] == CSS_ARRAY_HOLE) {
                ppData[i] = p;
                return i;
            }
    }
    if (!bGrow()) return -1;
    ppData[++iLast] = p;
    return iLast;
}

// A negative index counts as 0, and one past iLast is left to iAdd, which may use an earlier hole.
// A hole at the index is filled without moving anything; otherwise the tail moves up: X at 1 in A,
// B, C gives A, X, B, C.
bool cssArray::bInsertAt(void* p, int index) {
    if (iLast < 0 || index > iLast) return iAdd(p) >= 0;
    if (index < 0) index = 0;
    if (ppData[index] == CSS_ARRAY_HOLE) {
        ppData[index] = p;
        return true;
    }
    if (iLast + 1 >= iCapacity && !bGrow()) return false;
    std::memmove(ppData + index + 1, ppData + index, static_cast<size_t>(iLast - index + 1) * sizeof(void*));
    ppData[index] = p;
    ++iLast;
    return true;
}

// A negative direction opens `count` null slots at the index: index 1 and count 2 turn A, B, C
// into A, null, null, B, C. Otherwise the tail moves down over the `count` entries before the
// index, and those are lost: index 2 and count 1 turn A, B, C, D into A, C, D.
void cssArray::vShift(int index, int count, int direction) {
    if (index < 0 || index > iLast || count < 1 || count >= iCapacity) return;
    if (direction < 0) {
        if (iLast + count + 1 > iCapacity && !bResize(iLast + count + 1)) return;
        std::memmove(ppData + index + count, ppData + index, static_cast<size_t>(iLast - index + 1) * sizeof(void*));
        for (int i = index; i < index + count; ++i) ppData[i] = nullptr;
        iLast += count;
    } else {
        if (index < count) return;
        std::memmove(ppData + index - count, ppData + index, static_cast<size_t>(iLast - index + 1) * sizeof(void*));
        iLast -= count;
    }
}

// Counts occupied slots from 0: in A, hole, C the entry 1 is at index 2.
int cssArray::iNthIndex(int n) const {
    if (n < 0) return -1;
    for (int i = 0; i <= iLast; ++i) {
        if (ppData[i] == CSS_ARRAY_HOLE) continue;
        if (n-- == 0) return i;
    }
    return -1;
}

void* cssArray::pRemoveAt(int index, bool nth) {
    if (index < 0 || index > iLast) return nullptr;
    if (nth) {
        int raw = iNthIndex(index);
        if (raw >= 0) index = raw;
    }
    void* p = ppData[index];
    // Removing the last entry shortens the array; any other leaves a hole, so the entries behind
    // it keep their indexes.
    if (index == iLast) {
        ppData[index] = nullptr;
        --iLast;
    } else {
        ppData[index] = CSS_ARRAY_HOLE;
    }
    return p;
}

int cssArray::iRemove(void* p) {
    // Null is refused because iFind would match a slot that holds null.
    if (!p) return -1;
    int index = iFind(p);
    if (index < 0) return -1;
    pRemoveAt(index, false);
    return index;
}

// Unlike pRemoveAt, closes the gap, so every later index drops by one.
void cssArray::vDeleteAt(int index) {
    if (index < 0 || index > iLast) return;
    std::memmove(ppData + index, ppData + index + 1, static_cast<size_t>(iLast - index) * sizeof(void*));
    ppData[iLast] = nullptr;
    --iLast;
}

int cssArray::iDelete(void* p) {
    int index = iFind(p);
    if (index >= 0) vDeleteAt(index);
    return iLast;
}

// Moves entries down in place, keeping their order; `out` never passes `i`, so nothing unread is
// overwritten. Returns -1 when only holes were left.
int cssArray::iCompact() {
    int out = 0;
    for (int i = 0; i <= iLast; ++i)
        if (ppData[i] != CSS_ARRAY_HOLE) ppData[out++] = ppData[i];
    for (int i = out; i <= iLast; ++i) ppData[i] = nullptr;
    iLast = out - 1;
    return iLast;
}

int cssArray::iFill(void* value) {
    for (int i = 0; i < iCapacity; ++i) ppData[i] = value;
    return iCapacity;
}

bool cssArray::bSetAt(int index, void* value, bool nth) {
    if (index < 0 || index > iLast) return false;
    if (nth) {
        int raw = iNthIndex(index);
        if (raw < 0) return false;
        index = raw;
    }
    ppData[index] = value;
    return true;
}

// With `nth` false the result can be the hole marker itself, so compare before using it as a
// pointer.
void* cssArray::pGetAt(int index, bool nth) const {
    if (index < 0 || index > iLast) return nullptr;
    if (nth && ppData[index] == CSS_ARRAY_HOLE) {
        int raw = iNthIndex(index);
        return raw >= 0 ? ppData[raw] : nullptr;
    }
    return ppData[index];
}

int cssArray::iFind(const void* p) const {
    for (int i = 0; i <= iLast; ++i)
        if (ppData[i] == p) return i;
    return -1;
}

// Null slots count as entries; only holes are left out.
int cssArray::iCount() const {
    int n = 0;
    for (int i = 0; i <= iLast; ++i)
        if (ppData[i] != CSS_ARRAY_HOLE) ++n;
    return n;
}

// --- Key-text records ----------------------------------------------------------------

const char* pFindKeyText(const char* text, const char* key) {
    if (!text || !key) return nullptr;
    return std::strstr(text, key);
}

// The result runs to the end of the record: "TEX_OBJ b.bmp ROWS_OBJ 4" gives "b.bmp ROWS_OBJ 4"
// for TEX_OBJ. Null when no text follows the key.
const char* pGetKeyValueText(const char* text, const char* key) {
    if (!text) return nullptr;
    if (!key) return text;
    const char* at = pFindKeyText(text, key);
    if (!at) return nullptr;
    const char* blank = std::strchr(at, ' ');
    if (!blank) return nullptr;
    while (*blank == ' ') ++blank;
    return *blank ? blank : nullptr;
}

namespace {
// The number starts one character after the end of the key.
const char* valueStart(const char* text, const char* key) {
    if (!text) return nullptr;
    if (!key) return text;
    const char* at = pFindKeyText(text, key);
    if (!at) return nullptr;
    const char* p = at + std::strlen(key);
    // Stays on the closing zero when the record ends with the key, so the readers never step past
    // the text.
    return *p ? p + 1 : p;
}
}  // namespace

int iGetKeyInt(const char* text, const char* key) {
    const char* p = valueStart(text, key);
    return p ? qel::atoiText(p) : 0;
}

float fGetKeyFloat(const char* text, const char* key) {
    const char* p = valueStart(text, key);
    return p ? qel::atofText(p) : 0.0f;
}

void vGetKeyVector(const char* text, const char* key, float out[3]) {
    // Zeroed first because sscanf stops at the first part that is no number: "1 2" gives 1, 2, 0.
    out[0] = out[1] = out[2] = 0.0f;
    const char* p = valueStart(text, key);
    if (!p) return;
    std::sscanf(p, "%f %f %f", &out[0], &out[1], &out[2]);
}

// The readers skip exactly one character after the key, so the separator should be one character
// long: STATE_OBJ and 5 with a blank give "STATE_OBJ 5 ".
void vAppendKeyInt(std::string& record, const char* key, int value, const char* separator) {
    record += key;
    record += separator;
    record += std::to_string(value);
    record += separator;
}

void vAppendKeyFloat(std::string& record, const char* key, float value, const char* separator) {
    record += key;
    record += separator;
    // Six decimals: 0.5 is written as "0.500000 ".
    record += qel::format("%f ", static_cast<double>(value));
}

void vAppendKeyText(std::string& record, const char* key, const char* text, const char* separator) {
    record += key;
    record += separator;
    record += text;
    record += separator;
}

void vAppendKeyVector(std::string& record, const char* key, float x, float y, float z, const char* separator) {
    record += key;
    record += separator;
    record += qel::format("%f %f %f ", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}

void vAppendText(std::string& record, const char* a, const char* b) {
    record += a;
    record += b;
}

// Adds the whole text or nothing. With capacity 8 and "abc" in the record, four more characters
// fit (3 + 4 + 1 = 8) and five are refused. A record with no closing zero within its capacity is
// refused too.
bool bAppendToRecord(char* record, size_t capacity, const std::string& addition) {
    if (!record || capacity == 0) return false;
    size_t used = strnlen(record, capacity);
    if (used >= capacity || used + addition.size() + 1 > capacity) return false;
    std::memcpy(record + used, addition.c_str(), addition.size() + 1);
    return true;
}
