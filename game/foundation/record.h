// One declarative description of a class's saved record, shared by the text
// and compact forms of the save stream.
//
// A description lists the fields once, in their saved order: the label as it
// is written before the value (spaces and colon included, so the text form is
// exactly what it always was), the member, the record version that added the
// field and the one that dropped it, whether a line ends after it, and
// whether a load keeps the value or reads and drops it. Writing puts the
// current version, then every field of that version; loading reads the saved
// version, reads every field that version had, and changes the object only
// when the whole record was read.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "game/foundation/qelstream.h"
#include "platform/math/d3dtypes.h"

namespace qel {

using RecordValue = std::variant<int32_t, float, D3DVECTOR, D3DMATRIX>;

enum RecordFlags : unsigned {
    kRecordEndsLine = 1u,  // a line break follows the value in the text form
    kRecordDropped = 2u,   // a load reads the value and keeps the object's own
};

template <class T>
struct RecordField {
    const char* label;
    RecordValue (*get)(const T&);
    void (*set)(T&, const RecordValue&);
    RecordValue empty;  // the kind of value, for reading
    unsigned flags = 0;
    int added = 1;    // the record version that added the field
    int dropped = 0;  // the record version that no longer saves it (0: still saved)

    bool bInVersion(int version) const { return version >= added && (dropped == 0 || version < dropped); }
};

namespace record_detail {
template <class P>
struct Member;
template <class C, class M>
struct Member<M C::*> {
    using Class = C;
    using Type = M;
};
template <class M>
using Stored = std::conditional_t<std::is_same_v<M, bool> || std::is_integral_v<M>, int32_t, M>;
}  // namespace record_detail

// A field for the member P: field<&cssTransform::fMass>(" fMass: "). A member
// of a base class names the described class too:
// field<&cssTransform::bDestroyed, cssTransform>(" bDestroyed: ").
template <auto P, class C = typename record_detail::Member<decltype(P)>::Class>
RecordField<C> field(const char* label, unsigned flags = 0, int added = 1, int dropped = 0) {
    using M = typename record_detail::Member<decltype(P)>::Type;
    using S = record_detail::Stored<M>;
    RecordField<C> f;
    f.label = label;
    f.get = [](const C& o) -> RecordValue {
        if constexpr (std::is_same_v<M, bool>)
            return RecordValue(static_cast<int32_t>(o.*P ? 1 : 0));
        else
            return RecordValue(static_cast<S>(o.*P));
    };
    f.set = [](C& o, const RecordValue& v) {
        if constexpr (std::is_same_v<M, bool>)
            o.*P = std::get<int32_t>(v) != 0;
        else
            o.*P = static_cast<M>(std::get<S>(v));
    };
    f.empty = RecordValue(S{});
    f.flags = flags;
    f.added = added;
    f.dropped = dropped;
    return f;
}

// Entry I of an array member P: element<&cssShip::afValues, 3>(" afValues: ").
template <auto P, size_t I, class C = typename record_detail::Member<decltype(P)>::Class>
RecordField<C> element(const char* label, unsigned flags = 0, int added = 1, int dropped = 0) {
    using A = typename record_detail::Member<decltype(P)>::Type;
    using M = std::remove_cvref_t<decltype(std::declval<A&>()[0])>;
    using S = record_detail::Stored<M>;
    RecordField<C> f;
    f.label = label;
    f.get = [](const C& o) -> RecordValue { return RecordValue(static_cast<S>((o.*P)[I])); };
    f.set = [](C& o, const RecordValue& v) { (o.*P)[I] = static_cast<M>(std::get<S>(v)); };
    f.empty = RecordValue(S{});
    f.flags = flags;
    f.added = added;
    f.dropped = dropped;
    return f;
}

namespace record_detail {
template <auto P, class C, size_t... I>
std::vector<RecordField<C>> elements(const char* label, unsigned flags, int added, int dropped,
                                     std::index_sequence<I...>) {
    return {element<P, I, C>(label, flags, added, dropped)...};
}
}  // namespace record_detail

// Entries 0 .. N-1 of an array member, each with the same label.
template <auto P, size_t N, class C = typename record_detail::Member<decltype(P)>::Class>
std::vector<RecordField<C>> elements(const char* label, unsigned flags = 0, int added = 1, int dropped = 0) {
    return record_detail::elements<P, C>(label, flags, added, dropped, std::make_index_sequence<N>{});
}

// Entry i of every series in turn: rows of parallel arrays.
template <class C, size_t N>
std::vector<RecordField<C>> interleave(std::vector<std::vector<RecordField<C>>> series) {
    std::vector<RecordField<C>> out;
    for (size_t i = 0; i < N; ++i)
        for (const auto& one : series)
            if (i < one.size()) out.push_back(one[i]);
    return out;
}

template <class T>
class RecordDescription {
public:
    RecordDescription(int version, std::vector<RecordField<T>> fields)
        : m_iVersion(version), m_Fields(std::move(fields)) {}

    int iVersion() const { return m_iVersion; }
    const std::vector<RecordField<T>>& fields() const { return m_Fields; }

    void vDump(const T& object, cssStream& s) const {
        s << static_cast<int32_t>(m_iVersion) << "\n";
        for (const RecordField<T>& f : m_Fields) {
            if (!f.bInVersion(m_iVersion)) continue;
            s << f.label;
            std::visit([&s](const auto& v) { s << v; }, f.get(object));
            if (f.flags & kRecordEndsLine) s << "\n";
        }
    }

    // False when the record could not be read whole (the object is then
    // unchanged).
    bool bLoad(T& object, cssStream& s) const {
        int32_t version = 0;
        s >> version;
        if (s.bFailed()) return false;
        bCheckSaveVersion(version, m_iVersion);
        // A version no writer produced reads as the current one (the warning
        // has been shown).
        if (version < 1) version = m_iVersion;
        std::vector<RecordValue> values;
        values.reserve(m_Fields.size());
        for (const RecordField<T>& f : m_Fields) {
            if (!f.bInVersion(version)) {
                values.push_back(f.empty);
                continue;
            }
            RecordValue v = f.empty;
            std::visit([&s](auto& x) { s >> x; }, v);
            values.push_back(v);
        }
        if (s.bFailed()) return false;
        for (size_t i = 0; i < m_Fields.size(); ++i) {
            const RecordField<T>& f = m_Fields[i];
            if (f.bInVersion(version) && !(f.flags & kRecordDropped)) f.set(object, values[i]);
        }
        return true;
    }

private:
    int m_iVersion;
    std::vector<RecordField<T>> m_Fields;
};

}  // namespace qel
