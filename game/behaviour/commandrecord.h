// Helpers shared by the saved records of the combat commands: the command's
// base block as the record's parent, the load constructor for the class
// table, and a body reference read after its label.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/servers.h"
#include "game/foundation/record.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/order.h"

// The base block inside a command's record, before (first) or after its own
// fields: read on its own and taken with the rest of the record. C answers
// vSaveBaseBlock, bReadBaseBlock and vTakeBaseBlock (BaseBlock: what is read).
template <class C>
qel::RecordParent<C> CommandBaseParent(bool first) {
    using B = typename C::BaseBlock;
    qel::RecordParent<C> p;
    p.bFirst = first;
    p.dump = [](const C& c, cssStream& s) { c.vSaveBaseBlock(s); };
    p.template vHold<B>([](const C&, cssStream& s, B& read) { return C::bReadBaseBlock(s, read); },
                        [](C& c, B& read) { c.vTakeBaseBlock(read); });
    return p;
}

// The load constructor of a command class for the class table.
template <class C>
cssCommand* MakeLoadedCommand(int32_t type, int32_t id, int32_t priority, const cssOrder&) {
    return new C(type, id, priority);
}

// Reads the label and a saved body reference; false when the stream failed.
inline bool bReadBodyReference(cssStream& s, const char* label, cssBodyTransform** out) {
    cssObjectRef r;
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> r;
    if (s.bFailed()) return false;
    *out = pFindBodyByReference(r);
    return true;
}

// A counted handle of a command saved as a body reference after its label,
// and held again on loading: HandleReference<C, &C::m_Move>("  move : ").
template <class C, cssHandle<cssWorldTransform> C::*H>
qel::RecordField<C> HandleReference(const char* label, unsigned flags = 0) {
    return qel::value<C, cssObjectRef>(
        label, [](const C& c) { return BodyReference(dynamic_cast<cssBodyTransform*>((c.*H).pGet())); },
        [](C& c, const cssObjectRef& ref) { (c.*H).vSet(pFindBodyByReference(ref)); }, flags);
}

// The record of a command whose own fields follow its base block: a blank,
// the version and a line end, the base block, then each labelled field
// followed by a blank.
template <class C>
qel::RecordDescription<C> BlankSeparatedRecord(int version, std::vector<qel::RecordField<C>> fields) {
    std::vector<qel::RecordField<C>> separated;
    for (qel::RecordField<C>& f : fields) {
        separated.push_back(std::move(f));
        separated.push_back(qel::text<C>(" "));
    }
    qel::RecordDescription<C> r(version, CommandBaseParent<C>(true), std::move(separated));
    r.lead(" ");
    return r;
}

// The record of a command whose own block is one target after the base
// block: a blank, version 1 and a line end, the base block, the label, the
// reference and a blank.
template <class C, cssHandle<cssWorldTransform> C::*H>
qel::RecordDescription<C> LeadingTargetRecord(const char* label) {
    return BlankSeparatedRecord<C>(1, {HandleReference<C, H>(label)});
}
