/*
 * Runs the zones, bodies of a given radius that stand at a point or follow another body and can be
 * looked up by name. A zone enters the list handed to its constructor and leaves it in its
 * destructor. Each tick vUpd places the zone below its body in the world's list, then takes over
 * the body's position. Saving has two parts: the zone's own fields, and apart from them the
 * reference to the attached body, which can only be resolved once that body can be found.
 */
#include "game/bodies/zone.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/servers.h"
#include "game/shell/config/settings.h"
#include "game/foundation/qelerror.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/movejournal.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

cssZoneList ZoneList;
cssZoneList SystemZoneList;

// Returns false for a zone that is not in the list, which the destructor uses to try one list
// after the other. The change count only moves on a real removal.
bool cssZoneList::bRemove(cssZone* zone) {
    auto it = std::find(m_Zones.begin(), m_Zones.end(), zone);
    if (it == m_Zones.end()) return false;
    m_Zones.erase(it);
    ++m_uChanges;
    return true;
}

void cssZoneList::vDestroyAll() {
    // Taken first: the zones' destruction does not walk this list.
    std::vector<cssZone*> zones;
    // A zone's destructor calls bRemove, which now finds an empty list and leaves the vector in
    // the loop alone.
    zones.swap(m_Zones);
    ++m_uChanges;
    for (cssZone* zone : zones) zone->bDestroy(false);
}

cssZone::cssZone(const cssBodyModel* model, cssUnitType* unitType, float radius, const D3DVECTOR& position,
                 cssZoneList* list)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0.0f, 0.0f, 0.0f), D3DVECTOR(0.0f, 0.0f, 1.0f)) {
    iTransformType = TRANSFORMTYPE_ZONE;
    bIsInvincible = 1;
    bIsClickable = 0;
    IsCollidable = 1;
    fRadius = radius;
    // The radius doubles as the scale, which fits a model of radius 1 such as the fallback in
    // Zone_pSharedModel.
    vSetScaleXYZ(radius, radius, radius);
    vMoveTo(position);
    vSetDisplayed(g_Settings.Bodies.flag_view_zones);
    vSetColor(D3DVECTOR(0.0f, 1.0f, 0.0f));
    if (list) list->vPush(this);
}

