// commando: a commando stands on a disabled enemy destroyer and boards it:
// it lands, walks, kneels and cuts, each state reached in order. The cut
// holds until its boarding is told to go in (the least a steal command does
// until the boarding commands exist: after 60 ticks of cutting it asks for
// the entering sequence); entering, the commando captures the destroyer for
// its owner and removes itself. A character beside it, whose name gives it
// no state machines, never moves.
#include "tools/qel-lab/lab/peripheryscenarios.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/bodies/character.h"
#include "game/bodies/ship.h"
#include "game/bodies/testing/commando.h"
#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

// The commando's animations in a folder of their own, made the working
// folder while any commando scenario lives (a reload builds a second one
// while the first still runs).
class CommandoData {
public:
    static void vAcquire() {
        CommandoData& d = Get();
        if (d.m_iUsers++ > 0) return;
        char pattern[] = "/tmp/qel_lab_commando_XXXXXX";
        const char* made = mkdtemp(pattern);
        d.m_Root = made ? made : "";
        if (!d.m_Root.empty()) bWriteCommandoAnimations(d.m_Root);
        std::snprintf(d.m_acSaved, sizeof d.m_acSaved, "%s", g_Settings.working_directory);
        std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", d.m_Root.c_str());
    }
    static void vRelease() {
        CommandoData& d = Get();
        if (--d.m_iUsers > 0) return;
        std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", d.m_acSaved);
        std::error_code ec;
        if (!d.m_Root.empty()) std::filesystem::remove_all(d.m_Root, ec);
        d.m_Root.clear();
    }

private:
    static CommandoData& Get() {
        static CommandoData data;
        return data;
    }
    int m_iUsers = 0;
    std::string m_Root;
    char m_acSaved[sizeof g_Settings.working_directory] = {};
};

constexpr int kCuttingTicks = 60;
constexpr int kMaxStates = 16;

class CommandoScenario : public LabScenario {
public:
    ArmedTypes types;
    cssBodyModel commandoModel;
    cssBodyModel pilotModel;
    WorldHarness world{2, 65};
    BodyRef<cssBodyTransform> ship, pilot, commando;
    D3DVECTOR rPilotStart{0, 0, 0};
    // The movement states the commando went through, in order.
    std::vector<int32_t> states;
    int32_t iCutting = 0;      // ticks the commando has been cutting
    int32_t bEnterAsked = 0;   // the boarding was told to go in
    int32_t iCapturedAt = -1;  // the tick the commando was gone
    int32_t iOwnerAfter = -1;
    int32_t bPilotMoved = 0;
    int32_t bPilotAnimated = 0;

