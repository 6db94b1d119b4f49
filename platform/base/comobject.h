// Reference counting for the objects behind the platform layer's COM-shaped
// interfaces (drawing, sound and input devices and their parts). An object
// starts with one reference; AddRef adds one, Release drops one and deletes the
// object when none is left. One object may serve several interfaces: the one
// count stands for all of them.
#pragma once

#include "platform/base/win32types.h"

namespace qel {

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ULONG AddRef() override { return ++m_uRefs; }
    ULONG Release() override {
        const ULONG left = --m_uRefs;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    ~ComObject() override = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    ULONG m_uRefs = 1;
};

}  // namespace qel
