// The saved form of the records that hold the record of their base class:
// the transforms (world, orbit, camera, transform AI), the body classes
// over the body or the body-transform record, and the trail and build-order
// records that close with rows of their own. Each writes the bytes saved
// games hold in both stream forms and loads back into the object it came
// from unchanged; a record refused after its base's record was read leaves
// the object as it was, the base's part included.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/energysphere.h"
#include "game/bodies/formation.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/satellite.h"
#include "game/foundation/qelstream.h"
#include "game/scene/camera.h"
#include "game/scene/motion/orbit.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace parentsavedform {

// One saved object: how it writes and reads its record, and how it is
// given values of its own (in the parts of the record that are read before
// anything is taken).
struct Subject {
    // The closures keep a bare pointer to the object, so a Subject must not be used after its
    // owner, the fixture or the world, has dropped that object.
    std::function<void(cssStream&)> save;
    // True means the record was accepted. Loaders that return nothing are wrapped so that the
    // stream's failure flag becomes this result.
    std::function<bool(cssStream&)> load;
    // Runs separately from making the object, so a test can save the plain object first, tint it,
    // and tell the two records apart.
    std::function<void()> tint;
};

std::string Saved(const Subject& o, bool compact) { return sSavedBytes(compact, o.save); }

bool bLoaded(const Subject& o, const std::string& data, bool compact) { return bLoadedBytes(compact, data, o.load); }

// A transform saved and loaded through its virtual slots.
Subject TransformSubject(cssTransform* t, std::function<void()> tint) {
    // Works for any transform whose vDump and vLoad cover the whole record. Records reached
    // through other methods, such as the transform AI's, build their Subject by hand.
    return {[t](cssStream& s) { t->vDump(s); },
            [t](cssStream& s) {
                // vLoad gives back no result, so the stream's failure flag, read straight after
                // it, is the only sign of a refusal here.
                t->vLoad(s);
                return !s.bFailed();
            },
            std::move(tint)};
}

// Serves the transforms held in `owned`. The pinned checksums are taken after tinting, so changing
// a value here changes the expected bytes of each row that calls it.
void vTintWorld(cssWorldTransform* w) {
    w->fMass = 3.25f;
    vSetWorldPosition(*w, D3DVECTOR(7, 8, 9));
    w->IsClip = 0;
}

// The body's own fields (the body-transform record inside it is read and
// taken as a block of its own).
void vTintBody(cssBody* b) {
    b->fMassFactor = 2.5f;
    b->fForceFactor = 1.5f;
}

// The plain fields of the body-transform record.
void vTintBodyTransform(cssBodyTransform* b) {
    b->bIsInvincible = 1;
    b->iPersistantDebris = 3;
}

// One row for each record kind. The rows are filled by position, so the order of these fields must
// match the initializers in Cases().
struct Case {
    // Shown in failure traces, and also the key by which the particle count test finds its row:
    // renaming "particle trail" would leave that test with an empty Subject, whose calls throw
    // std::bad_function_call.
    const char* name;
    // These cover the whole record of the tinted object. Constructor arguments, tint values and
    // ids drawn from the counters can all feed into them.
    uint64_t text, compact;  // the bytes' checksums
    // The last label the text form holds before the value a cut record loses.
    const char* cutLabel;
    // Builds the object only when called, and most rows build a new one on each call. The trail
    // and build order rows hand out the same fixture member each time, so what one call's user
    // leaves in it is seen by the next.
    std::function<Subject()> make;
};

class ParentSavedForm : public ::testing::Test {
public:
    ArmedTypes types;
    WorldHarness world{2};
    cssBodyModel marker;
    // Keeps the transforms that are made without a world or a model. The bodies made with plain
    // new are not put here.
    std::vector<std::unique_ptr<cssWorldTransform>> owned;
    cssParticleTrail trail;
    BuildOrder order;

