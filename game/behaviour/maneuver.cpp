/*
 * Builds, copies, saves and loads a named list of heap-allocated points that ends in a null
 * pointer. Setting, copying and loading each fill a new list first and only then free the old one
 * and swap it in. Saving writes the count ahead of the points, and loading relies on it to size
 * the list.
 */
#include "game/behaviour/maneuver.h"

#include <cstring>

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"

namespace {

void vSetName(char (&field)[stcManeuver::kNameSize], const char* text) {
    if (!text) return;
    // A double quote would end the saved name early: it is left out.
    size_t w = 0;
    // The bound is on characters kept, not read: up to 99 fit before the terminator, and a dropped
    // quote uses no room.
    for (size_t i = 0; text[i] && w + 1 < sizeof field; ++i)
        if (text[i] != '"') field[w++] = text[i];
    field[w] = 0;
}

// Every slot starts null, so the extra one ends the list and a partly filled list can still be
// freed. A count of 0 gives an empty list, not a null one.
D3DVECTOR** pNewList(int32_t count) {
    auto** list = new D3DVECTOR*[static_cast<size_t>(count) + 1];
    for (int32_t i = 0; i <= count; ++i) list[i] = nullptr;
    return list;
}

}  // namespace

void stcManeuver::vFreePointList() {
    if (!points) return;
    for (D3DVECTOR** p = points; *p; ++p) delete *p;
    delete[] points;
    points = nullptr;
}

int stcManeuver::iPointCount() const {
    int n = 0;
    for (D3DVECTOR** p = points; p && *p; ++p) ++n;
    return n;
}

void stcManeuver::vSetPointList(cssWorldTransform* const* objects, const char* newName) {
    int32_t n = 0;
    while (objects && objects[n]) ++n;
    D3DVECTOR** list = pNewList(n);
    for (int32_t i = 0; i < n; ++i) list[i] = new D3DVECTOR(objects[i]->TranslationVector);
    vFreePointList();
    points = list;
    vSetName(name, newName);
}

void stcManeuver::vCopyPointList(const D3DVECTOR* const* from, const char* newName) {
    int32_t n = 0;
    while (from && from[n]) ++n;
    D3DVECTOR** list = pNewList(n);
    for (int32_t i = 0; i < n; ++i) list[i] = new D3DVECTOR(*from[i]);
    // Freed only after the copy, since the source may be this record's own list.
    vFreePointList();
    points = list;
    vSetName(name, newName);
}

// The record: " " version 1, the quoted name, the count, then the points.
void stcManeuver::vSave(cssStream& s) const {
    s << " " << int32_t{1} << "\n";
    s.vWriteQuoted(name);
    s << "\n" << static_cast<int32_t>(iPointCount()) << "\n";
    for (D3DVECTOR** p = points; p && *p; ++p) s << **p << "\n";
}

bool stcManeuver::bLoad(cssStream& s) {
    int32_t version = 0, n = 0;
    char loaded[kNameSize] = "";
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, 1);
    s.bReadText(loaded, sizeof loaded);
    s >> n;
    // Checked before the count sizes an allocation.
    if (s.bFailed() || n < 0 || n > kMaxPoints) {
        s.vSetFailed();
        return false;
    }
    D3DVECTOR** list = pNewList(n);
    for (int32_t i = 0; i < n && !s.bFailed(); ++i) {
        D3DVECTOR v;
        s >> v;
        list[i] = new D3DVECTOR(v);
    }
    if (s.bFailed()) {
        // Slots never reached are null, which delete ignores: if the second of 3 points fails,
        // slots 0 and 1 hold points and slot 2 is null.
        for (int32_t i = 0; i < n; ++i) delete list[i];
        delete[] list;
        return false;
    }
    vFreePointList();
    points = list;
    vSetName(name, loaded);
    return true;
}
