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
//
// A field may be conditional (`when`): it is written only while a test of
// the object holds (a body that has the component the field belongs to) and
// read only when the reading object passes the same test. A description may
// have a parent slot: the record of the base class, written by the base's
// own writer right after the version line or after the own fields; such a
// record then ends with the stream's save-end and load-end hooks, and its
// own fields are read under the version that was saved.
//
// Members may be int-like, float, vectors, matrices, texts (char arrays,
// written between double quotes and read back bounded by the array) and
// fixed arrays of numbers or vectors (each element written with the field's
// label). Records whose version is carried by something else (a file header,
// an owner's version line) use the field-level calls with that version.
//
// A load reads before it takes. bRead reads the whole record (the parent's,
// the fields, held blocks and parts, the closing part) into a RecordRead and
// changes nothing; vTake then stores all of it. A held block (held) or a
// part (part: the record of a base class or a member with a description of
// its own) is read into a value of its own and taken with the rest, so a
// record refused half-way leaves the object as it was. The older hooks that
// change the object as they read (block's reader, the parent's load and
// loadAfter) stay for records that have not moved to held reads.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "game/foundation/qelstream.h"
#include "platform/math/d3dtypes.h"

namespace qel {

// A value read for a field; a held block's or a part's read is kept as the
// shared pointer.
using RecordHeld = std::shared_ptr<void>;
using RecordValue = std::variant<int32_t, float, D3DVECTOR, D3DMATRIX, std::string, cssObjectRef, RecordHeld>;

enum RecordFlags : unsigned {
    kRecordEndsLine = 1u,  // a line break follows the value in the text form
    kRecordDropped = 2u,   // a load reads the value and keeps the object's own
    kRecordUnsigned = 4u,  // an int written and read through the unsigned operation
    kRecordCut = 8u,       // a text longer than its place is cut to it rather than refused
};

template <class T>
struct RecordField {
    const char* label;
    std::function<RecordValue(const T&, int element)> get;
    std::function<void(T&, int element, const RecordValue&)> set;
    RecordValue empty;  // the kind of value, for reading
    unsigned flags = 0;
    int added = 1;    // the record version that added the field
    int dropped = 0;  // the record version that no longer saves it (0: still saved)
    int count = 1;    // elements of an array member (each saved with the label)
    size_t textCapacity = 0;  // texts: the member's size, terminator included
    bool (*present)(const T&) = nullptr;  // set: the field exists only while this holds
    // A block that is no single value (a nested record, rows whose count is
    // saved): written and read by these at the field's place. A read block
    // changes the object as it is read.
    std::function<void(const T&, cssStream&)> dumpBlock;
    std::function<bool(T&, cssStream&, int version)> loadBlock;
    // A held block: read into a value of its own (the object is not
    // changed), taken when the whole record was read.
    std::function<bool(const T&, cssStream&, int version, RecordHeld& out)> readHeld;
    std::function<void(T&, void* held)> takeHeld;
    // Whole numbers with a range (see ranged): a value read outside it is refused.
    bool bRanged = false;
    int32_t iMin = 0, iMax = 0;

