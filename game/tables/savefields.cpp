/*
 * Moves single save values between a cssStream and memory, choosing the stream operation by
 * SaveKind. The header's templates walk a field table and call in here once per array element.
 * Saving copies out of the record's bytes, while loading appends raw words to a scratch list that
 * a later step stores into the record.
 */
#include "game/tables/savefields.h"

void vSaveVersion(cssStream& s, int version) { s << " " << static_cast<int32_t>(version) << "\n"; }

bool bLoadVersion(cssStream& s, int current, int& saved) {
    int32_t v = 0;
    s >> v;
    if (s.bFailed()) return false;
    saved = v;
    // The result is ignored, so a differing version still loads; the caller must choose the fields
    // by saved.
    bCheckSaveVersion(v, current);
    return true;
}

void vSaveOneField(cssStream& s, const char* label, SaveKind kind, const void* value) {
    s << label;
    switch (kind) {
    case SaveKind::Int: {
        int32_t v;
        std::memcpy(&v, value, 4);
        s << v;
        break;
    }
    case SaveKind::UInt: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        s << v;
        break;
    }
    case SaveKind::Float: {
        float v;
        std::memcpy(&v, value, 4);
        s << v;
        break;
    }
    case SaveKind::Vector: {
        D3DVECTOR v;
        std::memcpy(&v, value, sizeof v);
        s << v;
        break;
    }
    }
    s << "\n";
}

void vLoadOneField(cssStream& s, SaveKind kind, SavedValues& into) {
    uint32_t w[3] = {};
    int n = 1;
    switch (kind) {
    case SaveKind::Int: {
        int32_t v = 0;
        s >> v;
        std::memcpy(w, &v, 4);
        break;
    }
    case SaveKind::UInt:
        s >> w[0];
        break;
    case SaveKind::Float: {
        float v = 0;
        s >> v;
        std::memcpy(w, &v, 4);
        break;
    }
    case SaveKind::Vector: {
        float f[3] = {};
        s.vReadFloats(f, 3);
        std::memcpy(w, f, 12);
        n = 3;
        break;
    }
    }
    // Appends three words for a vector and one otherwise, the same steps vStoreFields takes when
    // it reads the list back.
    into.words.insert(into.words.end(), w, w + n);
}