    ParentSavedForm() {
        // The ids and names the records hold do not depend on the tests before.
        cssBody::iBodyIdCounter = 100;
        cssEnergySphere::iSphereCounter = 0;
        cssFormation::iFormationCounter = 0;
        marker.name = "marker";
        marker.fRadius = 1.0f;
    }
    // Clearing in the destructor's body comes before any member is destroyed. `marker` is declared
    // after `world` and would otherwise go first, while bodies built over it could still be in the
    // world.
    ~ParentSavedForm() override { world.vClear(); }

    // Stores the object under its base type but returns the derived pointer, so a tint can reach
    // the derived fields. Growth of the vector moves only the unique_ptrs, so pointers returned
    // earlier stay valid.
    template <class W>
    W* pOwn(std::unique_ptr<W> w) {
        W* p = w.get();
        owned.push_back(std::move(w));
        return p;
    }

    // Listing the rows creates no objects; each `make` does that later. The id counters are reset
    // once per test and then run on from row to row, so a body row inserted in the middle can
    // shift the ids, and with them the checksums, of the rows after it.
    std::vector<Case> Cases() {
        // Looked up once here and captured by value, so the beam row needs the model pointer but
        // not the fixture.
        const cssBodyModel* effect = world.effects.pGetModel(BodyEffects::MODEL_BEAM, 0);
        return {
            {"world transform", 2156685025107591372ull, 9005738562100341956ull, " ScaleMatrix ",
             [this] {
                 auto* w = pOwn(std::make_unique<cssWorldTransform>());
                 return TransformSubject(w, [w] { vTintWorld(w); });
             }},
            {"orbit", 17771471402120549380ull, 10358098178376535161ull, " ScaleMatrix ",
             [this] {
                 auto* o = pOwn(std::make_unique<cssOrbit>(1, 0, 3.0f));
                 return TransformSubject(o, [o] {
                     // Both the base's part and the orbit's own part are changed, so a load that
                     // took either of them from a refused record would show in the saved bytes.
                     vTintWorld(o);
                     o->fTurnDone = 1.25f;
                 });
             }},
            {"camera transform", 16079337884631493420ull, 10578082409516482292ull, " ScaleMatrix ",
             [this] {
                 auto* c = pOwn(std::make_unique<cssCamera>());
                 // The qualified calls switch off virtual dispatch: the object is a full
                 // cssCamera, but only the cssCameraTransform level of the record is written and
                 // read. The next row covers the same class through its virtual slots.
                 return Subject{[c](cssStream& s) { c->cssCameraTransform::vDump(s); },
                                [c](cssStream& s) {
                                    c->cssCameraTransform::vLoad(s);
                                    return !s.bFailed();
                                },
                                [c] {
                                    vTintWorld(c);
                                    c->fViewDist = 75.0f;
                                }};
             }},
            {"camera", 14514532609359419988ull, 6471441351674552945ull, " ScaleMatrix ",
             [this] {
                 auto* c = pOwn(std::make_unique<cssCamera>());
                 return TransformSubject(c, [c] {
                     vTintWorld(c);
                     c->fFOV = 1.0f;
                 });
             }},
            {"transform AI", 14459139328186396993ull, 11455360657254590392ull, " ScaleMatrix ",
             [this] {
                 auto* a = pOwn(std::make_unique<cssTransformAI>(0, 1));
                 // The AI record has its own pair of methods, and bLoadAI reports success itself,
                 // so the stream flag is not consulted.
                 return Subject{[a](cssStream& s) { a->vSaveAI(s); }, [a](cssStream& s) { return a->bLoadAI(s); },
                                [a] {
                                    vTintWorld(a);
                                    a->iPause = 4;
                                }};
             }},
            {"ship", 12264720854418619564ull, 8671840713253521190ull, "customName: ",
             [this] {
                 cssShip* ship = world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0),
                                                D3DVECTOR(0, 0, 1));
                 return TransformSubject(ship, [ship] {
                     vTintBody(ship);
                     ship->fXForce = 0.5f;
                 });
             }},
            {"nav point", 10059824447192929220ull, 13821541940763731912ull, "customName: ",
             [this] {
                 auto* nav = new cssNavPoint(0, &marker, nullptr, 0, D3DVECTOR(30, 0, 0), D3DVECTOR(30, 0, 1));
                 return TransformSubject(nav, [nav] {
                     vTintBody(nav);
                     nav->bIsRallyPoint = 1;
                 });
             }},
            {"satellite", 10754099190633609782ull, 4875283774633181931ull, "iSpaceportId: ",
             [this] {
                 auto* sat = new cssSatellite(&marker, nullptr, 0, D3DVECTOR(0, 0, 60), D3DVECTOR(0, 0, 100),
                                              D3DVECTOR(0, 0, 0));
                 return TransformSubject(sat, [sat] {
                     vTintBody(sat);
                     sat->bIsInPlace = 1;
                 });
             }},
            {"bolt", 17999532726850777166ull, 17215123386004982609ull, " rStartSpeed: ",
             [] {
                 auto* bolt = new cssBlaster(0, nullptr);
                 return TransformSubject(bolt, [bolt] {
                     // A cssBlaster is tinted through the body-transform fields, not the cssBody
                     // ones, and the formation row does the same. The other body rows use
                     // vTintBody.
                     vTintBodyTransform(bolt);
                     bolt->fDamageValue = 12.0f;
                 });
             }},
            {"missile", 17299693686247338245ull, 8285850888572527741ull, " fCharge: ",
             [] {
                 auto* m = new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
                 return TransformSubject(m, [m] {
                     vTintBody(m);
                     m->fCharge = 0.75f;
                 });
             }},
            {"beam", 293608634952224001ull, 3479559503293268934ull, " rHitPoint: ",
             [effect] {
                 auto* beam = new cssBeam(effect, nullptr, 1);
                 return TransformSubject(beam, [beam] {
                     vTintBody(beam);
                     beam->fBeamRadius = 4.0f;
                 });
             }},
            {"energy sphere", 363959265222094993ull, 12819923492613003076ull, " fMaxRadius: ",
             [this] {
                 auto* sphere = new cssEnergySphere(&marker, nullptr, 0);
                 return TransformSubject(sphere, [sphere] {
                     vTintBody(sphere);
                     sphere->rOffset = D3DVECTOR(1, 2, 3);
                     sphere->fDamage = 4.5f;
                     sphere->fGrowth = 1.25f;
                     sphere->fRadius = 30.0f;
                     sphere->fMaxRadius = 90.0f;
                 });
             }},
            {"shield", 6725465377033084929ull, 6959145682320676463ull, " fValue: ",
             [this] {
                 auto* shield = new cssShield(&marker, nullptr, 0);
                 return TransformSubject(shield, [shield] {
                     vTintBody(shield);
                     shield->rPosOffset = D3DVECTOR(1, 2, 3);
                 });
             }},
            {"impact", 9035510048669775750ull, 7172444327694016851ull, " fGrowFactor: ",
             [this] {
                 auto* impact = new cssImpact(&marker, nullptr, 0);
                 // Only fields of the base are tinted, so for this row and the explosion a wrongly
                 // taken record shows through the base's part alone.
                 return TransformSubject(impact, [impact] { vTintBody(impact); });
             }},
            {"explosion", 2355892908007039626ull, 18193652675008199670ull, " fGrowFactor: ",
             [this] {
                 auto* explosion = new cssExplosion(&marker, nullptr, 0);
                 return TransformSubject(explosion, [explosion] { vTintBody(explosion); });
             }},
            {"formation", 15197123986273092106ull, 4576811560551901933ull, " bCanBeAttacked: ",
             [] {
                 // The empty crew list keeps ships out of this row, so no member bodies have to be
                 // made for it.
                 auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
                 return TransformSubject(group, [group] {
                     vTintBodyTransform(group);
                     group->fRadiusFactor = 2.0f;
                 });
             }},
            {"particle trail", 1915128417452873629ull, 13434908135097272664ull, " alpha: ",
             [this] {
                 cssParticleTrail* t = &trail;
                 return Subject{[t](cssStream& s) { t->vDumpTrail(s); }, [t](cssStream& s) { return t->bLoadTrail(s); },
                                [t] {
                                    t->attack = 1;
                                    // The count of 2 matches the two particles changed below, at
                                    // indexes 0 and 1.
                                    t->numParticles = 2;
                                    t->particles[0].size = 1.5f;
                                    t->particles[1].alpha = 0.5f;
                                }};
             }},
            {"build order", 8630465248310687798ull, 9553245293049557730ull, " iTypeToBuild: ",
             [this] {
                 BuildOrder* o = &order;
                 return Subject{[o](cssStream& s) { o->vDump(s); }, [o](cssStream& s) { return o->bLoad(s); },
                                [o] {
                                    o->fTime = 2.5f;
                                    o->rBody = cssObjectRef{0, 12};
                                }};
             }},
        };
    }
};

