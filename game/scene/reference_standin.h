// STAND-IN: the reference-counted root of the transform chain.
//
// The real cssReference (reference count, destroyed flag, deferred deletion
// through DeferredDeleteList) is being written in game/foundation. Until it
// is merged, the transform chain builds on this minimal class with the same
// names and meaning, minus the deletion queue. Delete this file and include
// the foundation header in game/scene/transform.h when it lands.
#pragma once

#include <cstdint>

class cssReference {
public:
    int32_t iRefCount = 0;
    bool bDestroyed = false;

    cssReference() = default;
    cssReference(const cssReference&) = delete;
    cssReference& operator=(const cssReference&) = delete;
    virtual ~cssReference() = default;

    virtual void vOnDestroy() {}
    virtual void vAddRef() { ++iRefCount; }
    virtual void vReleaseRefDebug() { --iRefCount; }
    // Marks the object destroyed (once); true when it may be deleted now.
    virtual bool bDestroy(bool force = false) {
        if (bDestroyed) return false;
        vOnDestroy();
        bDestroyed = true;
        return force || iRefCount == 0;
    }
};
