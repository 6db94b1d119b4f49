// The record type and member type of a pointer to member, for the
// declarative field tables of the table code.
#pragma once

template <auto M>
struct MemberOf;
template <class R, class T, T R::*M>
struct MemberOf<M> {
    using Record = R;
    using Type = T;
};
