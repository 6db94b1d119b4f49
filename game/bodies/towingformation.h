// The towing formation: tugs pull a body that cannot move by itself.
// Member 0 is the towed body (a space port, an asteroid, a platform or any
// other unit), members 1 and up are the tugs. The tow is as fast as the
// tugs' tractors can pull the towed body's weight; a space port brought to
// its goal is left there (on its own at a point, or in a parking), the tugs
// are sent away and the tow ends.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/component.h"
#include "game/bodies/formation.h"
#include "game/foundation/record.h"

// The tow names the component base as its second virtual base; every body
// holds that base already through its frame, so the tow keeps one component
// part and its weight stays the body systems' answer.
class cssTowingFormation : public cssFormation, public virtual cssBodyComponent {
public:
    // Set by the tow command when the towed body is a space port; saved.
    int32_t bIsSpacePortTow = 0;

    // (owner, position, point it faces, snapped): a formation of kind 4 on
    // the towing line, without members; the towed body joins first.
    cssTowingFormation(int owner, const D3DVECTOR& position, const D3DVECTOR& facing, int snapped);
    // The loader's form: no name drawn, no member; the records follow.
    explicit cssTowingFormation(int owner);
    ~cssTowingFormation() override;

    // The towed body and the tugs.
    cssBodyTransform* pGetTowed() const { return pGetMember(0); }
    // The pull of the tugs: the sum of the tow masses of their tractors
    // (the second weapon row of each tug's unit type).
    float fGetPull() const;
    // The weight to pull: the towed body's frame weight (1000000 without one).
    float fGetTowedWeight() const;

    // A member joins as in any formation; the towed body (member 0), which
    // has no drive of its own to keep its place with, is carried on it.
    bool bAddMember(cssBodyTransform* body, int index = -1) override;
    // The limits from what the tugs pull against what they tow: none at all
    // when the weight exceeds the pull.
    void vUpdateSpeeds() override;
    // A tow is always a towing line, with its members close together.
    void vSetFormationById(int id, int mode) override;
    // The computer player's tow: once idle and with every tug close, the
    // towed body's kind says where it goes (a container to an asteroid, a
    // platform to a point of its own). Nothing under "NO DOCTRINE".
    void vUpdateAI() override;
    // A towed platform carrying its glass node is let go at once; other
    // tows keep the doctrine of a formation.
    bool bUpdateFormation() override;
    // The formation's update, then a space port's delivery at a point or
    // into a parking.
    void vUpd(float dt) override;
    // The towing variant of the layout from a slot list (no operation of
    // the game uses it): the spacing comes from the tugs only, a member's
    // free mission is dropped, and the members are placed once all their
    // directions are known. A definition without slots, or with fewer
    // slots than specials, is reported and lays nothing out.
    void vSetFormation(const std::vector<D3DVECTOR>& slots, int slotCount, int specials, int mode);

    // Records: version 1, the space-port flag then the formation data; the
    // references version 1, then the formation's references.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssTowingFormation>& Record();

private:
    // The deliveries of a space port; true when the tow ended.
    bool bDeliverAtPoint();
    bool bDeliverIntoParking(bool waiting, float dt);
    // The towed body leaves the tow and stops where it is.
    void vPutDown(cssBodyTransform* towed);
    // The towed body left, the tugs leave and retire, and the owner removes the tow.
    void vSendTugsAway();
};

// The formation kind of a tow.
inline constexpr int32_t kTowingFormationUsage = 4;
// The computer player's order of a tow that is to go home.
inline constexpr int32_t kTowAIActionTowed = 18;