    bool bInVersion(int version) const { return version >= added && (dropped == 0 || version < dropped); }
    bool bPresentIn(const T* object) const { return !present || !object || present(*object); }
};

// A whole-number field whose saved value must lie in lo..hi: a load that
// reads another refuses the record, naming the field and the value.
template <class T>
RecordField<T> ranged(RecordField<T> f, int32_t lo, int32_t hi) {
    f.bRanged = true;
    f.iMin = lo;
    f.iMax = hi;
    return f;
}

// The fields, each present only while `present` holds for the object.
template <class T>
std::vector<RecordField<T>> when(bool (*present)(const T&), std::vector<RecordField<T>> fields) {
    for (RecordField<T>& f : fields) f.present = present;
    return fields;
}

// A block at this place of the record: a nested record, or rows whose
// count the record holds. Its reader gets the saved version of the record.
template <class T>
RecordField<T> block(void (*dump)(const T&, cssStream&), bool (*load)(T&, cssStream&, int), int added = 1,
                     int dropped = 0) {
    RecordField<T> f;
    f.label = "";
    f.get = [](const T&, int) -> RecordValue { return RecordValue(int32_t{0}); };
    f.set = [](T&, int, const RecordValue&) {};
    f.dumpBlock = dump;
    f.loadBlock = load;
    f.added = added;
    f.dropped = dropped;
    return f;
}

// A held block at this place of the record: written by dump, read by read
// into an S of its own (the object is not changed), and taken by take when
// the whole record was read.
template <class T, class S>
RecordField<T> held(void (*dump)(const T&, cssStream&), bool (*read)(const T&, cssStream&, int, S&),
                    void (*take)(T&, S&), int added = 1, int dropped = 0) {
    RecordField<T> f = block<T>(dump, nullptr, added, dropped);
    f.readHeld = [read](const T& o, cssStream& s, int version, RecordHeld& out) {
        auto held = std::make_shared<S>();
        if (!read(o, s, version, *held)) return false;
        out = std::move(held);
        return true;
    };
    f.takeHeld = [take](T& o, void* held) { take(o, *static_cast<S*>(held)); };
    return f;
}

// Text the record writes at this place that holds no value (a blank before
// a line end); a load reads past it.
template <class T>
RecordField<T> text(const char* written) {
    RecordField<T> f = block<T>(nullptr, nullptr);
    f.dumpBlock = [written](const T&, cssStream& s) { s << written; };
    f.loadBlock = [](T&, cssStream&, int) { return true; };
    return f;
}

// The record of the base class inside a class's record, and what a class
// writes after its own fields that is no field (a node's own record).
template <class T>
struct RecordParent {
    std::function<void(const T&, cssStream&)> dump;
    std::function<bool(T&, cssStream&)> load;
    bool bFirst = true;  // right after the version line; false: after the own fields
    std::function<void(const T&, cssStream&)> dumpAfter;
    std::function<bool(T&, cssStream&)> loadAfter;
    // Held reads of the parent's record and of the closing part (used
    // instead of load and loadAfter when set): read into values of their
    // own, taken with the fields.
    std::function<bool(const T&, cssStream&, RecordHeld& out)> readHeld;
    std::function<void(T&, void* held)> takeHeld;
    std::function<bool(const T&, cssStream&, RecordHeld& out)> readAfterHeld;
    std::function<void(T&, void* held)> takeAfterHeld;

