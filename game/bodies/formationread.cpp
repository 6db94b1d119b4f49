/*
 * Splits loading a formation into a read that may fail and a take that stores, so a caller can
 * finish its outer record in between.
 */
#include "game/bodies/formationread.h"

#include <vector>

#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"

bool bReadFormationRecord(cssStream& s, cssFormation* own, const std::function<cssFormation*()>& scratch,
                          cssFormationRead& out) {
    // Reset first, so after a refused or scratch read pOwn stays null and the take does nothing.
    out = cssFormationRead();
    if (!own) {
        cssFormation* dropped = scratch();
        qel::RecordRead ignored;
        const bool read = dropped->bReadRecord(s, ignored);
        dropped->bDestroy(true);
        if (!read) s.vSetFailed();
        return read;
    }
    if (!own->bReadRecord(s, out.read)) {
        s.vSetFailed();
        return false;
    }
    out.pOwn = own;
    return true;
}

void vTakeFormationRecord(const cssFormationRead& read) {
    if (read.pOwn) read.pOwn->vTakeRecord(read.read);
}
