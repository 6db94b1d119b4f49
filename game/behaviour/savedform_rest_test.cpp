// The saved form of the weapon, defend, explode and cloak commands: the
// bytes each writes in both stream forms are those saved games hold (pinned
// by their checksums), a record loads back into a fresh command that saves
// the same bytes and names the same bodies, and a record refused part-way
// leaves the command it was loaded into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/defendcommands.h"
#include "game/behaviour/weaponcommands.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace savedformrest {

std::string Saved(const cssCommand& c, bool compact) {
    return sSavedBytes(compact, [&c](cssStream& s) { c.vSave(s); });
}

bool bLoaded(cssCommand& c, const std::string& data, bool compact) {
    return bLoadedBytes(compact, data, [&c](cssStream& s) { return c.vLoad(s), true; });
}

// One kind of command: made with the bodies it names (`a`, `b`: null for
// none), made empty for a load, and the bodies it names.
struct Kind {
    const char* name;
    uint64_t text, compact;
    std::function<std::unique_ptr<cssCommand>(cssBodyTransform* a, cssBodyTransform* b)> make;
    std::function<std::unique_ptr<cssCommand>()> empty;
    std::function<std::vector<const cssBodyTransform*>(const cssCommand&)> refs;
};

class SavedFormRest : public ::testing::Test {
public:
    ArmedTypes types;
    WorldHarness world{2};
    cssShip* a = nullptr;
    cssShip* b = nullptr;
    cssShip* c = nullptr;
    ~SavedFormRest() override { world.vClear(); }

    void SetUp() override {
        a = world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        b = world.pAddShip(&types.destroyerModel, &types.destroyer.type, 1, D3DVECTOR(500, 0, 0),
                           D3DVECTOR(500, 0, 1));
        c = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(-500, 0, 0),
                           D3DVECTOR(-500, 0, 1));
    }

    static std::vector<Kind> Kinds() {
        using WA = cssCommandWeaponAttack;
        using WR = cssCommandWeaponReset;
        using CD = cssCommandDefend;
        using CE = cssCommandExplode;
        using CC = cssCommandCloak;
        return {
            {"weapon attack", 784001005184901097ull, 1371420690132302044ull,
             [](cssBodyTransform* owner, cssBodyTransform* target) {
                 auto w = std::make_unique<WA>(COMMAND_WEAPONATTACK, 40, 2);
                 w->bIsAttached = 1;
                 w->bIsFiring = 1;
                 w->fMinRange = 25.0f;
                 w->fMaxRange = 1500.0f;
                 w->iWeaponID = 1;
                 w->prWeaponOwner.vSet(owner);
                 w->prCurrentTarget.vSet(target);
                 w->fWeaponEffectSize = 2.5f;
                 w->rDirZeroBase = D3DVECTOR(0, 0.5f, 1);
                 w->bBaseInY = 1;
                 w->fArcXHalf = 0.75f;
                 w->fArcYHalf = 0.25f;
                 return std::unique_ptr<cssCommand>(std::move(w));
             },
             [] { return std::unique_ptr<cssCommand>(new WA(COMMAND_WEAPONATTACK, 1, 0)); },
             [](const cssCommand& k) {
                 const auto& w = static_cast<const WA&>(k);
                 return std::vector<const cssBodyTransform*>{w.prWeaponOwner.get(), w.prCurrentTarget.get()};
             }},
            {"weapon reset", 9019721750891029176ull, 3506079302592700256ull,
             [](cssBodyTransform* owner, cssBodyTransform*) {
                 auto r = std::make_unique<WR>(COMMAND_WEAPONRESET, 41, 1);
                 r->iWeaponID = 2;
                 r->prWeaponOwner.vSet(owner);
                 return std::unique_ptr<cssCommand>(std::move(r));
             },
             [] { return std::unique_ptr<cssCommand>(new WR(COMMAND_WEAPONRESET, 1, 0)); },
             [](const cssCommand& k) {
                 return std::vector<const cssBodyTransform*>{static_cast<const WR&>(k).prWeaponOwner.get()};
             }},
            {"defend", 3879766319270500532ull, 11467030917152799395ull,
             [](cssBodyTransform* defender, cssBodyTransform*) {
                 auto d = std::make_unique<CD>(COMMAND_DEFEND, 42, 1);
                 d->prDefender.vSet(defender);
                 return std::unique_ptr<cssCommand>(std::move(d));
             },
             [] { return std::unique_ptr<cssCommand>(new CD(COMMAND_DEFEND, 1, 0)); },
             [](const cssCommand& k) {
                 return std::vector<const cssBodyTransform*>{static_cast<const CD&>(k).prDefender.pGet()};
             }},
            {"explode", 12877646090339634826ull, 15130331761560682032ull,
             [](cssBodyTransform* target, cssBodyTransform*) {
                 auto e = std::make_unique<CE>(COMMAND_EXPLODE, 43, 1);
                 e->TargetObject.vSet(target);
                 return std::unique_ptr<cssCommand>(std::move(e));
             },
             [] { return std::unique_ptr<cssCommand>(new CE(COMMAND_EXPLODE, 1, 0)); },
             [](const cssCommand& k) {
                 return std::vector<const cssBodyTransform*>{static_cast<const CE&>(k).TargetObject.get()};
             }},
            {"cloak", 4740320396763502553ull, 10994434396747137346ull,
             [](cssBodyTransform* target, cssBodyTransform*) {
                 auto c = std::make_unique<CC>(COMMAND_CLOAK, 44, 1);
                 c->TargetObject.vSet(target);
                 c->iCloak = 1;
                 return std::unique_ptr<cssCommand>(std::move(c));
             },
             [] { return std::unique_ptr<cssCommand>(new CC(COMMAND_CLOAK, 1, 0)); },
             [](const cssCommand& k) {
                 return std::vector<const cssBodyTransform*>{static_cast<const CC&>(k).TargetObject.get()};
             }},
        };
    }
};

