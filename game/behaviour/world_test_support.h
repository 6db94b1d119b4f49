// The world as installed, answering as it does: tests derive from it to
// change one answer (the difficulty, the play area's offset) while the
// levels and references stay the world's.
#pragma once

#include "game/scene/motion/missionservices.h"

class ForwardingBehaviourWorld : public BehaviourWorld {
public:
    ForwardingBehaviourWorld() : m_Previous(Behaviour_World()) {}
    int iLevel(const cssTransformAI* body) const override { return m_Previous.iLevel(body); }
    void vMove(cssTransformAI* body, int level) override { m_Previous.vMove(body, level); }
    void vAttach(cssTransformAI* body, cssWorldTransform* reference) override { m_Previous.vAttach(body, reference); }
    bool bLoading() const override { return m_Previous.bLoading(); }
    int iDifficulty() const override { return m_Previous.iDifficulty(); }
    cssObjectRef Reference(const cssWorldTransform* object) const override { return m_Previous.Reference(object); }
    cssWorldTransform* pFindByReference(const cssObjectRef& ref) const override {
        return m_Previous.pFindByReference(ref);
    }

private:
    BehaviourWorld& m_Previous;
};
