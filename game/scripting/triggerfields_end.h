// Ends a use of the type table's field macros (P_INT ... P_TEXT_SINCE): a
// file that defines them for one expansion of the table includes this after
// it. No include guard, on purpose: each use ends its own definitions.
#undef P_INT
#undef P_UINT
#undef P_FLOAT
#undef P_VEC
#undef P_VEC_AT
#undef P_INT_BARE
#undef P_INT_QUOTED
#undef P_TEXT_BARE
#undef P_TEXT_AT
#undef P_VEC_SINCE
#undef P_FLOAT_SINCE
#undef P_TEXT_AT_SINCE
#undef P_ACTIVE
#undef P_NO_ACTIVE
#undef P_ZONE_FLAG
#undef P_BODIES
#undef P_TEXT
#undef P_INT_SINCE
#undef P_TEXT_SINCE
#undef P_HELD_TEXT
#undef P_UNIT
#undef P_UNIT_AT
#undef P_UNIT_SINCE
#undef P_UNIT_AT_SINCE
#undef P_TAIL
#undef P_OBJECTIVE