// Without bodies each command writes the bytes saved games hold; naming
// the world's ships it loads back into a fresh command that saves the same
// bytes and names the same ships.
TEST_F(SavedFormRest, TheWeaponAndDefendCommandsWriteTheBytesSavedGamesHoldAndReadThemBack) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const std::string plain = Saved(*k.make(nullptr, nullptr), compact);
            EXPECT_EQ(uSavedChecksum(plain), compact ? k.compact : k.text) << plain;
            const std::unique_ptr<cssCommand> named = k.make(a, b);
            const std::string bytes = Saved(*named, compact);
            const std::unique_ptr<cssCommand> fresh = k.empty();
            EXPECT_TRUE(bLoaded(*fresh, bytes, compact));
            EXPECT_EQ(Saved(*fresh, compact), bytes);
            EXPECT_EQ(k.refs(*fresh), k.refs(*named));
        }
    }
}

// A record cut short in its last field, or with no number there (for most
// kinds after the bodies it names, in the base block or the cloak flag), is
// refused, and the command it was loaded into still names its own bodies
// and saves the same bytes.
TEST_F(SavedFormRest, ARefusedCommandRecordLeavesTheCommandAsItWas) {
    // How the record is damaged: in the text, cut after its last label (the
    // value gone) or that value made no number; in the compact form, cut
    // inside its last value.
    enum class Damage { CutAfterLastLabel, BadLastValue, CutLastValue };
    const struct {
        const char* name;
        Damage damage;
        bool compact;
    } damages[] = {
        {"cut after the last label", Damage::CutAfterLastLabel, false},
        {"a bad last value", Damage::BadLastValue, false},
        {"cut inside the last value", Damage::CutLastValue, true},
    };
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        for (const auto& d : damages) {
            SCOPED_TRACE(d.name);
            std::string bytes = Saved(*k.make(a, b), d.compact);
            if (d.damage == Damage::CutLastValue) {
                bytes.resize(bytes.size() - 2);
            } else {
                const size_t label = bytes.rfind(": ");
                ASSERT_NE(label, std::string::npos);
                if (d.damage == Damage::CutAfterLastLabel) bytes.resize(label + 2);
                if (d.damage == Damage::BadLastValue) {
                    // The whole value, not a digit of it: the text reader
                    // passes over what is no number before one.
                    const size_t end = bytes.find_first_of(" \n", label + 2);
                    bytes.replace(label + 2, end == std::string::npos ? std::string::npos : end - label - 2, "x");
                }
            }
            const std::unique_ptr<cssCommand> target = k.make(c, c);
            const std::string before = Saved(*target, d.compact);
            const std::vector<const cssBodyTransform*> refsBefore = k.refs(*target);
            EXPECT_FALSE(bLoaded(*target, bytes, d.compact));
            EXPECT_EQ(Saved(*target, d.compact), before);
            EXPECT_EQ(k.refs(*target), refsBefore);
        }
    }
}

}  // namespace savedformrest
