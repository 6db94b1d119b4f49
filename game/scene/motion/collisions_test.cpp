/*
 * Checks the contact helpers of cssCollisions and cssWorldTransform on hand-filled records whose
 * results can be worked out on paper. The first test covers the contact time and distance and the
 * flags that mark them as cached. The second sets two bodies moving along x, reads the points of
 * the strongest contact, then looks records up by the other body.
 */
#include "game/scene/motion/collisions.h"

#include "game/scene/testing/testsupport_test.h"
#include "game/scene/motion/worldtransform.h"

namespace {

TEST(Collisions, ContactTimeIsDerivedOnceAndCached) {
    stcContact overlap;
    overlap.fGap2 = 0.0f;
    overlap.fTimeClosest = 0.0f;
    EXPECT_EQ(cssCollisions::fGetContactTime(&overlap), 0.0f);

    // The expected time is 5 - sqrt(16 / 4) = 3.
    stcContact c;
    c.fGap2 = 16.0f;
    c.fRelSpeed2 = 4.0f;
    c.fTimeClosest = 5.0f;
    EXPECT_FLOAT_EQ(cssCollisions::fGetContactTime(&c), 3.0f);
    c.fTimeClosest = 50.0f;  // raw field changed: the cached value stays
    EXPECT_FLOAT_EQ(cssCollisions::fGetContactTime(&c), 3.0f);
    EXPECT_TRUE(c.dwFlags & stcContact::FLAG_TIME);

    stcContact d;
    d.fDist2 = -1.0f;
    d.fDist = 7.0f;
    EXPECT_EQ(cssCollisions::fGetContactDistance(&d), 7.0f);
    EXPECT_TRUE(d.dwFlags & stcContact::FLAG_DIST);
}

TEST(Collisions, StrongestContactPointsAndLookups) {
    cssWorldTransform self, other;
    self.TranslationVector = D3DVECTOR(1, 0, 0);
    self.rTranslationSpeed = D3DVECTOR(1, 0, 0);
    other.TranslationVector = D3DVECTOR(10, 0, 0);
    other.rTranslationSpeed = D3DVECTOR(-1, 0, 0);
    D3DVECTOR out(9, 9, 9);
    // With no strongest contact the value call leaves out untouched, while vGetContactPoint zeroes
    // it.
    EXPECT_EQ(self.fGetContactValue(&out, self), 0.0f);
    EXPECT_EQ(out, D3DVECTOR(9, 9, 9));
    self.vGetContactPoint(&out, self);
    EXPECT_EQ(out, D3DVECTOR(0, 0, 0));

    stcContact c;
    c.fTimeClosest = 2.0f;
    c.prOther = &other;
    c.iKind = 4;
    self.pContacts = &c;
    self.pStrongestContact = &c;
    EXPECT_EQ(self.fGetContactValue(&out, self), 2.0f);
    EXPECT_EQ(out, D3DVECTOR(3, 0, 0));
    cssCollisions::vGetContactOffset(&c, self, &out);
    // The offset starts at 1 - 10 = -9 and changes by 2 per time unit, so time 2 gives -5.
    EXPECT_EQ(out, D3DVECTOR(-9 + 4, 0, 0));
    EXPECT_EQ(cssCollisions::rGetContactPoint(&c), D3DVECTOR(8, 0, 0));
    EXPECT_EQ(self.pFindContactRecord(&other), &c);
    EXPECT_EQ(self.pFindContactRecord(&self), nullptr);
    stcProximity p;
    p.prOther = &other;
    self.vSetProximities(&p);
    EXPECT_EQ(self.pFindContactByBody(&other), &p);
}

}  // namespace