    // The parent's record read into an S of its own and taken from it.
    template <class S>
    void vHold(bool (*read)(const T&, cssStream&, S&), void (*take)(T&, S&)) {
        readHeld = [read](const T& o, cssStream& s, RecordHeld& out) {
            auto held = std::make_shared<S>();
            if (!read(o, s, *held)) return false;
            out = std::move(held);
            return true;
        };
        takeHeld = [take](T& o, void* held) { take(o, *static_cast<S*>(held)); };
    }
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
using Stored = std::conditional_t<std::is_same_v<M, bool> || std::is_integral_v<M> || std::is_enum_v<M>, int32_t, M>;
template <class M>
constexpr bool kIsText = std::is_array_v<M> && std::is_same_v<std::remove_extent_t<M>, char>;

template <class M>
RecordValue toValue(const M& m) {
    if constexpr (std::is_same_v<M, std::string>)
        return RecordValue(m);
    else if constexpr (std::is_same_v<M, bool>)
        return RecordValue(static_cast<int32_t>(m ? 1 : 0));
    else
        return RecordValue(static_cast<Stored<M>>(m));
}
template <class M>
void fromValue(M& m, const RecordValue& v) {
    if constexpr (std::is_same_v<M, std::string>)
        m = std::get<std::string>(v);
    else if constexpr (std::is_same_v<M, bool>)
        m = std::get<int32_t>(v) != 0;
    else
        m = static_cast<M>(std::get<Stored<M>>(v));
}
}  // namespace record_detail

// A field for the member P: field<&cssTransform::fMass>(" fMass: "). A member
// of a base class names the described class too:
// field<&cssTransform::bDestroyed, cssTransform>(" bDestroyed: ").
template <auto P, class C = typename record_detail::Member<decltype(P)>::Class>
RecordField<C> field(const char* label, unsigned flags = 0, int added = 1, int dropped = 0) {
    using M = typename record_detail::Member<decltype(P)>::Type;
    RecordField<C> f;
    f.label = label;
    f.flags = flags;
    f.added = added;
    f.dropped = dropped;
    if constexpr (record_detail::kIsText<M>) {
        f.get = [](const C& o, int) -> RecordValue { return RecordValue(std::string(o.*P)); };
        f.set = [](C& o, int, const RecordValue& v) {
            const std::string& text = std::get<std::string>(v);
            const size_t n = text.size() < sizeof(M) ? text.size() : sizeof(M) - 1;
            std::memcpy(o.*P, text.data(), n);
            (o.*P)[n] = 0;
        };
        f.empty = RecordValue(std::string());
        f.textCapacity = sizeof(M);
    } else if constexpr (std::is_array_v<M>) {
        using E = std::remove_extent_t<M>;
        static_assert(!std::is_array_v<E>, "arrays of one dimension");
        f.get = [](const C& o, int i) -> RecordValue { return record_detail::toValue((o.*P)[i]); };
        f.set = [](C& o, int i, const RecordValue& v) { record_detail::fromValue((o.*P)[i], v); };
        f.empty = RecordValue(record_detail::Stored<E>{});
        f.count = static_cast<int>(std::extent_v<M>);
    } else {
        f.get = [](const C& o, int) -> RecordValue { return record_detail::toValue(o.*P); };
        f.set = [](C& o, int, const RecordValue& v) { record_detail::fromValue(o.*P, v); };
        f.empty = RecordValue(record_detail::Stored<M>{});
    }
    return f;
}

// Entry I of an array member P: element<&cssShip::afValues, 3>(" afValues: ").
template <auto P, size_t I, class C = typename record_detail::Member<decltype(P)>::Class>
RecordField<C> element(const char* label, unsigned flags = 0, int added = 1, int dropped = 0) {
    using A = typename record_detail::Member<decltype(P)>::Type;
    using M = std::remove_cvref_t<decltype(std::declval<A&>()[0])>;
    RecordField<C> f;
    f.label = label;
    f.get = [](const C& o, int) -> RecordValue { return record_detail::toValue((o.*P)[I]); };
    f.set = [](C& o, int, const RecordValue& v) { record_detail::fromValue((o.*P)[I], v); };
    f.empty = RecordValue(record_detail::Stored<M>{});
    f.flags = flags;
    f.added = added;
    f.dropped = dropped;
    return f;
}

namespace record_detail {
template <class F>
struct Accessor;
template <class C, class V>
struct Accessor<V (*)(const C&)> {
    using Class = C;
    using Type = V;
};
}  // namespace record_detail

// A field whose saved value is computed from the object (a colour kept in
// another shape, a value of a component the object holds): Get reads it,
// Set (null: the value is read and dropped) stores what was read.
// computed<&getRange, &setRange>(" Range: ").
template <auto Get, auto Set, class C = typename record_detail::Accessor<decltype(Get)>::Class>
RecordField<C> computed(const char* label, unsigned flags = 0, int added = 1, int dropped = 0) {
    using V = typename record_detail::Accessor<decltype(Get)>::Type;
    RecordField<C> f;
    f.label = label;
    f.get = [](const C& o, int) -> RecordValue { return record_detail::toValue(Get(o)); };
    if constexpr (std::is_same_v<decltype(Set), std::nullptr_t>) {
        f.set = [](C&, int, const RecordValue&) {};
        flags |= kRecordDropped;
    } else {
        f.set = [](C& o, int, const RecordValue& v) {
            V value{};
            record_detail::fromValue(value, v);
            Set(o, value);
        };
    }
    if constexpr (std::is_same_v<V, std::string>) {
        f.empty = RecordValue(std::string());
        f.textCapacity = 256;
    } else {
        f.empty = RecordValue(record_detail::Stored<V>{});
    }
    f.flags = flags;
    f.added = added;
    f.dropped = dropped;
    return f;
}

// A field whose value the object gives and takes through two functions (a
// saved object reference, a value kept in another shape): get gives it, set
// (null: the value is read and dropped) takes what was read.
// value<stcMove, cssObjectRef>(" MovingObject: ", &movingRef, &setMoving).
template <class T, class V>
RecordField<T> value(const char* label, V (*get)(const T&), void (*set)(T&, const V&), unsigned flags = 0,
                     int added = 1, int dropped = 0) {
    RecordField<T> f;
    f.label = label;
    f.get = [get](const T& o, int) -> RecordValue { return record_detail::toValue(get(o)); };
    if (set) {
        f.set = [set](T& o, int, const RecordValue& v) {
            V read{};
            record_detail::fromValue(read, v);
            set(o, read);
        };
    } else {
        f.set = [](T&, int, const RecordValue&) {};
        flags |= kRecordDropped;
    }
    f.empty = RecordValue(record_detail::Stored<V>{});
    f.flags = flags;
    f.added = added;
    f.dropped = dropped;
    return f;
}

// In the text form, moves the stream past the label that must stand next
// (blanks, line ends and the closing bracket of a vector or a reference
// may come first); false, with a message, when something else stands
// there. A label of blanks only, and the compact form, check nothing.
bool bReadRecordLabel(cssStream& s, const char* label);

// Adds the field a failed read was reading to the stream's failure (its
// label without blanks and colon: "field iOwner").
void vNoteFailedField(cssStream& s, const char* label);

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

// The parent slot for the record of the base class B of T, written and
// read by B's own vDump and vLoad (a load fails with the stream).
template <class T, class B>
RecordParent<T> baseRecord(bool first = true) {
    RecordParent<T> p;
    p.dump = [](const T& o, cssStream& s) { const_cast<T&>(o).B::vDump(s); };
    p.load = [](T& o, cssStream& s) {
        o.B::vLoad(s);
        return !s.bFailed();
    };
    p.bFirst = first;
    return p;
}

// A record read whole and not taken yet: its saved version, the field
// values in their order (held blocks and parts among them), and the held
// reads of the parent's record and the closing part.
struct RecordRead {
    int iVersion = 0;
    std::vector<RecordValue> values;
    RecordHeld parent, after;
};

template <class T>
class RecordDescription {
public:
    RecordDescription(int version, std::vector<RecordField<T>> fields)
        : m_iVersion(version), m_Fields(std::move(fields)) {}
    RecordDescription(int version, RecordParent<T> parent, std::vector<RecordField<T>> fields)
        : m_iVersion(version), m_Fields(std::move(fields)), m_Parent(parent), m_bHasParent(true) {}

