// Zones: named, invisible ellipsoid bodies that scripts and the scenario
// editor refer to by name. A zone may follow a body; two zones around the
// first live sun carry the sun damage of the system triggers.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssZone;

// A list of zones, newest first (a zone made later is found first by name).
class cssZoneList {
public:
    void vPush(cssZone* zone) {
        m_Zones.insert(m_Zones.begin(), zone);
        ++m_uChanges;
    }
    // True when the list held the zone.
    bool bRemove(cssZone* zone);
    const std::vector<cssZone*>& Zones() const { return m_Zones; }
    bool bEmpty() const { return m_Zones.empty(); }
    // Destroys every zone of the list and empties it.
    void vDestroyAll();
    // Counts the pushes, removals and emptyings: a reader that kept it
    // knows whether the list changed since.
    uint32_t uChanges() const { return m_uChanges; }

private:
    std::vector<cssZone*> m_Zones;
    uint32_t m_uChanges = 0;
};

// The zones of the scenario (editor, scenario and saved-game loader) and the
// zones the system makes itself (the sun zones).
extern cssZoneList ZoneList;
extern cssZoneList SystemZoneList;

class cssZone : public cssBody {
public:
    static constexpr int kNameSize = 128;
    // What the loader gives a zone it makes before reading the record.
    static constexpr float kLoadedRadius = 1000.0f;

    // A zone of the radius at the position, pushed on the list (may be
    // null): no owner, invincible, not clickable, collidable, named "".
    cssZone(const cssBodyModel* model, cssUnitType* unitType, float radius, const D3DVECTOR& position,
            cssZoneList* list);
    ~cssZone() override;

    // The first zone of the list whose name equals the text exactly; zones
    // destroyed but still listed are found too. Null when none.
    static cssZone* pFindByName(const cssZoneList& list, const char* name);

    // Follows the body (null: detaches); with a body the zone jumps to it.
    void vSetAttachedObject(cssBodyTransform* body);
    // Follows the first live body of the world's body transforms whose name
    // equals the text ignoring case, and moves to it; nothing without one.
    // 1 when attached, 0 otherwise.
    int iAttachToBodyNamed(const char* name);
    cssBodyTransform* pGetAttachedObject() const { return attached.get(); }

    // Sets the name (cut to the field).
    void vSetName(const char* name);

    // Per tick: follows a live attached body; when it died, destroys the
    // zone (PresFlag 0) or lets go of it where it stands.
    void vUpd(float dt, D3DMATRIX* frame) override;
    void vOnDestroy() override;
    // A hidden zone does not animate its translucency.
    void vUpdAliases(float dt) override;

    // The colour the zone is drawn in (red, green, blue); green at first.
    void vSetColor(const D3DVECTOR& color);
    const D3DVECTOR& rGetColor() const { return rColor; }

    // Version 1: the body record, "ZoneName: " (quoted), "PresFlag: ",
    // "Color: ". The references record (version 1): the body's, then
    // "AttachedObject: ".
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    static const qel::RecordDescription<cssZone>& Record();
    static const qel::RecordDescription<cssZone>& ReferencesRecord();

    // The centre and the half extents of the ellipsoid.
    const D3DVECTOR& rCentre() const { return TranslationVector; }
    const D3DVECTOR& rRadii() const { return ScaleVector; }

    int32_t PresFlag = 0;
    float fRadius = 0.0f;
    char ZoneName[kNameSize] = {};

private:
    void vMoveTo(const D3DVECTOR& position);
    // Takes the attached body a saved reference named (destroyed bodies
    // included): a live one places the zone on it at once; a dead one is
    // let go or ends the zone at its next tick, as it would have.
    void vTakeSavedAttachment(cssBodyTransform* body);
    BodyRef<cssBodyTransform> attached;
    D3DVECTOR rColor{0.0f, 1.0f, 0.0f};
};

// The model every zone shows: the effect objects' "Scanner" object 2, or,
// while the effects have none loaded, a sphere of radius 1 named "zone".
const cssBodyModel* Zone_pSharedModel();
// The zones' unit type: the one of the category whose model bears the
// zone model's name (5 the world objects, -1 any); null when none does.
cssUnitType* Zone_pSharedUnitType(int category);

// Empties the system zone list (destroying its zones), then makes
// "SunZoneLv1" (radius R, the sun's largest radius) and "SunZoneLv2"
// (0.8 R) around the first live sun of the world's body transforms, both
// following it. Nothing is made without a live sun.
void vCreateSunZones();
