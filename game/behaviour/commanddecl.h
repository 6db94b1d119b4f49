// The declarations that every command class of the unit behaviour repeats,
// kept in one place: the step and the saved record that each command has,
// and the target handling of a command that keeps targets of its own.
#pragma once

#include "game/scene/motion/transformai.h"

// What every command overrides: what it refers to, its step (true when
// done) and its saved record.
#define QEL_COMMAND_STEP_OVERRIDES                                  \
    bool bRefersTo(const cssWorldTransform* object) const override; \
    bool bUpd(float dt, cssTransformAI* body, int value) override;  \
    void vSave(cssStream& s) const override;                        \
    void vLoad(cssStream& s) override

// A command that keeps targets of its own also drops the dead ones, checks
// the body's place in the list of bodies and takes new targets (the ten
// values of the common form).
#define QEL_COMMAND_TARGET_OVERRIDES                                                                          \
    QEL_COMMAND_STEP_OVERRIDES;                                                                               \
    bool bReleaseDeadRefs() override;                                                                         \
    bool bCheckLevel(cssTransformAI* body) override;                                                          \
    void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx, \
                    float my, float mz, int value, cssTransformAI* body) override
