// Commands, the lowest level of the mission model: each steers its object
// for one tick. The base class with its saved base block, the none and free
// commands, and the stand-in for commands whose classes come with the
// steering parts. The registry's rows (transformai_registry.h) name the
// class that makes a command of a saved type.
#pragma once

#include <cstdint>

#include "game/foundation/qelstream.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/worldtransform.h"

class cssStream;
class cssTransformAI;
class cssOrder;
class cssMission;

// --- Commands ------------------------------------------------------------------------------------

// The id of the next command made: unique within a run, never reset.
extern int32_t iNextCommandId;

class cssCommand {
public:
    int32_t Command = 0;  // id
    int32_t iType = COMMAND_NONE;
    const char* pcName = nullptr;  // the name of the type given at construction
    int32_t iPriority = 0;
    int32_t iCommandOp = 1;
    int32_t iCommandFlow = 0;
    int32_t bDoCheckLevel = 1;
    int32_t bFirstUpd = 1;

    // Numbering constructor: the next id; a type outside 0..84 becomes COMMAND_NONE.
    explicit cssCommand(int32_t type);
    // Load constructor: the saved id (the numbering rises above it) and priority.
    cssCommand(int32_t type, int32_t id, int32_t priority);
    virtual ~cssCommand() = default;
    cssCommand(const cssCommand&) = delete;
    cssCommand& operator=(const cssCommand&) = delete;

    virtual void vSetFlow(int32_t mask, cssTransformAI* body, int set);
    virtual bool bRefersTo(const cssWorldTransform* object) const;
    // The object the command acts on (its move target for the move family),
    // destroyed or not; null when it has none or it was released.
    virtual cssWorldTransform* prGetTarget() const { return nullptr; }
    // A replaced body's hand-over: every target of the command that is
    // `from` becomes `to` (the references move along); with a point, the
    // move target's offset becomes it. True when a target changed; the
    // commands that hold no targets change nothing.
    virtual bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint = nullptr) {
        return false;
    }
    // A boarding command (a commando deployment or a steal) answers true
    // and the attack spot on its target (prGetTarget) that it holds (-1:
    // none); every other command answers false.
    virtual bool bBoardingSpot(int32_t* spot) const { return false; }
    // Releases references to destroyed objects; true when one the command needs went.
    virtual bool bReleaseDeadRefs();
    // Keeps the body just after its reference in the update order; true
    // when the command has nothing to act on.
    virtual bool bCheckLevel(cssTransformAI* body);
    virtual void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx,
                            float my, float mz, int value, cssTransformAI* body);
    virtual void vRestart(cssTransformAI* body, int value);
    // The facing flag of the orbit commands as a camera reads it: 0 turns
    // the camera to its target before its missions run. Other commands: 1.
    virtual int32_t iGetFacingFlag() const { return 1; }
    // A command put at the head of a queue by hand (cssTransformAI::vPushCommand)
    // takes its facing flag and the object it works about (none: it has none).
    virtual void vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI* body) {}
    // One tick; true when done. The base moves the body one motion step.
    virtual bool bUpd(float dt, cssTransformAI* body, int value);
    // The command's block (header, base block, own fields). A load that
    // fails leaves the stream failed.
    virtual void vSave(cssStream& s) const;
    virtual void vLoad(cssStream& s);

    void vSetType(int32_t type) { iType = type; }
    const char* pGetName() const { return pcCommandName(iType); }

    cssMission* prFindMission(const cssTransformAI* body) const;
    cssOrder* prFindOrder(const cssTransformAI* body) const;
    cssMission* prFindMissionAndOrder(const cssTransformAI* body, cssOrder** order) const;

protected:
    // The version line of a class (" 1\n") and the base block.
    static void vSaveHeader(cssStream& s, int32_t version);
    static int32_t iLoadHeader(cssStream& s, int32_t version);
    void vSaveBase(cssStream& s) const;
    void vLoadBase(cssStream& s);
    // The base block read on its own, taken later: a command reads its whole
    // record before it changes anything.
    struct BaseRecord {
        int32_t id = 0, priority = 0, op = 0, flow = 0, check = 0, first = 0;
    };
    static bool bReadBase(cssStream& s, BaseRecord& out);
    void vTakeBase(const BaseRecord& r);

private:
    static const qel::RecordDescription<BaseRecord>& BaseDescription();
};

// COMMAND_NONE: does nothing and is done at once.
class cssCommandNone : public cssCommand {
public:
    using cssCommand::cssCommand;
    cssCommandNone() : cssCommand(COMMAND_NONE) {}
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// COMMAND_FREE: the unit has nothing to do and drifts to a stop. One shared
// instance stands in every idle queue.
class cssCommandFree : public cssCommand {
public:
    using cssCommand::cssCommand;
    cssCommandFree() : cssCommand(COMMAND_FREE) {}
    bool bCheckLevel(cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// The commands whose classes come with the steering parts: until then one
// stand-in keeps their target, point and radius, and the installed planner
// runs them (straight steering, the attack commands' own fields, the
// cameras' orbit and move). Its block: the header, the base block, then
// "  iFacing : ", the point and the radius.
class cssCommandState {
public:
    virtual ~cssCommandState() = default;
};

class cssCommandStandin : public cssCommand {
public:
    int32_t iFacing = 1;  // orbit commands: 0 turns the camera to its target first
    TargetRef prTarget;
    D3DVECTOR rPoint{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    cssCommandState* pState = nullptr;  // owned: the class's own fields, or null

    explicit cssCommandStandin(int32_t type) : cssCommand(type) {}
    cssCommandStandin(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    ~cssCommandStandin() override;
    bool bRefersTo(const cssWorldTransform* object) const override;
    cssWorldTransform* prGetTarget() const override { return prTarget.get(); }
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;
    int32_t iGetFacingFlag() const override { return iFacing; }
    void vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

private:
    static const qel::RecordDescription<cssCommandStandin>& Record();
};

// The target of a command (cssCommand::prGetTarget).
cssWorldTransform* pCommandTarget(const cssCommand& c);
