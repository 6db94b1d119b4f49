// Group attacks: when a player's bodies are sent against a set of targets,
// the owner makes every attacking formation uniform in unit type, cuts the
// attackers into groups whose size follows from the combat table and the
// owner's doctrine table, and hands each group the whole target list
// starting on its own target, so that the groups spread over the targets.
#pragma once

#include <vector>

#include "game/bodies/simulation.h"
#include "game/shell/config/settings.h"

class cssBodyTransform;

constexpr int kGroupAttackDoctrines = 10;

// The inputs the group attacks read: a view of the simulation-settings record.
struct GroupAttackConfig {
    const int& attack_in_group = g_Simulation.iAttackInGroup;    // 0: groups of the doctrine value alone
    const int& max_attack_group = g_Simulation.iMaxAttackGroup;  // the largest group
    const int& use_group_attack = g_Simulation.bUseGroupAttack;  // 0: no formation is cut to size
};
inline constexpr GroupAttackConfig g_GroupAttackConfig{};

// A doctrine's group attack value as the group attacks use it: -1 (the
// personalities' default) stands for "attack_in_group" of the shared
// simulation settings, read now, so that every peer of a network game
// reads the profile's value and not its own machine's setting.
inline float fGroupAttackValueOf(float stored) {
    return stored == -1.0f ? static_cast<float>(g_GroupAttackConfig.attack_in_group) : stored;
}

// The group size for attackers against targets (formations stand for their
// members): the combat value of the strongest target type against the
// weakest attacker type (1 when "attack_in_group" is 0), times the group
// attack value of the first attacker's doctrine, cut to "max_attack_group"
// and at least 1; 10000 when "use_group_attack" is 0. 0 without attackers.
int iGroupAttackSize(const std::vector<cssBodyTransform*>& attackers, const std::vector<cssBodyTransform*>& targets,
                     const float (&groupAttackValue)[kGroupAttackDoctrines]);

// Sends the attackers against the targets in groups: mixed formations are
// split by unit type, formations larger than the group size are cut (the
// members beyond it join new formations made from theirs), and every group
// gets an attack (capital ships a capital attack, unarmed bodies a reach to
// their first target) inserted ahead of what it is doing, with `missionFlag`
// stored in the mission. `groupAttackValue` is the owner's doctrine table.
void vDistributeGroupAttack(const std::vector<cssBodyTransform*>& attackers,
                            const std::vector<cssBodyTransform*>& targets, int missionFlag,
                            const float (&groupAttackValue)[kGroupAttackDoctrines]);
