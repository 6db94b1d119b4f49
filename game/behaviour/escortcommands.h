// Units bound together through formations: an escort that flies beside the
// unit it guards, a tug towing an object on its tractor beam, and the
// request that has a weapon platform fetched away by a tug.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/bodies/body.h"
#include "game/scene/motion/command.h"

namespace qel {
template <class T>
class RecordDescription;
}
class cssFormation;

// COMMAND_ESCORT: on its first update the escorting unit (MeObject) makes
// the escort formation around the escorted unit, or takes the one that is
// there, and sets off to join it; the command then lasts until the
// formation or the escorted unit is gone. A formation told to escort breaks
// up into single escorts once its joiners are in.
// Its block: the header (version 1), the base block, "  EscortObject : ",
// "  MeObject : ", "  Form_id : ".
class cssCommandEscort : public cssCommand {
public:
    cssCommandEscort(int32_t type, cssWorldTransform* escorted, cssWorldTransform* escorting);
    cssCommandEscort(int32_t type, int32_t id, int32_t priority);
    ~cssCommandEscort() override;
    cssWorldTransform* prGetTarget() const override { return m_Escort.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    cssFormation* pGetFormation() const;
    cssWorldTransform* pGetUnit() const { return m_Me.pGet(); }
    static const qel::RecordDescription<cssCommandEscort>& EscortRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    // The set-up of the first update; true when the command is done.
    bool bSetUp();
    void vWatch();

    cssHandle<cssWorldTransform> m_Escort{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_Me{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_Form{cssHandle<cssWorldTransform>::Counted};
};

// COMMAND_TOW: made with the towed object and the tug, it puts a tractor
// beam between them and a towing formation around the object, and sends
// the tug to join it; it then keeps the body moving while the object and
// the formation last.
// Its block: the header (version 1), the base block, "  TowObject : ",
// "  MeObject : ", "  tractor_id : ", "  Form_id : ".
class cssCommandTow : public cssCommand {
public:
    cssCommandTow(int32_t type, cssWorldTransform* towed, cssWorldTransform* tug, int joinNow);
    cssCommandTow(int32_t type, int32_t id, int32_t priority);
    ~cssCommandTow() override;
    cssWorldTransform* prGetTarget() const override { return m_Tow.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    cssFormation* pGetFormation() const;
    cssWorldTransform* pGetUnit() const { return m_Me.pGet(); }
    cssWorldTransform* pGetTractor() const { return m_Tractor.pGet(); }
    static const qel::RecordDescription<cssCommandTow>& TowRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    void vSetUp(cssBodyTransform* towed, cssBodyTransform* tug, int joinNow);

    cssHandle<cssWorldTransform> m_Tow{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_Me{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_Tractor{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_Form{cssHandle<cssWorldTransform>::Counted};
};

// COMMAND_REQUEST_TOW_RETIRE: a weapon platform that asks gets a tug sent
// out to it; a tug that asks takes the platform in tow and sends its towing
// formation to retire. Done in its first update.
// Its block: the header (version 1), the base block, "  TowObject : ".
class cssCommandRequestTowRetire : public cssCommand {
public:
    cssCommandRequestTowRetire(int32_t type, cssWorldTransform* towed);
    cssCommandRequestTowRetire(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Tow.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    static const qel::RecordDescription<cssCommandRequestTowRetire>& RetireRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    cssHandle<cssWorldTransform> m_Tow{cssHandle<cssWorldTransform>::Counted};
};
