/*
 * Gives a created unit its engine's wave as an attached sound and detaches the same wave when the
 * unit is lost, using the body's sound view to tie the two calls together.
 */
#include "game/players/eventsounds.h"

#include "game/bodies/body.h"
#include "game/bodies/bodyevents.h"
#include "game/shell/audio/hum.h"
#include "game/tables/records.h"

void Players_vEventSound(int event, cssBodyTransform* body) {
    if (!body || (event != EVENT_UNIT_CREATED && event != EVENT_UNIT_LOST)) return;
    const cssEngineStats* engine = body->pUnitType ? body->pUnitType->pEngine : nullptr;
    if (!engine) return;
    if (event == EVENT_UNIT_CREATED)
        Sound_vAttachSound(engine->iWave, &body->soundView, D3DVECTOR{0.0f, 0.0f, 0.0f}, engine->fSndRadFactor);
    else
        Sound_vDetachSound(engine->iWave, &body->soundView);
}
