/*
 * Compiles the shared implementation text with DETM_NS set to detm.
 */
#include "platform/math/detm.h"

#define DETM_NS detm
#include "platform/math/detm_impl.inl"
