// The "Bodies" keys of the settings record that steer the simulation act on
// the bodies as soon as the record changes, and the game profile's forced
// values act as well: no body reads a copy of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/bodies/blaster.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/shell/config/settings.h"
#include "game/shell/config/settings_keys.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/fighterpair.h"
#include "game/world/testing/navpointmaker.h"
#include "game/world/testing/worldharness.h"

namespace {

// Keeps every keyed field of the settings record (and the few the game
// profile forces without a key) and puts them back when it goes.
class SettingsRecordScope {
public:
    SettingsRecordScope() {
        for (const SettingKey* k = SettingKeysBegin(); k != SettingKeysEnd(); ++k) {
            const size_t n = fieldSize(*k);
            if (n == 0) continue;
            const auto* bytes = static_cast<const unsigned char*>(k->field(part(k->group)));
            m_Saved.push_back({k, std::vector<unsigned char>(bytes, bytes + n)});
        }
        m_iGameMode = g_Settings.game_mode;
        m_iPause = g_Settings.bPause;
        m_Simulation = g_Simulation;
    }
    ~SettingsRecordScope() {
        for (const Saved& s : m_Saved) std::memcpy(s.key->field(part(s.key->group)), s.bytes.data(), s.bytes.size());
        g_Settings.game_mode = m_iGameMode;
        g_Settings.bPause = m_iPause;
        g_Simulation = m_Simulation;
    }
    SettingsRecordScope(const SettingsRecordScope&) = delete;
    SettingsRecordScope& operator=(const SettingsRecordScope&) = delete;

private:
    struct Saved {
        const SettingKey* key;
        std::vector<unsigned char> bytes;
    };
    static void* part(SettingGroup g) {
        Settings& s = g_Settings;
        switch (g) {
            case SettingGroup::Debug: return &s.Debug;
            case SettingGroup::Video: return &s.Video;
            case SettingGroup::Audio: return &s.Audio;
            case SettingGroup::Multiplayer: return &s.Multiplayer;
            case SettingGroup::FrontEnd: return &s.FrontEnd;
            case SettingGroup::Interface: return &s.Interface;
            case SettingGroup::Object: return &s.Object;
            case SettingGroup::States: return &s.States;
            case SettingGroup::Scene: return &s.Scene;
            case SettingGroup::Bodies: return &s.Bodies;
            case SettingGroup::Scenario: return &s.Scenario;
            default: return &s;
        }
    }
    static size_t fieldSize(const SettingKey& k) {
        if (!k.field || k.type == SettingType::SoundsDebug) return 0;
        if (k.field(part(k.group)) == nullptr) return 0;
        switch (k.type) {
            case SettingType::Bool:
            case SettingType::IntBool: return 1;
            case SettingType::Text:
            case SettingType::Path: return k.textSize;
            default: return 4;
        }
    }
    std::vector<Saved> m_Saved;
    int m_iGameMode = 2;
    int m_iPause = 0;
    SimulationSettings m_Simulation;
};

// What a key's scenario saw, as numbers.
using SettingEffect = std::vector<float>;

// A fighter given a speed along +z: where it is after one world tick.
SettingEffect ShipAfterATick() {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m;
    m.name = "ship";
    m.fRadius = 5.0f;
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ship->rTranslationSpeed = D3DVECTOR(0, 0, 2.0f);
    world.vTick();
    const SettingEffect seen{ship->TranslationVector.x, ship->TranslationVector.y, ship->TranslationVector.z};
    world.vClear();
    return seen;
}

// A moving destroyer with a friendly fighter just ahead: the fighter's speed
// after one world tick.
SettingEffect FighterAheadOfACapitalShip() {
    WorldHarness world(1);
    TestUnitType capital(SHIP_CAPITAL, DESTROYER, 400.0f, 0.0f, 2.0f, 4.0f, 8.0f);
    TestUnitType fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    cssBodyModel m;
    m.name = "ship";
    m.fRadius = 5.0f;
    cssShip* big = world.pAddShip(&m, &capital.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* ahead = world.pAddShip(&m, &fighter.type, 0, D3DVECTOR(0, 0, 20), D3DVECTOR(0, 0, 21));
    big->rTranslationSpeed = D3DVECTOR(0, 0, 2.0f);
    world.vTick();
    const SettingEffect seen{ahead->rTranslationSpeed.x, ahead->rTranslationSpeed.y, ahead->rTranslationSpeed.z};
    world.vClear();
    return seen;
}

// A bolt fired along +z: where it is after one world tick.
SettingEffect BoltAfterATick() {
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBlaster* bolt = cssBodyServer::pSpawnBlaster(0, ship, 0, 0, 20, 0, 0, 1, 10.0f, 1.0f, 0);
    world.vTick();
    const SettingEffect seen{bolt->TranslationVector.z, bolt->bDestroyed ? 1.0f : 0.0f};
    world.vClear();
    return seen;
}

// A computer player's group built for a role: the action its order takes up,
// and whether a member keeps up its doctrine.
SettingEffect ComputerGroupDecides() {
    FighterPairGroup g(true);
    NavPointMaker services{g.world};
    stcAIOrder* order = g.f->pComputer->pAIOrder.get();
    if (!order) return {-1.0f};
    order->iTypeBuilt = 2;
    g.f->vUpdateAI();
    const bool upkeep = g.crew[0]->bUpdSystems();
    return {static_cast<float>(order->iAction), upkeep ? 1.0f : 0.0f};
}

// A fighter turning at its full rate and pushed sideways for 40 frames: the
// bank angles of its drawn model.
SettingEffect BankingOfATurningFighter() {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m;
    m.name = "ship";
    m.fRadius = 5.0f;
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ship->rRotationSpeed = D3DVECTOR(0, ship->fRotationSpeedMax, 0);
    for (int i = 0; i < 40; ++i) {
        ship->vUpdMatrix();
        ship->fXForce = 0.5f;
        ship->vUpdateBanking();
    }
    const SettingEffect seen{ship->rBankAngles.x, ship->rBankAngles.y, ship->rBankAngles.z};
    world.vClear();
    return seen;
}

std::string sShowSettingEffect(const SettingEffect& s) {
    std::string t;
    for (float v : s) t += std::to_string(v) + " ";
    return t;
}

}  // namespace

TEST(SimulationSettings, EveryKeyActsOnTheBodiesAndTheGameProfileForcesItBack) {
    BodiesSettings& b = g_Settings.Bodies;
    constexpr float kDeg = kDegreesToRadians;
    struct Case {
        const char* key;
        int* iField;    // the key's field (one of the two)
        float* fField;
        float on, off;  // the value the scenario runs with, and the flipped one
        bool banking;   // the scenario needs "flag_banking" on
        bool forced;    // the game profile puts the "on" value back
        std::function<SettingEffect()> run;
        float* quiet = nullptr;  // set to 0 first, so that it does not hide the key's part
    } cases[] = {
        {"flag_ships", &b.flag_ships, nullptr, 1, 0, false, true, ShipAfterATick},
        {"flag_capital_push", &b.flag_capital_push, nullptr, 1, 0, false, true, FighterAheadOfACapitalShip},
        {"flag_blaster", &b.flag_blaster, nullptr, 1, 0, false, true, BoltAfterATick},
        {"flag_override_ai", &b.flag_override_ai, nullptr, 0, 1, false, true, ComputerGroupDecides},
        {"flag_banking", &b.flag_banking, nullptr, 1, 0, false, false, BankingOfATurningFighter},
        {"fBankingFactorRot", nullptr, &b.fBankingFactorRot, 10, 0, true, false, BankingOfATurningFighter},
        {"fBankingFactorAv", nullptr, &b.fBankingFactorAv, 1, 0, true, false, BankingOfATurningFighter,
         &b.fBankingFactorRot},
        {"fBankingFactorAvX", nullptr, &b.fBankingFactorAvX, 1, 0, true, false, BankingOfATurningFighter},
        {"fBankingMaxRoll", nullptr, &b.fBankingMaxRoll, 60 * kDeg, 20 * kDeg, true, false, BankingOfATurningFighter},
        {"fBankingMaxPitch", nullptr, &b.fBankingMaxPitch, 60 * kDeg, 20 * kDeg, true, false, BankingOfATurningFighter},
        {"fBankingMaxYaw", nullptr, &b.fBankingMaxYaw, 60 * kDeg, 1 * kDeg, true, false, BankingOfATurningFighter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SettingsRecordScope restore;
        // A world begins with the keys as set: the simulation inputs among
        // them reach the bodies through the simulation record.
        auto set = [&](float v) {
            if (c.iField) *c.iField = static_cast<int>(v);
            if (c.fField) *c.fField = v;
            g_Simulation.vFillFromSettings(g_Settings);
        };
        if (c.banking) b.flag_banking = 1;
        if (c.quiet) *c.quiet = 0.0f;
        set(c.on);
        const SettingEffect on = c.run();
        set(c.off);
        const SettingEffect off = c.run();
        EXPECT_NE(on, off) << "with " << sShowSettingEffect(on);
        if (!c.forced) continue;
        // The game profile (game_mode 2, the mode a network game runs in)
        // forces the key back, and a world begun then acts on the forced value.
        g_Settings.game_mode = 2;
        g_Settings.vApplyGameMode();
        g_Simulation.vFillFromSettings(g_Settings);
        EXPECT_EQ(c.run(), on) << "forced: " << sShowSettingEffect(on);
    }
}
