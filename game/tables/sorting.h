// Sorting of the internal tools' table lists by a column.
//
// Column codes: 0-30 frames, 31-49 weapons, 50-59 defences, 60-62 sensors,
// 63-77 engines, 78-80 power plants, 82-130 unit types, 131-151 heroes (the
// codes of the tools' list columns). Text columns compare without regard to
// case, numbers by their difference, references by the referenced record's
// name (a missing reference sorts first). Codes without a column compare equal.
#pragma once

#include "game/foundation/list.h"

// Negative when a sorts before b, 0 when equal, positive when after; a and b
// are records of the code's kind.
float iCompareByColumn(const void* a, const void* b, int code);
// Sorts the list in place, keeping the order of equal records.
void vSortNodeList(cssNode*& list, int code, bool descending);
