// The owner's doctrine table as its bodies, formations and groups read it,
// and the sending of its bodies against targets in groups. The players
// install their implementation; the defaults hold the built-in doctrines.
#pragma once

#include <cstdint>
#include <vector>

#include "game/foundation/installed.h"

class cssBodyTransform;
class cssUnitType;

class PlayerDoctrines {
public:
    virtual ~PlayerDoctrines() = default;
    // The owner's doctrine table: doctrine d (0..9) as the owner maps it.
    virtual int iMapDoctrine(int player, int doctrine) { return doctrine; }
    // Default doctrines: 0 fighters, 1 capital ships, 2 general; -1 none.
    virtual int iDefaultDoctrine(int player, int which) { return -1; }
    // The per-doctrine retreat thresholds, refit settings and repair ranges.
    virtual bool bDoctrineTables(int player, float retreat[10], int32_t refit[10], int32_t repair[10]) {
        return false;
    }
    // The player's reference unit type of the combat values; null none.
    virtual const cssUnitType* pReferenceUnitType(int player) { return nullptr; }
    // The owner's doctrine table as its groups read it: how many ships of one
    // type and doctrine make an attack group (below 2: no groups; the
    // default, without player records, makes none) and the shape a group of
    // that doctrine flies in (the built-in default of the doctrine).
    virtual float fGroupAttackValue(int player, int doctrine) { return 0.0f; }
    virtual int iDefaultFormation(int player, int doctrine);
    // The player's bodies (formations standing for their members) are sent
    // against the targets in groups: mixed formations are made uniform, cut
    // to the owner's group size and each group given the target list from
    // its own starting target; `missionFlag` is stored in every mission given.
    virtual void vDistributeGroupAttack(int player, const std::vector<cssBodyTransform*>& attackers,
                                        const std::vector<cssBodyTransform*>& targets, int missionFlag) {}
};

inline PlayerDoctrines& Players_Doctrines() { return qel::Installed<PlayerDoctrines>::get(); }
