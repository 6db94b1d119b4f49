#include "game/bodies/formationread.h"

#include <vector>

#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"

namespace {
// Reads the formation's record as its load would (its version, its own
// fields, then its body-transform record) without changing it.
bool bCheckFormationRecord(const cssFormation& own, cssStream& s) {
    const qel::RecordDescription<cssFormation>& d = cssFormation::Record();
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return false;
    // A version no writer made reads as the current one (the take's load reports it).
    if (version < 1) version = d.iVersion();
    std::vector<qel::RecordValue> values;
    if (!d.bReadValues(s, version, values, &own)) return false;
    qel::RecordRead transform;
    return own.cssBodyTransform::bReadRecord(s, transform);
}
}  // namespace

bool bReadFormationRecord(cssStream& s, cssFormation* own, const std::function<cssFormation*()>& scratch,
                          cssFormationRead& out) {
    out = cssFormationRead();
    if (!own) {
        cssFormation* dropped = scratch();
        dropped->vLoad(s);
        dropped->bDestroy(true);
        return !s.bFailed();
    }
    const int start = s.iPos;
    if (!bCheckFormationRecord(*own, s) || s.bFailed()) {
        s.vSetFailed();
        return false;
    }
    out.pOwn = own;
    out.bytes.assign(s.pcBuffer + start, static_cast<size_t>(s.iPos - start));
    out.iFlags = s.iFlags;
    out.pcSeparators = s.pcSeparators;
    return true;
}

void vTakeFormationRecord(const cssFormationRead& read) {
    if (!read.pOwn) return;
    cssStream s;
    s.bOpenBuffer(read.iFlags, read.bytes.data(), read.bytes.size(), read.pcSeparators);
    read.pOwn->vLoad(s);
}
