// The engagement sites of a wide battlefield. Each player's ships split into
// squadrons (a ship's squadron is its slot modulo the squadron count); the
// squadrons meet in twos (or `perSite`) at sites standing on a grid `gap`
// apart in x-z, centred on the origin. The sites are further apart than the
// collision pass's range, so a site's contact and proximity lists hold only
// that site's bodies. In each round of squadrons the players pair with
// different enemies: round q seats player p by (p + q) modulo the players.
#pragma once

#include <cstdint>

#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"

struct BattleSites {
    int players = 8;
    int squadrons = 5;  // per player
    int perSite = 2;    // squadrons of different players at a site
    float gap = 60000.0f;
    float ring = 1500.0f;  // the squadrons of a site stand on a ring of this radius around it

    int iSitesPerRound() const { return (players + perSite - 1) / perSite; }
    int iSites() const { return squadrons * iSitesPerRound(); }
    int iColumns() const {
        int c = 1;
        while (c * c < iSites()) ++c;
        return c;
    }
    int iRows() const { return (iSites() + iColumns() - 1) / iColumns(); }
    int iSquadronOfSlot(int slot) const { return squadrons > 0 ? slot % squadrons : 0; }
    int iSeat(int player, int squadron) const { return (player + squadron) % players; }
    int iSite(int player, int squadron) const {
        return squadron * iSitesPerRound() + iSeat(player, squadron) / perSite;
    }
    D3DVECTOR rSiteCentre(int site) const {
        const int col = site % iColumns(), row = site / iColumns();
        return D3DVECTOR(gap * (static_cast<float>(col) - 0.5f * static_cast<float>(iColumns() - 1)), 0.0f,
                         gap * (static_cast<float>(row) - 0.5f * static_cast<float>(iRows() - 1)));
    }
    // Where a player's squadron gathers: on its site's ring, facing its centre.
    D3DVECTOR rHome(int player, int squadron) const {
        const int place = iSeat(player, squadron) % perSite;
        const float a = 6.2831853f * static_cast<float>(place) / static_cast<float>(perSite);
        return rSiteCentre(iSite(player, squadron)) + D3DVECTOR(ring * detm::cosf(a), 0.0f, ring * detm::sinf(a));
    }
    // Half the width of the grid and its rings (x-z), for the play area.
    float fHalfWidth() const {
        const int most = iColumns() > iRows() ? iColumns() : iRows();
        return 0.5f * gap * static_cast<float>(most - 1) + ring;
    }
};
