// Growable pointer array with holes, and key-text records.
//
// A removed entry may stay in place as a hole (CSS_ARRAY_HOLE, the pointer
// value -1) so that the indices of the others stay valid. When the array is
// full, compact mode squeezes the holes out and reuse mode fills the first
// hole; only then does the array double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define CSS_ARRAY_HOLE (reinterpret_cast<void*>(static_cast<intptr_t>(-1)))

class cssArray {
public:
    cssArray(int capacity, bool compact);
    virtual ~cssArray();
    // The one virtual slot; derived classes give their destructor work here.
    virtual void vRelease() {}

    cssArray(const cssArray&) = delete;
    cssArray& operator=(const cssArray&) = delete;

    int iAdd(void* p);
    bool bInsertAt(void* p, int index);
    void vShift(int index, int count, int direction);
    void* pRemoveAt(int index, bool nth);
    int iRemove(void* p);
    void vDeleteAt(int index);
    int iDelete(void* p);
    int iCompact();
    void vClear() { iLast = -1; }
    int iFill(void* value);
    bool bSetAt(int index, void* value, bool nth);
    void* pGetAt(int index, bool nth) const;
    int iFind(const void* p) const;
    int iCount() const;
    bool bResize(int n);

    int iCapacity = 0;
    int iLast = -1;
    bool bCompact = false;
    void** ppData = nullptr;

private:
    int iNthIndex(int n) const;  // raw index of the n-th entry that is not a hole, or -1
    bool bGrow();
};

// --- Key-text records: "<key> <value> <key> <value> ..." ---------------------------

const char* pFindKeyText(const char* text, const char* key);
const char* pGetKeyValueText(const char* text, const char* key);
int iGetKeyInt(const char* text, const char* key);
float fGetKeyFloat(const char* text, const char* key);
void vGetKeyVector(const char* text, const char* key, float out[3]);
template <class V>
V rGetKeyVector(const char* text, const char* key) {
    float f[3];
    vGetKeyVector(text, key, f);
    V v{};
    v.x = f[0];
    v.y = f[1];
    v.z = f[2];
    return v;
}

// Appends to a record held in a std::string (grows as needed).
void vAppendKeyInt(std::string& record, const char* key, int value, const char* separator);
void vAppendKeyFloat(std::string& record, const char* key, float value, const char* separator);
void vAppendKeyText(std::string& record, const char* key, const char* text, const char* separator);
void vAppendKeyVector(std::string& record, const char* key, float x, float y, float z, const char* separator);
void vAppendText(std::string& record, const char* a, const char* b);
// The same into a fixed record buffer of `capacity` bytes: nothing is appended
// and false returned when the result would not fit.
bool bAppendToRecord(char* record, size_t capacity, const std::string& addition);
