// What the stage actions offer besides their classes.
#pragma once

#include "platform/math/d3dtypes.h"

// The rows of the second portal of a slip gate from the first's rotation
// rows (a[0] .. a[2]): it faces the opposite way (b[2] = -a[2]) and its
// rows are made orthogonal again, also when a[1] runs along that axis.
void Script_vFaceAway(const D3DVECTOR (&a)[3], D3DVECTOR (&b)[3]);