// Every record, given values of its own, writes the bytes saved games hold
// in both forms, and the object loads them back and saves them again.
TEST_F(ParentSavedForm, RecordsOverTheirBaseWriteTheBytesSavedGamesHoldAndReadThemBack) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Subject o = c.make();
        o.tint();
        // Both forms run on the same object, text first. The compact checksum therefore also
        // depends on the text load having left the object unchanged.
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const std::string bytes = Saved(o, compact);
            EXPECT_EQ(uSavedChecksum(bytes), compact ? c.compact : c.text) << bytes;
            EXPECT_TRUE(bLoaded(o, bytes, compact));
            EXPECT_EQ(Saved(o, compact), bytes);
        }
    }
}

// A record cut short after its base's record (and the blocks before the
// cut) was read is refused, and the object saves what it saved before: the
// base's fields read before the fault are not taken.
TEST_F(ParentSavedForm, ARecordRefusedAfterItsBaseLeavesTheObjectAsItWas) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const Subject o = c.make();
            // Taken before tinting, this is the state a refused load must leave behind.
            const std::string before = Saved(o, compact);
            o.tint();
            std::string cut = Saved(o, compact);
            // Puts the untinted values back. The cut record still carries the tinted ones, so any
            // field taken from it before the fault will differ from `before`.
            ASSERT_TRUE(bLoaded(o, before, compact));
            // Fatal on purpose: if the object did not return to its first state, the comparison
            // after the refused load would prove nothing.
            ASSERT_EQ(Saved(o, compact), before);
            if (compact) {
                // This form is cut by length, not by label: losing three bytes leaves the end of
                // the record incomplete.
                cut.resize(cut.size() - 3);
            } else {
                // Searches from the end because a label can occur more than once, as " alpha: "
                // may for a trail of two particles.
                const size_t at = cut.rfind(c.cutLabel);
                // Without this stop, npos plus the label's length would wrap round to a small
                // number, and the text would be cut near its start instead.
                ASSERT_NE(at, std::string::npos) << cut;
                // Keeps the label and drops its value with all that follows. For " fCharge: ", ten
                // characters long, the text ends at `at` + 10.
                cut.resize(at + std::string(c.cutLabel).size());
            }
            EXPECT_FALSE(bLoaded(o, cut, compact));
            EXPECT_EQ(Saved(o, compact), before);
        }
    }
}