cssZone::~cssZone() {
    attached.vSet(nullptr);
    if (ZoneList.bRemove(this) || SystemZoneList.bRemove(this))
        StuffOut("Zone removed: owner = %d, ID = %d", iOwner, iIdentity);
    StuffOut("Zone destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

// Compares case exactly, unlike iAttachToBodyNamed; with duplicates the first in the list wins.
cssZone* cssZone::pFindByName(const cssZoneList& list, const char* name) {
    if (!name) return nullptr;
    for (cssZone* zone : list.Zones())
        if (std::strcmp(zone->ZoneName, name) == 0) return zone;
    return nullptr;
}

// A null name becomes empty, and a long one is cut to fit, so a search for the uncut text will not
// find the zone.
void cssZone::vSetName(const char* name) { std::snprintf(ZoneName, sizeof ZoneName, "%s", name ? name : ""); }

void cssZone::vMoveTo(const D3DVECTOR& position) {
    vSetPosition(*this, position);
    // The old position is set as well, so the jump does not look like movement during the tick.
    rPositionOld = position;
    vUpdTranslationMatrix();
    vUpdWorldMatrix();
}

void cssZone::vSetAttachedObject(cssBodyTransform* body) {
    attached.vSet(body);
    // Updates at once so the zone does not wait a tick at its old place. If the body is already
    // destroyed and PresFlag is 0, this call destroys the zone.
    if (body) vUpd(1.0f, nullptr);
}

// Takes the first live body whose name matches without regard to case. On failure it returns 0 and
// keeps the former attachment.
int cssZone::iAttachToBodyNamed(const char* name) {
    if (!name) return 0;
    // From the head of the list of body transforms.
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms()) {
        if (body == this || body->bDestroyed || qel::stricmp(body->acName, name) != 0) continue;
        attached.vSet(body);
        vMoveTo(body->TranslationVector);
        return 1;
    }
    return 0;
}

void cssZone::vUpd(float, D3DMATRIX*) {
    if (bDestroyed) return;
    cssBodyTransform* body = attached.get();
    // A zone follows its body one level under it in the world's body list,
    // so that the body moves first in every tick.
    if (body) {
        BehaviourWorld& list = Behaviour_World();
        const int level = list.iLevel(body);
        // Attached again only when the level is wrong: a body at level 2 needs its zone at 3.
        if (level >= 0 && list.iLevel(this) != level + 1) list.vAttach(this, body);
    }
    if (body && body->bDestroyed) {
        // PresFlag decides what follows the loss of the body: at 0 the zone goes too, otherwise it
        // lets go and stays where it is.
        if (PresFlag == 0) {
            bDestroy(false);
            return;
        }
        attached.vSet(nullptr);
        body = nullptr;
    }
    if (body) vMoveTo(body->TranslationVector);
}

void cssZone::vOnDestroy() {
    cssBody::vOnDestroy();
    attached.vSet(nullptr);
}

void cssZone::vUpdAliases(float dt) {
    if (bDestroyed || !iDisplayFlag) return;
    cssBody::vUpdAliases(dt);
}

void cssZone::vSetColor(const D3DVECTOR& color) {
    // Kept apart from the drawn colour because the save record reads and writes rColor; vLoad
    // passes it through here again.
    rColor = color;
    vSetTranslucentColour(color);
}

// Unlike vSetAttachedObject it does not run vUpd, so loading neither reorders the world's list nor
// destroys a zone. The next tick does that.
void cssZone::vTakeSavedAttachment(cssBodyTransform* body) {
    attached.vSet(body);
    if (body && !body->bDestroyed) vMoveTo(body->TranslationVector);
}

namespace {
constexpr int kZoneVersion = 1;
// The zones' model among the effect objects' "Scanner" section.
constexpr int kZoneScannerObject = 2;

cssObjectRef AttachedReference(const cssZone& z) { return BodyReference(z.pGetAttachedObject()); }
}  // namespace

// The order of the fields is their order in the save, so a change here alters the format.
const qel::RecordDescription<cssZone>& cssZone::Record() {
    static const qel::RecordDescription<cssZone> record(
        kZoneVersion, heldBaseRecord<cssZone, cssBody>(),
        {
            qel::field<&cssZone::ZoneName>("ZoneName: "),
            qel::text<cssZone>(" "),
            qel::field<&cssZone::PresFlag>("PresFlag: "),
            qel::text<cssZone>(" "),
            qel::field<&cssZone::rColor>("Color: ", qel::kRecordEndsLine),
        });
    return record;
}

const qel::RecordDescription<cssZone>& cssZone::ReferencesRecord() {
    static const qel::RecordDescription<cssZone> record(
        kZoneVersion, referencesParent<cssZone, cssBody>(),
        {qel::value<cssZone, cssObjectRef>(
            "AttachedObject: ", &AttachedReference,
            [](cssZone& z, const cssObjectRef& ref) { z.vTakeSavedAttachment(pFindBodyByReference(ref)); },
            qel::kRecordEndsLine)});
    return record;
}

void cssZone::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssZone::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    vSetColor(rColor);
    // Visibility follows the current setting, not the save.
    vSetDisplayed(g_Settings.Bodies.flag_view_zones);
}

void cssZone::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

void cssZone::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) s.vSetFailed();
}

namespace {

cssBodyTransform* pFirstLiveSun() {
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body->iTransformType == TRANSFORMTYPE_SUN && !body->bDestroyed) return body;
    return nullptr;
}

}  // namespace

const cssBodyModel* Zone_pSharedModel() {
    static const cssBodyModel standIn = [] {
        cssBodyModel m;
        m.name = "zone";
        m.fRadius = 1.0f;
        return m;
    }();
    return Body_pScannerModel(kZoneScannerObject, standIn);
}

cssUnitType* Zone_pSharedUnitType(int category) {
    return pGetUnitTypeByModelName(Zone_pSharedModel()->name.c_str(), category);
}

// Clears the old system zones first, so repeated calls do not pile up, and without a live sun the
// list stays empty.
void vCreateSunZones() {
    SystemZoneList.vDestroyAll();
    cssBodyTransform* sun = pFirstLiveSun();
    if (!sun) return;
    // The scenery scale is 1.
    const float radius = sun->fRadiusMax;
    // A sun of radius 1000 gets zones of 1000 and 800.
    const struct {
        const char* name;
        float factor;
    } kZones[] = {{"SunZoneLv1", 1.0f}, {"SunZoneLv2", 0.8f}};
    for (const auto& z : kZones) {
        auto* zone = new cssZone(Zone_pSharedModel(), Zone_pSharedUnitType(kWorldObjectCategory), radius * z.factor,
                                 D3DVECTOR(0.0f, 0.0f, 0.0f), &SystemZoneList);
        // The zone stays among the body transforms (the world updates and
        // frees it through them); its body name stays empty so that lookups
        // of bodies by name never meet it.
        zone->PresFlag = 0;
        zone->vSetName(z.name);
        // Comes after PresFlag is set, since attaching runs vUpd at once; this also moves the zone
        // from the origin to the sun.
        zone->vSetAttachedObject(sun);
    }
}