    // What the text form writes before the version (" " in some records).
    RecordDescription& lead(const char* text) {
        m_pcLead = text;
        return *this;
    }

    int iVersion() const { return m_iVersion; }
    const std::vector<RecordField<T>>& fields() const { return m_Fields; }

    void vDump(const T& object, cssStream& s) const {
        s << m_pcLead << static_cast<int32_t>(m_iVersion) << "\n";
        if (!m_bHasParent) {
            vDumpFields(object, s, m_iVersion);
            return;
        }
        if (m_Parent.bFirst && m_Parent.dump) m_Parent.dump(object, s);
        vDumpFields(object, s, m_iVersion);
        if (!m_Parent.bFirst && m_Parent.dump) m_Parent.dump(object, s);
        if (m_Parent.dumpAfter) m_Parent.dumpAfter(object, s);
        s.vSaveEnd();
    }

    // False when the record could not be read whole (the object is then
    // unchanged).
    bool bLoad(T& object, cssStream& s) const {
        RecordRead read;
        if (!bRead(object, s, read)) return false;
        vTake(object, read);
        return true;
    }

    // Reads the whole record into `out` (the version line included) and
    // changes nothing but what the older hooks change as they read; false
    // when the stream failed.
    bool bRead(T& object, cssStream& s, RecordRead& out) const {
        int32_t version = 0;
        s >> version;
        if (s.bFailed()) return false;
        bCheckSaveVersion(version, m_iVersion);
        // A version no writer produced reads as the current one (the warning
        // has been shown).
        if (version < 1) version = m_iVersion;
        out = RecordRead();
        out.iVersion = version;
        if (!m_bHasParent) return bReadValues(s, version, out.values, &object);
        if (m_Parent.bFirst && !bReadParent(object, s, out.parent)) return false;
        if (!bReadValues(s, version, out.values, &object)) return false;
        if (!m_Parent.bFirst && !bReadParent(object, s, out.parent)) return false;
        if (m_Parent.readAfterHeld) {
            if (!m_Parent.readAfterHeld(object, s, out.after)) {
                s.vSetFailed();
                return false;
            }
        } else if (m_Parent.loadAfter) {
            // The older closing hook reads into the object and may need the
            // fields (a count it reads rows by): they are stored for it, and
            // put back as they were when it refuses.
            const std::vector<RecordValue> before = vCaptureValues(object, version);
            vStoreValues(object, version, out.values, false);
            if (!m_Parent.loadAfter(object, s)) {
                vStoreValues(object, version, before, false);
                if (!s.bFailed()) s.vSetFailed();
                return false;
            }
        }
        if (s.bFailed()) return false;
        s.vLoadEnd();
        return true;
    }