// A trail whose particle count lies outside what a trail holds is refused
// as a whole.
TEST_F(ParentSavedForm, ATrailWithABadParticleCountIsRefused) {
    // Set directly on the fixture's trail, which the row's Subject points to. The tint is not run
    // here, so the count stays 1.
    trail.numParticles = 1;
    trail.particles[0].size = 2.0f;
    Subject o;
    for (const Case& c : Cases())
        if (std::string(c.name) == "particle trail") o = c.make();
    // The two values lie just outside the range, one below zero and one above the maximum. Each
    // pass saves the trail afresh, which relies on the refusal before it having kept the count at
    // 1.
    for (int32_t bad : {-1, cssParticleTrail::kMaxParticles + 1}) {
        SCOPED_TRACE(bad);
        std::string text = Saved(o, false);
        const size_t at = text.find(" numParticles: 1");
        ASSERT_NE(at, std::string::npos) << text;
        // The 16 characters replaced are exactly " numParticles: 1", digit included, so for -1 the
        // text becomes " numParticles: -1" and the rest of the record stays whole.
        text.replace(at, 16, " numParticles: " + std::to_string(bad));
        EXPECT_FALSE(bLoaded(o, text, false));
        EXPECT_EQ(trail.numParticles, 1);
        // The count alone would not reveal particles overwritten before the refusal, so a
        // particle's value is checked too.
        EXPECT_EQ(trail.particles[0].size, 2.0f);
    }
}

