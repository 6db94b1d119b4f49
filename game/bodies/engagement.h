// The engagement value of one target of a pass over many (the proximity
// check's walk over a body's neighbours): the terms that read the target's
// place and hull, worked out in place for the test against the lead and the
// value both.
#pragma once

#include "game/bodies/body.h"
#include "game/bodies/targeting.h"
#include "platform/math/detm.h"

// How far direction d (of length 1 or 0) points along axis f, from 0 to 1.
inline float fEngagementFacing(const D3DVECTOR& d, const D3DVECTOR& f) {
    return (d.x * f.x + d.y * f.y + d.z * f.z + 1.0f) * 0.5f;
}

// The terms of the prepared mount (kTarget) against T that read T's place
// and hull: the distance term a2, the damage term a3, and the offset D from
// the mount to T with its length.
struct EngagementReach {
    D3DVECTOR D;
    float len;
    float a2;
    float a3;
};
inline EngagementReach rEngagementReachOf(const EngagementShooter& e, const cssBodyTransform* T) {
    EngagementReach r;
    r.D = T->TranslationVector - e.P;
    // Magnitude (D), worked out in place.
    r.len = detm::sqrtf(r.D.x * r.D.x + r.D.y * r.D.y + r.D.z * r.D.z);
    const float d = r.len - T->fRadiusMax;
    r.a2 = d <= 30.0f * e.R ? 1.0f - d / (30.0f * e.R) : -6.0f;
    const float maxHull = T->fMaxHull();
    // A frame without a hull has no damage term.
    r.a3 = maxHull > 0.0f ? 1.0f - T->fHull() / maxHull : 0.0f;
    return r;
}

// The engagement value of the prepared mount (kTarget) against T before its
// class term, from its reach: every term the value adds up ahead of it, in
// the value's order. The class term is added last, so the value and its
// ceiling share this sum.
inline float fEngagementTermsOf(const EngagementShooter& e, const EngagementReach& r) {
    D3DVECTOR D = r.D;
    if (r.len >= 1e-8f) D = D * (1.0f / r.len);
    const float a0 = fEngagementFacing(D, e.F0);
    const float a1 = e.turreted ? fEngagementFacing(D, e.Z) : a0;
    const WeaponWeights& W = e.W;
    return W.angle * a0 + W.angleZero * a1 + W.distance * r.a2 + W.hits * r.a3 + W.weapons * 0.0f;
}
inline float fEngagementTermsOf(const EngagementShooter& e, const cssBodyTransform* T) {
    return fEngagementTermsOf(e, rEngagementReachOf(e, T));
}

// A bound of the terms that holds for every direction to the target: the
// facing terms at the end of their span that favours them most, summed in
// the terms' order. Each rounded step only grows with its inputs, so the
// bound's sum is never below the terms' own.
class EngagementTermsBound {
public:
    explicit EngagementTermsBound(const EngagementShooter& e) : m_W(e.W) {
        const float a0 = fFacingEnd(e.F0, m_W.angle >= 0.0f);
        const float a1 = e.turreted ? fFacingEnd(e.Z, m_W.angleZero >= 0.0f)
                                    : fFacingEnd(e.F0, m_W.angleZero >= 0.0f);
        m_fFacing = m_W.angle * a0 + m_W.angleZero * a1;
    }
    // Never below fEngagementTermsOf (e, r) of a target whose terms are a number.
    float fAbove(const EngagementReach& r) const {
        return m_fFacing + m_W.distance * r.a2 + m_W.hits * r.a3 + m_W.weapons * 0.0f;
    }

private:
    // The largest (top) or smallest facing a direction of length at most
    // about 1 can give against axis f, with room for the rounding of the
    // direction and of the product.
    static float fFacingEnd(const D3DVECTOR& f, bool top) {
        const double n = detm::sqrtf(f.x * f.x + f.y * f.y + f.z * f.z) * 1.0001 + 1e-6;
        return static_cast<float>(top ? (1.0 + n) * 0.5 + 1e-6 : (1.0 - n) * 0.5 - 1e-6);
    }
    WeaponWeights m_W;
    float m_fFacing = 0.0f;
};

// bEngagementCannotPass and fEngagementValue for one target: the terms of
// its value that read its place and hull are worked out once. Keeps a
// reference to the prepared shooter.
class EngagementCandidate {
public:
    EngagementCandidate(const EngagementShooter& e, const cssBodyTransform* T) : m_e(e), m_pT(T) {
        if (!e.body || !T || T->iTransformType < 3 || e.mode == EngagementShooter::kNone) {
            m_eKind = kMinusOne;
        } else if (e.mode == EngagementShooter::kFixed) {
            m_eKind = kFixed;
        } else if (e.mode == EngagementShooter::kBase) {
            m_eKind = kShared;
            m_fTerms = e.fValue;
        } else {
            m_eKind = kTerms;
            m_fTerms = fEngagementTermsOf(e, T);
        }
    }
    // The same for a shooter prepared with its terms (kTarget) and a target
    // of kind 3 or more whose terms, fEngagementTermsOf (e, T), are known.
    EngagementCandidate(const EngagementShooter& e, const cssBodyTransform* T, float terms)
        : m_e(e), m_pT(T), m_eKind(kTerms), m_fTerms(terms) {}
    // The largest class term of the shooter's weights: the terms' ceiling
    // lies that far above them.
    static float fClassCeiling(const WeaponWeights& W) { return W.cls * fMostAffinity(W); }
    // bEngagementCannotPass (prepared, target, lead).
    bool bCannotPass(float lead) const { return bBelow(lead, false); }
    // The same for a lead that an equal value would take: true only when the
    // value is certainly below it.
    bool bCannotReach(float lead) const { return bBelow(lead, true); }
    // fEngagementValue (prepared, target).
    float fValue() const;

private:
    enum Kind { kMinusOne, kFixed, kShared, kTerms };
    // Whether the value is certainly no greater than `lead` (strictly below
    // it with `strict`).
    bool bBelow(float lead, bool strict) const {
        // The share of the attackers multiplies the value by a factor above 0
        // and at most 1: a value of 0 or more stays at or below its ceiling, a
        // negative one stays negative. Below a lead under 0 nothing is certain.
        if (!(lead >= 0.0f)) return false;
        float ceiling = 0.0f;
        switch (m_eKind) {
            case kMinusOne: ceiling = -1.0f; break;
            case kFixed: ceiling = m_e.fValue; break;
            case kShared: ceiling = m_fTerms; break;
            // The class term with the affinity that gives it its largest
            // product, without reading the target's affinity.
            case kTerms: ceiling = m_fTerms + fClassCeiling(m_e.W); break;
        }
        return strict ? ceiling < lead : ceiling <= lead;
    }
    // The affinity that gives the class term its largest product: the table
    // holds values of 0.1 to 1, a boarding builder counts 1, a body outside
    // the ship types 0, an unarmed or destroyed one -6.
    static float fMostAffinity(const WeaponWeights& W) { return W.cls >= 0.0f ? 1.0f : -6.0f; }

    const EngagementShooter& m_e;
    const cssBodyTransform* m_pT;
    Kind m_eKind = kMinusOne;
    float m_fTerms = 0.0f;
};