    // Stores a record bRead read: the parent's record, the fields, the
    // closing part.
    void vTake(T& object, const RecordRead& read) const {
        if (m_bHasParent && m_Parent.takeHeld && read.parent) m_Parent.takeHeld(object, read.parent.get());
        vStoreValues(object, read.iVersion, read.values);
        if (!m_bHasParent) return;
        if (m_Parent.takeAfterHeld && read.after) m_Parent.takeAfterHeld(object, read.after.get());
    }

    // The fields of `version` without a version line.
    void vDumpFields(const T& object, cssStream& s, int version) const {
        for (const RecordField<T>& f : m_Fields) {
            if (!f.bInVersion(version) || !f.bPresentIn(&object)) continue;
            if (f.dumpBlock) {
                f.dumpBlock(object, s);
                continue;
            }
            for (int i = 0; i < f.count; ++i) {
                s << f.label;
                vWriteValue(s, f, f.get(object, i));
                if (f.flags & kRecordEndsLine) s << "\n";
            }
        }
    }

    // Reads the fields `version` held into `values` (nothing is stored
    // yet); false when the stream failed. Conditional fields are read when
    // the object (if one is given) has them.
    bool bReadValues(cssStream& s, int version, std::vector<RecordValue>& values,
                     const T* object = nullptr) const {
        values.clear();
        for (const RecordField<T>& f : m_Fields) {
            if (!f.bInVersion(version) || !f.bPresentIn(object)) continue;
            if (f.readHeld) {
                // Read into a value of its own, taken with the rest.
                RecordHeld held;
                if (!object || !f.readHeld(*object, s, version, held)) {
                    s.vSetFailed();
                    return false;
                }
                values.push_back(RecordValue(std::move(held)));
                continue;
            }
            if (f.loadBlock) {
                // A block is read into the object itself.
                if (!object || !f.loadBlock(const_cast<T&>(*object), s, version)) {
                    s.vSetFailed();
                    return false;
                }
                continue;
            }
            for (int i = 0; i < f.count; ++i) {
                RecordValue v = f.empty;
                if (!bReadRecordLabel(s, f.label)) return false;
                const int at = s.iPos;
                vReadValue(s, f, v);
                if (f.bRanged && !s.bFailed()) vCheckRange(s, f, v, at);
                if (s.bFailed()) {
                    vNoteFailedField(s, f.label);
                    return false;
                }
                values.push_back(std::move(v));
            }
        }
        return !s.bFailed();
    }

    // Stores what bReadValues read for the same version (held blocks and
    // parts too, unless `held` is false).
    void vStoreValues(T& object, int version, const std::vector<RecordValue>& values, bool held = true) const {
        size_t k = 0;
        for (const RecordField<T>& f : m_Fields) {
            if (!f.bInVersion(version) || !f.bPresentIn(&object)) continue;
            if (f.readHeld) {
                if (held && k < values.size())
                    if (const RecordHeld* held = std::get_if<RecordHeld>(&values[k]); held && *held)
                        f.takeHeld(object, held->get());
                ++k;
                continue;
            }
            if (f.loadBlock) continue;
            for (int i = 0; i < f.count; ++i, ++k)
                if (!(f.flags & kRecordDropped) && k < values.size()) f.set(object, i, values[k]);
        }
    }

    // Reads and stores the fields of `version`; the object is unchanged when
    // the stream failed.
    bool bLoadFields(T& object, cssStream& s, int version) const {
        std::vector<RecordValue> values;
        if (!bReadValues(s, version, values, &object)) return false;
        vStoreValues(object, version, values);
        return true;
    }

private:
    // The object's values of the plain fields of `version`, laid out as
    // bReadValues lays out what it reads (held blocks as empty values).
    std::vector<RecordValue> vCaptureValues(const T& object, int version) const {
        std::vector<RecordValue> values;
        for (const RecordField<T>& f : m_Fields) {
            if (!f.bInVersion(version) || !f.bPresentIn(&object)) continue;
            if (f.readHeld) {
                values.push_back(RecordValue(RecordHeld()));
                continue;
            }
            if (f.loadBlock) continue;
            for (int i = 0; i < f.count; ++i)
                values.push_back((f.flags & kRecordDropped) ? f.empty : f.get(object, i));
        }
        return values;
    }

