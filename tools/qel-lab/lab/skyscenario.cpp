// sky: the scene's dressing around a planet: the world's own sky of three
// star fields made from the loaded world definition's star object, nested at
// their fog factors (2.5, 3.5, 4.5), the newest playing its lightning, two
// dust layers and the mist ring of an asteroid field that follows the field's
// centre, a planet drifting along x. Lightning is only seen: it draws from
// the local random stream, so the world's digest is the same with the 3D
// star field switched off (a test runs it both ways). A reloaded game builds
// its sky anew: one star field, carrying the first saved field's ids and
// seed; the sky is left out of the digest, so the run goes on alike.
#include "tools/qel-lab/lab/peripheryscenarios.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/bodies/envbodies.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/servers.h"
#include "game/bodies/starfield.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/missionlist.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldcreate.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

class SkyScenario : public LabScenario {
public:
    // The world's sky has three star fields of 500 stars (the settings the
    // shared objects' load and the world's creation read).
    cssScopedValue<int> starFields{g_Settings.Bodies.iStarFieldNum, 3};
    cssScopedValue<int> stars{g_Settings.Bodies.iStarNum, 500};
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{42};
    cssBodyModel dustModel, mistModel, planetModel;
    WorldHarness world{1, 42, WorldHarness::ScenarioWorld{}};
    BodyRef<cssBodyTransform> planet;
    std::vector<BodyRef<cssBodyTransform>> dusts;
    BodyRef<cssBodyTransform> mist;
    OrbitGroup* pGroup = nullptr;
    // What was seen: the fog factors of the fields, the live star fields and
    // the serial of the one that plays lightning, the mist's largest distance
    // from the planet, whether the mist ended.
    float afFactors[3] = {};
    int32_t iFields = 0, iNewest = -1;
    float fMistOff = 0.0f;
    int32_t bMistEnded = 0;

    SkyScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        dustModel.name = "DUST01";
        dustModel.nodes = {MakeHolderNode("DUST01", {MESHALIAS_TRANSLUSCENT}, {-500, -5, -500}, {500, 5, 500})};
        planetModel.name = "marker";  // the harness's marker bodies
        planetModel.fRadius = 200.0f;
        mistModel.name = "ARNG01";
        mistModel.nodes = {MakeHolderNode("ARNG01", {MESHALIAS_TRANSLUSCENT}, {-300, -300, 0}, {300, 300, 0})};
        cssBody* p = world.pAddMarker(TRANSFORMTYPE_PLANET, 200.0f, D3DVECTOR(0, 0, 400));
        planet.vSet(p);
        dusts.emplace_back(new cssDust(&dustModel, nullptr, -1, 0.0f, 0.0f, 0.0f, 0.0f, D3DVECTOR(0, -40, 400),
                                       D3DVECTOR(0, -40, 401)));
        dusts.emplace_back(new cssDust(&dustModel, nullptr, -1, 0.2f, 0.0f, 0.0f, 0.0f, D3DVECTOR(0, 40, 400),
                                       D3DVECTOR(0, 40, 401)));
        auto* ring = new cssMist(&mistModel, nullptr, 0, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        mist.vSet(ring);
        pGroup = new OrbitGroup();
        pGroup->Params = std::make_unique<OrbitParams>();
        pGroup->Params->ast_plane_angleX = 0.3f;
        pGroup->prCentre.vSet(p);
        pGroup->prMist.vSet(ring);
    }
    ~SkyScenario() override { vDropAll(); }
    // The field, the scenario's hold on its bodies, and the world's bodies.
    void vDropAll() {
        if (pGroup) {
            pGroup->vClear();
            delete pGroup;
            pGroup = nullptr;
        }
        // A load may have brought back fields that nothing ends.
        World_vClearAsteroidFields();
        planet.vSet(nullptr);
        mist.vSet(nullptr);
        dusts.clear();
        world.vClear();
    }
    WorldHarness& World() override { return world; }
    void vTick() override {
        // The planet drifts; the mist follows it.
        if (cssBodyTransform* p = planet.get()) {
            p->TranslationVector.x += 0.5f;
            p->rPositionOld = p->TranslationVector;
        }
        world.vTick();
    }
    void vObserve(int) override {
        for (size_t k = 0; k < 3; ++k) afFactors[k] = FogFactors().afFactor[k + 1];
        iFields = 0;
        iNewest = -1;
        for (const cssStarField3D* f : cssStarField3D::StarFieldList())
            if (!f->bDestroyed) {
                ++iFields;
                if (f->bIsNewest()) iNewest = f->iClassSerial;
            }
        const cssBodyTransform* m = mist.get();
        const cssBodyTransform* p = planet.get();
        if (!m || m->bDestroyed) {
            bMistEnded = 1;
        } else if (p) {
            const D3DVECTOR d = m->TranslationVector - p->TranslationVector;
            fMistOff = std::max(fMistOff, std::max(std::fabs(d.x), std::max(std::fabs(d.y), std::fabs(d.z))));
        }
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&dustModel, &mistModel, &planetModel};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{4} << " " << Lab_iBodyIndex(planet.get());
        for (const auto& d : dusts) s << " " << Lab_iBodyIndex(d.get());
        s << " " << Lab_iBodyIndex(mist.get()) << "\n";
        for (float f : afFactors) s << " afFactor: " << f;
        s << " iFields: " << iFields << " iNewest: " << iNewest;
        s << " fMistOff: " << fMistOff << " bMistEnded: " << bMistEnded << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        vDropAll();
        // A loaded world numbers its dust layers and star fields from 0 again.
        vResetBodyClassCounters();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssBodyTransform*> list;
        if (!Lab_bReadBodyList(s, 4, list)) return false;
        planet.vSet(list[0]);
        for (size_t k = 1; k <= 2; ++k) dusts.emplace_back(list[k]);
        mist.vSet(list[3]);
        // The saved world brought the field back.
        if (OrbitGroup::List().size() != 1) return false;
        pGroup = OrbitGroup::List().front();
        for (float& f : afFactors) s >> f;
        s >> iFields >> iNewest >> fMistOff >> bMistEnded;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Back from the planet, a little above the dust.
        frame->eye = D3DVECTOR(0.0f, 150.0f, -600.0f);
        frame->angles = D3DVECTOR(0.15f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        for (int k = 0; k < 3; ++k)
            if (afFactors[k] != static_cast<float>(k) + 2.5f)
                return LabFormat("star field %.0f sits at fog factor %.2f, not %.1f", k, afFactors[k], k + 2.5);
        // Three nested fields, or the one a reload built; the newest plays lightning.
        if (iFields != 3 && iFields != 1) return LabFormat("the sky has %d star fields", iFields);
        if (iNewest != iFields - 1) return LabFormat("the star field of serial %d plays lightning", iNewest);
        if (bMistEnded) return "the mist ended though its field has a centre";
        if (fMistOff > 0.01f) return LabFormat("the mist strayed %.3f from its field's centre", fMistOff);
        if (ticks > 0 && !planet.get()) return "the planet is gone";
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeSky() { return std::make_unique<SkyScenario>(); }
