// Table rows as declarative column tables: each column's position and the
// record member it fills. One table serves the reader and the writer of a
// kind of table, so both address the same positions.
#pragma once

#include "game/foundation/list.h"
#include "game/tables/dbftable.h"
#include "game/tables/member.h"
#include "game/tables/records.h"

#include <cstdint>
#include <span>
#include <type_traits>

enum class ColumnKind { Text, Int, Unsigned, Float };

template <class R>
struct TableColumn {
    int col;  // position, from 1
    ColumnKind kind;
    void* (*at)(R&);
};

// Column `col` fills member M of R (text for char arrays, int for int32,
// float); M may be a member of a base of R.
template <class R, auto M>
constexpr TableColumn<R> column(int col) {
    using T = typename MemberOf<M>::Type;
    ColumnKind kind;
    if constexpr (std::is_array_v<T>) {
        static_assert(std::is_same_v<std::remove_extent_t<T>, char>);
        kind = ColumnKind::Text;
    } else if constexpr (std::is_same_v<T, float>) {
        kind = ColumnKind::Float;
    } else {
        static_assert(std::is_same_v<T, int32_t>);
        kind = ColumnKind::Int;
    }
    return TableColumn<R>{col, kind, [](R& r) -> void* { return &(r.*M); }};
}
// An int32 member written as an unsigned number.
template <class R, auto M>
constexpr TableColumn<R> unsignedColumn(int col) {
    auto c = column<R, M>(col);
    c.kind = ColumnKind::Unsigned;
    return c;
}

// Reads the columns of the current record into r. False, with a report, when
// a text does not fit its member (the row is then to be skipped).
template <class R>
bool bReadColumns(cssDbfTable& t, R& r, std::span<const TableColumn<R>> cols) {
    for (const TableColumn<R>& c : cols) {
        void* p = c.at(r);
        switch (c.kind) {
        case ColumnKind::Text:
            if (!t.bGetText(c.col, static_cast<char*>(p), kTableTextSize)) {
                vTableReport("%s, record %ld: the text of column %d is longer than %d characters; row skipped",
                             t.sPath().c_str(), t.lRecNo(), c.col, kTableTextSize - 1);
                return false;
            }
            break;
        case ColumnKind::Int:
            *static_cast<int32_t*>(p) = t.iGetInt(c.col);
            break;
        case ColumnKind::Unsigned:
            *static_cast<int32_t*>(p) = static_cast<int32_t>(t.uGetUnsigned(c.col));
            break;
        case ColumnKind::Float:
            *static_cast<float*>(p) = t.fGetFloat(c.col);
            break;
        }
    }
    return true;
}

template <class R>
void vWriteColumns(cssDbfTable& t, const R& r, std::span<const TableColumn<R>> cols) {
    R& b = const_cast<R&>(r);  // the accessors only read here
    for (const TableColumn<R>& c : cols) {
        const void* p = c.at(b);
        switch (c.kind) {
        case ColumnKind::Text: t.vSetText(c.col, static_cast<const char*>(p)); break;
        case ColumnKind::Int: t.vSetInt(c.col, *static_cast<const int32_t*>(p)); break;
        case ColumnKind::Unsigned: t.vSetUnsigned(c.col, static_cast<uint32_t>(*static_cast<const int32_t*>(p))); break;
        case ColumnKind::Float: t.vSetFloat(c.col, *static_cast<const float*>(p)); break;
        }
    }
}

// The list's records from its tail to its head: table order.
template <class R, class F>
void vForEachInTableOrder(cssNode* list, F&& f) {
    cssNode* n = list;
    while (n && n->pNext) n = n->pNext;
    for (; n; n = n->pPrev) f(*static_cast<R*>(n->pData));
}

// Walks the list from the head: record, 0-based position.
template <class R, class P>
R* pFindInList(cssNode* list, int* index, P&& matches) {
    int i = 0;
    for (cssNode* n = list; n; n = n->pNext, ++i) {
        R* r = static_cast<R*>(n->pData);
        if (r && matches(*r)) {
            if (index) *index = i;
            return r;
        }
    }
    if (index) *index = i;
    return nullptr;
}

// Frees every node of a list whose node data owns one R, and the records.
template <class R>
void vFreeOwnedList(cssNode*& list) {
    while (cssNode* n = list) {
        n->vUnlink(list);
        delete static_cast<R*>(n->pData);
        delete n;
    }
}