// A references record cut short after the body's references were read is
// refused, and the body keeps the bodies it named before.
TEST_F(ParentSavedForm, AReferencesRecordRefusedAfterTheBodysLeavesItsReferences) {
    const cssBodyModel* effect = world.effects.pGetModel(BodyEffects::MODEL_BEAM, 0);
    struct Kind {
        const char* name;
        const char* cutLabel;
        // Returns the base type because the test needs only the virtual reference methods and
        // prNoColDamage, which are reached through cssBody.
        std::function<cssBody*()> make;
    };
    const Kind kinds[] = {
        {"ship", " parent: ",
         [this] {
             return world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0),
                                   D3DVECTOR(0, 0, 1));
         }},
        {"nav point", " parent: ",
         [this] { return new cssNavPoint(0, &marker, nullptr, 0, D3DVECTOR(30, 0, 0), D3DVECTOR(30, 0, 1)); }},
        {"missile", " prTarget: ",
         [] { return new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1); }},
        {"beam", " prTarget: ", [effect] { return new cssBeam(effect, nullptr, 1); }},
        {"shield", " prParent: ", [this] { return new cssShield(&marker, nullptr, 0); }},
    };
    // Made once before the loop and used as the target for each kind. Being a real ship, it makes
    // a reference wrongly taken from a cut record show up as non-null.
    cssShip* other = world.pAddShip(&types.destroyerModel, &types.destroyer.type, 1, D3DVECTOR(500, 0, 0),
                                    D3DVECTOR(500, 0, 1));
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            cssBody* body = k.make();
            // References are saved and loaded apart from the main record, so this Subject goes
            // through vSaveReferences and vLoadReferences instead of vDump and vLoad.
            const Subject o{[body](cssStream& s) { body->vSaveReferences(s); },
                            [body](cssStream& s) {
                                body->vLoadReferences(s);
                                return !s.bFailed();
                            },
                            [body, other] { body->prNoColDamage.vSet(other); }};
            const std::string before = Saved(o, compact);
            o.tint();
            std::string cut = Saved(o, compact);
            ASSERT_TRUE(bLoaded(o, before, compact));
            // Shows that loading a record with an empty reference clears the one the tint set. The
            // check after the refused load needs this null as its starting point.
            ASSERT_EQ(body->prNoColDamage.get(), nullptr);
            if (compact) {
                cut.resize(cut.size() - 3);
            } else {
                const size_t at = cut.rfind(k.cutLabel);
                ASSERT_NE(at, std::string::npos) << cut;
                cut.resize(at + std::string(k.cutLabel).size());
            }
            EXPECT_FALSE(bLoaded(o, cut, compact));
            // Looks at the reference itself, while the comparison of saved bytes below also covers
            // the derived class's references.
            EXPECT_EQ(body->prNoColDamage.get(), nullptr);
            EXPECT_EQ(Saved(o, compact), before);
        }
    }
}

}  // namespace parentsavedform
