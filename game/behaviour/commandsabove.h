// The command classes that a layer above the unit behaviour brings (the
// interface's script camera commands, which drive the player camera): their
// registry rows and the commands their orders are built of. The layer that
// owns them installs this once (qel::Installed). Nothing installed: those
// types have no class, their orders build no command, and a saved one is
// refused.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "game/scene/motion/transformai_args.h"
#include "game/scene/motion/transformai_registry.h"

class cssCommand;
class cssTransformAI;

class CommandClassesAbove {
public:
    virtual ~CommandClassesAbove() = default;
    // The row of a command type whose class lives above; null: none.
    virtual const CommandRow* pCommandRow(int32_t type) const { return nullptr; }
    // The command an order of the type is built of, from the order's three
    // values; null: the order builds none here.
    virtual cssCommand* prMakeOrderCommand(int32_t orderType, const cssTargetArg& a1, const cssTargetArg& a2,
                                           const cssTargetArg& a3, cssTransformAI* body) {
        return nullptr;
    }
};

inline CommandClassesAbove& Behaviour_CommandClassesAbove() { return qel::Installed<CommandClassesAbove>::get(); }
