// A formation record read whole inside another record (a carrier's
// parkings, a door's docking and plot formations) and taken only when the
// whole outer record was read.
#pragma once

#include <functional>

#include "game/foundation/record.h"

class cssFormation;
class cssStream;

// A record for a formation the body has is read whole without changing the
// formation, and the take stores it with all the formation's load does after
// its record; a record for a place the body has no formation at is read
// against a scratch formation, which is dropped at once.
struct cssFormationRead {
    cssFormation* pOwn = nullptr;
    qel::RecordRead read;
};

// Reads one formation record into `out`; false (stream failed) when it was
// refused. `scratch` makes the formation a record without a place is read into.
bool bReadFormationRecord(cssStream& s, cssFormation* own, const std::function<cssFormation*()>& scratch,
                          cssFormationRead& out);
// Loads a record read for a formation of the body into it (nothing for a
// record that had no place).
void vTakeFormationRecord(const cssFormationRead& read);
