/*
 * Supplies editor entry points that do nothing or return 0, and reports whichever parameter block
 * EditorState points to at the time of the call.
 */
#include "game/editor/editor.h"

#include "game/bodies/orbitgroup.h"
EditorStateRecord EditorState;
LRESULT ScenarioEditDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR BrushPaletteDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR TriggersDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void vLoadIconLists() {}
void vFreeIconLists() {}
void vDrawManeuverLines() {}

namespace {
class EditorOrbitBlock final : public OrbitBlockEditing {
public:
    const OrbitParams* pEditedBlock() override { return EditorState.pOrbitBlock; }
};
}  // namespace

void Editor_vInstall() {
    // Static, because the installed pointer must stay valid after this function returns.
    static EditorOrbitBlock block;
    qel::Installed<OrbitBlockEditing>::install(&block);
}
