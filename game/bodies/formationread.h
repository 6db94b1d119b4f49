// A formation record read whole inside another record (a carrier's
// parkings, a door's docking and plot formations) and taken only when the
// whole outer record was read.
#pragma once

#include <functional>
#include <string>

class cssFormation;
class cssStream;

// A record for a formation the body has is checked whole without changing
// the formation and kept as its bytes, which the take loads into it (the
// formation's own load with all it does after the record); a record for a
// place the body has no formation at is read into a scratch formation,
// which is dropped at once.
struct cssFormationRead {
    cssFormation* pOwn = nullptr;
    std::string bytes;
    int iFlags = 0;
    const char* pcSeparators = nullptr;
};

// Reads one formation record into `out`; false (stream failed) when it was
// refused. `scratch` makes the formation a record without a place is read into.
bool bReadFormationRecord(cssStream& s, cssFormation* own, const std::function<cssFormation*()>& scratch,
                          cssFormationRead& out);
// Loads a record read for a formation of the body into it (nothing for a
// record that had no place).
void vTakeFormationRecord(const cssFormationRead& read);
