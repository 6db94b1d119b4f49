// Saved records of the table classes as declarative field tables.
//
// A record's saved form is one table of fields (label, kind, version added,
// version dropped) that serves both forms of the save stream: the text form
// writes each label followed by the value and a line end; the compact form
// keeps the values only. Arrays are written element by element, each with
// the field's label. Loading reads every field the saved version holds into
// a scratch copy first, so a short or broken stream changes nothing.
#pragma once

#include "game/foundation/qelstream.h"
#include "game/tables/member.h"
#include "platform/math/d3dtypes.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

enum class SaveKind { Int, UInt, Float, Vector };

template <class R>
struct SaveField {
    const char* label;
    SaveKind kind;
    int count;    // array elements (1 for a single value)
    int added;    // first version that holds the field
    int dropped;  // first version without it; 0 while still held
    void* (*at)(R&);

    bool bHeldIn(int version) const { return version >= added && (dropped == 0 || version < dropped); }
};

namespace savefields_detail {
template <class T>
constexpr SaveKind kindOf() {
    using E = std::remove_all_extents_t<T>;
    if constexpr (std::is_same_v<E, float>) return SaveKind::Float;
    else if constexpr (std::is_same_v<E, uint32_t>) return SaveKind::UInt;
    else if constexpr (std::is_same_v<E, D3DVECTOR>) return SaveKind::Vector;
    else {
        static_assert(std::is_same_v<E, int32_t>, "saved fields are int32, uint32, float or vectors");
        return SaveKind::Int;
    }
}
}  // namespace savefields_detail

// One field of record R, the member M; the kind follows the member's type
// unless given (an int32 written through the unsigned operation: UInt).
template <auto M>
constexpr SaveField<typename MemberOf<M>::Record> saveField(const char* label, int added = 1,
                                                                             int dropped = 0) {
    using Info = MemberOf<M>;
    using R = typename Info::Record;
    using T = typename Info::Type;
    constexpr int count = std::is_array_v<T> ? static_cast<int>(std::extent_v<T>) : 1;
    return SaveField<R>{label, savefields_detail::kindOf<T>(), count, added, dropped,
                        [](R& r) -> void* { return &(r.*M); }};
}
template <auto M>
constexpr SaveField<typename MemberOf<M>::Record> saveFieldUnsigned(const char* label,
                                                                                     int added = 1, int dropped = 0) {
    using Info = MemberOf<M>;
    static_assert(std::is_same_v<typename Info::Type, int32_t>);
    auto f = saveField<M>(label, added, dropped);
    f.kind = SaveKind::UInt;
    return f;
}

// The version line " " v.
void vSaveVersion(cssStream& s, int version);
// Reads the version; warns once when it differs from `current`. False when
// the stream failed.
bool bLoadVersion(cssStream& s, int current, int& saved);

// Raw 32-bit values of one record's fields, in table order.
struct SavedValues {
    std::vector<uint32_t> words;
};

void vSaveOneField(cssStream& s, const char* label, SaveKind kind, const void* value);
void vLoadOneField(cssStream& s, SaveKind kind, SavedValues& into);

template <class R>
void vSaveFields(cssStream& s, const R& record, std::span<const SaveField<R>> fields, int version) {
    R& r = const_cast<R&>(record);  // the accessors are shared with loading; nothing is changed here
    for (const SaveField<R>& f : fields) {
        if (!f.bHeldIn(version)) continue;
        const unsigned char* p = static_cast<const unsigned char*>(f.at(r));
        const size_t size = f.kind == SaveKind::Vector ? sizeof(D3DVECTOR) : 4;
        for (int i = 0; i < f.count; ++i) vSaveOneField(s, f.label, f.kind, p + size * static_cast<size_t>(i));
    }
}

// Reads the fields of `version` into a scratch list; nothing is stored yet.
template <class R>
bool bReadFields(cssStream& s, std::span<const SaveField<R>> fields, int version, SavedValues& values) {
    for (const SaveField<R>& f : fields) {
        if (!f.bHeldIn(version)) continue;
        for (int i = 0; i < f.count; ++i) vLoadOneField(s, f.kind, values);
    }
    return !s.bFailed();
}

// Stores what bReadFields read.
template <class R>
void vStoreFields(R& record, std::span<const SaveField<R>> fields, int version, const SavedValues& values) {
    size_t w = 0;
    for (const SaveField<R>& f : fields) {
        if (!f.bHeldIn(version)) continue;
        unsigned char* p = static_cast<unsigned char*>(f.at(record));
        const size_t words = f.kind == SaveKind::Vector ? 3 : 1;
        for (int i = 0; i < f.count; ++i) {
            std::memcpy(p + 4 * words * static_cast<size_t>(i), &values.words[w], 4 * words);
            w += words;
        }
    }
}
