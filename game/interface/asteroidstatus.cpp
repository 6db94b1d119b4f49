// The status letter of an asteroid: what a player knows of it. Its own team,
// the scenario editor and a game without fog of war see its state as it is;
// any other player only what a scan showed, a claimed asteroid passing for a
// resource rock where the scan found that much.
#include "game/bodies/body.h"
#include "game/bodies/playertable.h"
#include "game/interface/interface.h"
#include "game/players/playertable.h"
#include "game/shell/config/settings.h"

int UI_iAsteroidStatusLetter(int state, int scanFlags, bool open) {
    const bool scanned = (scanFlags & 0x1) != 0;
    if (open) {
        switch (state) {
            case 0: return scanned ? 'E' : 0;
            case 1: return 'A';
            case 2: return 'R';
            case 3: return 'M';
            case 4: return 'B';
            default: return 0;
        }
    }
    if (!scanned) return 0;
    const bool first = (scanFlags & 0x2) != 0, second = (scanFlags & 0x4) != 0;
    switch (state) {
        case 0: return 'E';
        case 1: return 'A';
        case 2: return 'R';
        case 3: return first ? 'R' : 'M';
        case 4: return first && second ? 'R' : (second ? 'M' : 'B');
        default: return 0;
    }
}

int CUIManager::iGetAsteroidStatus(const cssBodyTransform* asteroid, int player) {
    if (!asteroid) return 0;
    if (player < 0) player = iViewingPlayer;
    if (player < 0 || player >= 8) return 0;
    PlayerTable& players = Players_Table();
    const bool sameTeam = players.bHasPlayer(player) && asteroid->iTeamId == players.iTeam(player);
    const bool open =
        sameTeam || g_Settings.Scenario.flag_scenario_edit_mode != 0 || g_Settings.Interface.flag_fog_of_war == 0;
    return UI_iAsteroidStatusLetter(asteroid->iGetAsteroidState(), asteroid->aiScanned[player], open);
}