    // The parent's record: held when the slot holds its read, else loaded
    // into the object by the older hook.
    bool bReadParent(T& object, cssStream& s, RecordHeld& out) const {
        if (m_Parent.readHeld) {
            if (m_Parent.readHeld(object, s, out)) return true;
            s.vSetFailed();
            return false;
        }
        return !m_Parent.load || m_Parent.load(object, s);
    }

    // Fails the stream when a ranged field's value lies outside its range
    // (`at`: where the value was read from).
    static void vCheckRange(cssStream& s, const RecordField<T>& f, const RecordValue& value, int at) {
        const int32_t* v = std::get_if<int32_t>(&value);
        if (!v || (*v >= f.iMin && *v <= f.iMax)) return;
        const int end = s.iPos;
        s.iPos = at;
        s.vFail("the value %d is out of range (%d to %d)", *v, f.iMin, f.iMax);
        s.iPos = end;
    }
    static void vWriteValue(cssStream& s, const RecordField<T>& f, const RecordValue& value) {
        if (const std::string* text = std::get_if<std::string>(&value)) {
            s.vWriteQuoted(text->c_str());
        } else if (const int32_t* i = std::get_if<int32_t>(&value); i && (f.flags & kRecordUnsigned)) {
            s << static_cast<uint32_t>(*i);
        } else {
            std::visit(
                [&s](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (!std::is_same_v<V, std::string> && !std::is_same_v<V, RecordHeld>) s << v;
                },
                value);
        }
    }
    static void vReadValue(cssStream& s, const RecordField<T>& f, RecordValue& value) {
        if (std::string* text = std::get_if<std::string>(&value)) {
            std::vector<char> buffer(f.textCapacity ? f.textCapacity : 1, 0);
            if (f.flags & kRecordCut)
                s.bReadTextCut(buffer.data(), buffer.size());
            else
                s.bReadText(buffer.data(), buffer.size());
            *text = buffer.data();
        } else if (int32_t* i = std::get_if<int32_t>(&value); i && (f.flags & kRecordUnsigned)) {
            uint32_t u = 0;
            s >> u;
            *i = static_cast<int32_t>(u);
        } else {
            std::visit(
                [&s](auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (!std::is_same_v<V, std::string> && !std::is_same_v<V, RecordHeld>) s >> v;
                },
                value);
        }
    }

    int m_iVersion;
    const char* m_pcLead = "";
    std::vector<RecordField<T>> m_Fields;
    RecordParent<T> m_Parent;
    bool m_bHasParent = false;
};

// The record of a part of the object (a base class, a member) that has a
// description of its own, at this place of the record: written whole with
// its version line, read whole with the object's record and taken with it.
template <class T, class P>
RecordField<T> part(const RecordDescription<P>& (*description)(), P& (*get)(T&), int added = 1, int dropped = 0) {
    RecordField<T> f = block<T>(nullptr, nullptr, added, dropped);
    f.dumpBlock = [description, get](const T& o, cssStream& s) { description().vDump(get(const_cast<T&>(o)), s); };
    f.readHeld = [description, get](const T& o, cssStream& s, int, RecordHeld& out) {
        auto read = std::make_shared<RecordRead>();
        if (!description().bRead(get(const_cast<T&>(o)), s, *read)) return false;
        out = std::move(read);
        return true;
    };
    f.takeHeld = [description, get](T& o, void* held) {
        description().vTake(get(o), *static_cast<const RecordRead*>(held));
    };
    return f;
}

// The parent slot for the record of the base class B of T when B's record
// has a description of its own: written by it, read whole with the
// object's record and taken with it.
template <class T, class B>
RecordParent<T> partParent(const RecordDescription<B>& (*description)(), bool first = true) {
    RecordParent<T> p;
    p.bFirst = first;
    p.dump = [description](const T& o, cssStream& s) { description().vDump(o, s); };
    p.readHeld = [description](const T& o, cssStream& s, RecordHeld& out) {
        auto read = std::make_shared<RecordRead>();
        if (!description().bRead(const_cast<T&>(o), s, *read)) return false;
        out = std::move(read);
        return true;
    };
    p.takeHeld = [description](T& o, void* held) { description().vTake(o, *static_cast<const RecordRead*>(held)); };
    return p;
}

}  // namespace qel