    CommandoScenario() {
        CommandoData::vAcquire();
        cssBody::iBodyIdCounter = 0;
        world.bFeedSound = false;
        commandoModel = CommandoModel();
        pilotModel = CommandoModel();
        pilotModel.name = "PILOT";
        cssShip* target =
            world.pAddShip(&types.destroyerModel, &types.destroyer.type, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        target->bSetDisabled(1, 0);
        ship.vSet(target);
        // On the destroyer's back.
        const D3DVECTOR deck(0.0f, target->fRadiusMax * 0.5f, 0.0f);
        auto* c = new cssCharacter(&commandoModel, nullptr, 0, deck, D3DVECTOR(deck.x, deck.y, deck.z + 1.0f));
        c->prParent.vSet(target);
        c->pControl->bSetSequence(SEQ_BOARDING);
        commando.vSet(c);
        rPilotStart = D3DVECTOR(6.0f, deck.y, 0.0f);
        auto* p = new cssCharacter(&pilotModel, nullptr, 0, rPilotStart,
                                   D3DVECTOR(rPilotStart.x, rPilotStart.y, rPilotStart.z + 1.0f));
        p->pControl->bSetSequence(SEQ_BOARDING);
        pilot.vSet(p);
        bPilotAnimated = p->bAnimated() ? 1 : 0;
    }
    ~CommandoScenario() override {
        ship.vSet(nullptr);
        pilot.vSet(nullptr);
        commando.vSet(nullptr);
        world.vClear();
        CommandoData::vRelease();
    }
    WorldHarness& World() override { return world; }

    void vTick() override {
        // The boarding goes in once the commando has cut long enough.
        auto* c = dynamic_cast<cssCharacter*>(commando.get());
        if (c && !c->bDestroyed && !bEnterAsked && iCutting >= kCuttingTicks) {
            c->pControl->bSetSequence(SEQ_ENTERING);
            bEnterAsked = 1;
        }
        world.vTick();
    }

    void vObserve(int ticks) override {
        auto* c = dynamic_cast<cssCharacter*>(commando.get());
        if (c && !c->bDestroyed) {
            const int state = c->iMovementState();
            if ((states.empty() || states.back() != state) && states.size() < kMaxStates) states.push_back(state);
            if (state == MOVEMENT_REPAIRLOWLOOP) ++iCutting;
        } else if (c || (commando.get() == nullptr && iCapturedAt < 0)) {
            if (iCapturedAt < 0) iCapturedAt = ticks;
            commando.vSet(nullptr);
        }
        if (ship.get()) iOwnerAfter = ship.get()->iOwner;
        if (const cssBodyTransform* p = pilot.get())
            if (p->TranslationVector.x != rPilotStart.x || p->TranslationVector.y != rPilotStart.y ||
                p->TranslationVector.z != rPilotStart.z)
                bPilotMoved = 1;
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&types.destroyerModel, &commandoModel, &pilotModel};
        c.unitTypes = {const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{2} << " " << Lab_iBodyIndex(ship.get()) << " " << Lab_iBodyIndex(pilot.get())
          << " commando: " << Lab_iBodyIndex(commando.get()) << "\n";
        s << " rPilotStart: " << rPilotStart << " nbStates: " << static_cast<int32_t>(states.size());
        for (int32_t st : states) s << " " << st;
        s << "\n iCutting: " << iCutting << " bEnterAsked: " << bEnterAsked << " iCapturedAt: " << iCapturedAt
          << " iOwnerAfter: " << iOwnerAfter << " bPilotMoved: " << bPilotMoved
          << " bPilotAnimated: " << bPilotAnimated << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        ship.vSet(nullptr);
        pilot.vSet(nullptr);
        commando.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssBodyTransform*> list;
        if (!Lab_bReadBodyList(s, 2, list)) return false;
        ship.vSet(list[0]);
        pilot.vSet(list[1]);
        int32_t at = -1, count = 0;
        s >> at;
        if (s.bFailed()) return false;
        commando.vSet(at >= 0 ? Lab_pBodyAt(at) : nullptr);
        if (at >= 0 && !commando.get()) return false;
        s >> rPilotStart >> count;
        if (s.bFailed() || count < 0 || count > kMaxStates) return false;
        states.assign(static_cast<size_t>(count), 0);
        for (int32_t& st : states) s >> st;
        s >> iCutting >> bEnterAsked >> iCapturedAt >> iOwnerAfter >> bPilotMoved >> bPilotAnimated;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Above and behind the commando on the destroyer's back: the figure
        // in front, the hull under and beyond it.
        frame->eye = D3DVECTOR(0.0f, 24.0f, -26.0f);
        frame->angles = D3DVECTOR(0.45f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (bPilotAnimated) return "the character without state machines was animated";
        if (bPilotMoved) return "the character without state machines moved";
        const std::vector<int32_t> boarding = {MOVEMENT_HOVERTWO, MOVEMENT_LANDING, MOVEMENT_WALKING,
                                               MOVEMENT_REPAIRLOW, MOVEMENT_REPAIRLOWLOOP};
        for (size_t i = 0; i < states.size() && i < boarding.size(); ++i)
            if (states[i] != boarding[i])
                return LabFormat("boarding state %.0f was %.0f, not %.0f", static_cast<double>(i), states[i],
                                 boarding[i]);
        if (ticks < 200) return {};
        if (states.size() < boarding.size()) return "the commando never reached the cut";
        if (!bEnterAsked) return "the commando never cut long enough to go in";
        if (iCapturedAt < 0) return "the commando is still on the destroyer";
        if (iOwnerAfter != 0) return LabFormat("the destroyer belongs to player %.0f, not the commando's 0", iOwnerAfter);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeCommando() { return std::make_unique<CommandoScenario>(); }
