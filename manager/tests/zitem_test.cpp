// zItem transforms: rotation orders, lazy matrices, links, targets.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/data_structure/zlog.h"
#include "manager/zitem.h"
#include "framework/math/ztransform.h"

namespace {

// Builds a right-handed rotation by angle a about axis 0 (x), 1 (y) or 2 (z), stored row-major
// (element = row * 3 + column). Only four entries are written, so the rest come from the default
// zMatrix3, which the tests treat as the identity; any other axis value returns that matrix
// unchanged.
zMatrix3 Axis(int axis, float a) {
  zMatrix3 m;
  float c = std::cos(a), s = std::sin(a);
  if (axis == 0) m.s[4] = c, m.s[5] = -s, m.s[7] = s, m.s[8] = c;
  if (axis == 1) m.s[0] = c, m.s[2] = s, m.s[6] = -s, m.s[8] = c;
  if (axis == 2) m.s[0] = c, m.s[1] = -s, m.s[3] = s, m.s[4] = c;
  return m;
}

// Compares all entries one by one, so a failure names the first index that differs. A tolerance of
// 0 demands exact equality.
void ExpectNear3(const zMatrix3& a, const zMatrix3& b, float tol, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.s[i], b.s[i], tol) << what << " element " << i;
}
void ExpectNear4(const zMatrix4& a, const zMatrix4& b, float tol, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.s[i], b.s[i], tol) << what << " element " << i;
}

// Builds a point with w = 1; the x, y and z components are the angles or coordinates the tests
// read.
zVector V(float x, float y, float z) { return zVector{x, y, z, 1.0f}; }

}  // namespace

// Every order composes its axis rotations left to right, and the angles read
// back from the matrix rebuild it (at gimbal lock too).
TEST(ItemMath, RotationOrdersTable) {
  // Each row gives an order id, the axes whose rotations are multiplied left to right, and how
  // many of them are used. Order 6 uses only x then y, so its z angle never enters the matrix.
  struct Order {
    int order;
    int axes[3];
    int count;
  } orders[] = {{0, {2, 1, 0}, 3}, {1, {1, 2, 0}, 3}, {2, {2, 0, 1}, 3}, {3, {0, 2, 1}, 3},
                {4, {1, 0, 2}, 3}, {5, {0, 1, 2}, 3}, {6, {0, 1, 2}, 2}};
  // The fourth and fifth sets put y or x at pi/2, which is gimbal lock for orders whose middle
  // axis is that one (y for orders 0 and 5, x for orders 2 and 4). There the angles read back are
  // not unique, so the round trip compares matrices, not angles.
  const zVector angles[] = {V(0.3f, -0.7f, 1.1f), V(-2.0f, 0.4f, -0.2f), V(0.0f, 0.0f, 2.5f),
                            V(0.5f, 1.5707964f, 0.3f), V(1.5707964f, 0.2f, -0.4f)};
  for (const Order& o : orders) {
    for (const zVector& e : angles) {
      zMatrix3 expect;
      for (int k = 0; k < o.count; ++k) {
        int ax = o.axes[k];
        // Picks the angle for each axis. For order 0 this gives Rz(e.z) x Ry(e.y) x Rx(e.x).
        expect = zTxMultiply(expect, Axis(ax, ax == 0 ? e.x : (ax == 1 ? e.y : e.z)));
      }
      zMatrix3 m = zTxRotationFromEuler(e, o.order);
      ExpectNear3(m, expect, 1e-5f, "compose");
      zVector back = zTxEulerFromRotation(m, o.order);
      // The looser 2e-3 tolerance allows for the precision lost when angles are recovered near
      // gimbal lock.
      ExpectNear3(zTxRotationFromEuler(back, o.order), m, 2e-3f, "round trip");
      if (o.order == 6) {
        // Order 6 has no z rotation, so the z angle read back must be exactly zero, not merely
        // small.
        EXPECT_EQ(back.z, 0.0f);
      }
    }
  }
  // Unknown orders: identity, zero angles.
  ExpectNear3(zTxRotationFromEuler(V(1, 2, 3), 7), zMatrix3(), 0.0f, "unknown");
  // Order -1 is outside the table, so every angle comes back as zero whatever the matrix holds.
  zVector none = zTxEulerFromRotation(Axis(0, 1.0f), -1);
  EXPECT_EQ(none.x, 0.0f);
}

TEST(ItemMath, InverseAndQuaternion) {
  // Builds M = T x R x S with order 4, so the inverse has to undo translation, rotation and a
  // scale that differs on each axis.
  zMatrix4 m = zTxMultiply(zTxTranslation(V(1, 2, 3)), zTxFromMatrix3(zTxRotationFromEuler(V(0.2f, 0.3f, 0.4f), 4)));
  m = zTxMultiply(m, zTxScaling(V(2, 3, 4)));
  zMatrix4 inv;
  ASSERT_TRUE(zTxInverse(m, inv));
  ExpectNear4(zTxMultiply(m, inv), zMatrix4(), 1e-5f, "m x inverse");
  // A zero x scale makes the matrix singular. zTxInverse then reports failure and writes an exact
  // identity into the output.
  zMatrix4 singular = zTxScaling(V(0, 1, 1));
  EXPECT_FALSE(zTxInverse(singular, inv));
  ExpectNear4(inv, zMatrix4(), 0.0f, "singular gives identity");

  zMatrix3 r = zTxRotationFromEuler(V(2.9f, -0.4f, 1.3f), 0);
  ExpectNear3(zTxRotationFromQuaternion(zTxQuaternionFromRotation(r)), r, 1e-5f, "quaternion");
  // An all-zero quaternion cannot be normalised; the expected result is an exact identity.
  zQuaternion zero{0, 0, 0, 0};
  ExpectNear3(zTxRotationFromQuaternion(zero), zMatrix3(), 0.0f, "zero quaternion");
}

// local = T x R x S x offset, for every order, read lazily.
TEST(Item, LocalMatrixIsTranslationRotationScaleOffset) {
  // Orders 0 to 6 are every order in the table above.
  for (int order = 0; order < 7; ++order) {
    zItem item;
    item.SetRotationOrder(order);
    item.SetPosition(V(1, -2, 3));
    item.SetRotation(V(0.1f, 0.2f, 0.3f));
    item.SetScale(V(2, 2, 0.5f));
    item.SetPivot(V(0, 1, 0));
    // The pivot acts as a translation on the right, so it is scaled, then turned, then moved. The
    // pivot (0, 1, 0) becomes (0, 2, 0) after the scale, before the rotation applies.
    zMatrix4 expect = zTxMultiply(
        zTxMultiply(zTxMultiply(zTxTranslation(V(1, -2, 3)),
                                zTxFromMatrix3(zTxRotationFromEuler(V(0.1f, 0.2f, 0.3f), order))),
                    zTxScaling(V(2, 2, 0.5f))),
        zTxTranslation(V(0, 1, 0)));
    ExpectNear4(item.LocalMatrix(), expect, 1e-5f, "local");
    // An item with no link has a world matrix equal to its local matrix.
    ExpectNear4(item.WorldMatrix(), expect, 1e-5f, "world without link");
  }
  zItem item;
  // Order 9 is out of range, so the setter leaves the default order in place.
  item.SetRotationOrder(9);  // ignored
  EXPECT_EQ(item.RotationOrder(), kItemRotationOrderDefault);
}

// The chain is a <- b <- c; a setter on an ancestor must reach c.
TEST(Item, StaleMarksReachDescendants) {
  zItem a, b, c;
  b.SetLink(&a);
  c.SetLink(&b);
  b.SetPosition(V(0, 1, 0));
  c.SetPosition(V(0, 0, 1));
  // Reading c's world position here computes and caches the chain before a moves.
  EXPECT_NEAR(c.WorldPosition().y, 1.0f, 1e-6f);
  // Moving a only flags the descendants: c's world matrix is stale, but its local matrix is not,
  // since c's own parts did not change.
  a.SetPosition(V(5, 0, 0));  // only marks
  EXPECT_TRUE(c.Flags() & kItemWorldStale);
  EXPECT_FALSE(c.Flags() & kItemLocalStale);
  zVector p = c.WorldPosition();
  // With no rotation anywhere the offsets add up: (5, 0, 0) + (0, 1, 0) + (0, 0, 1) = (5, 1, 1).
  EXPECT_NEAR(p.x, 5.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  EXPECT_NEAR(p.z, 1.0f, 1e-6f);
  // The inverse follows the world matrix.
  ExpectNear4(zTxMultiply(c.WorldMatrix(), c.InverseWorldMatrix()), zMatrix4(), 1e-5f, "inverse");
  // After a quarter turn of the root, the cached inverse must be rebuilt along with the world
  // matrix.
  a.SetRotation(V(0, 1.5707964f, 0));
  ExpectNear4(zTxMultiply(c.WorldMatrix(), c.InverseWorldMatrix()), zMatrix4(), 1e-5f, "inverse after turn");
}

// With position-only inheritance, the child's origin goes through the parent's full matrix, but
// the parent's rotation and scale do not reach the child's axes.
TEST(Item, InheritPositionOnlyKeepsOwnRotation) {
  zItem parent, child;
  child.SetLink(&parent);
  parent.SetRotation(V(0, 1.5707964f, 0));
  parent.SetScale(V(3, 3, 3));
  child.SetPosition(V(0, 0, 1));
  child.SetLinkInheritsPositionOnly(true);
  const zMatrix4& w = child.WorldMatrix();
  // Position through the parent: (0, 0, 3) turned a quarter around y = (3, 0, 0).
  EXPECT_NEAR(w.s[3], 3.0f, 1e-5f);
  EXPECT_NEAR(w.s[11], 0.0f, 1e-5f);
  zMatrix3 rot = zTxToMatrix3(w);
  ExpectNear3(rot, zMatrix3(), 1e-6f, "own rotation and scale");
}

// The capture collects log text so the correction message can be checked.
TEST(Item, LinkDeadlockIsCorrected) {
  zLogCapture capture;
  zItem root, a, b, c;
  a.SetLink(&root);
  b.SetLink(&a);
  c.SetLink(&b);
  // Linking a under its own descendant c would make a cycle. The code first moves b (a's child on
  // the path to c) up to root, a's parent, and then links a to c, giving root <- b <- c <- a.
  a.SetLink(&c);  // c is below a: b moves up to a's parent first
  EXPECT_TRUE(capture.Contains("[*] "));
  EXPECT_NE(capture.Text().find("Deadlock detected, link chain has been corrected.\n"), std::string::npos);
  EXPECT_EQ(b.Link(), &root);
  EXPECT_EQ(c.Link(), &b);
  EXPECT_EQ(a.Link(), &c);
  // No cycle: every chain ends.
  for (zItem* i : {&root, &a, &b, &c}) {
    int steps = 0;
    // Walks up at most 10 links; a cycle would use up the limit and fail the check below.
    for (zItem* p = i->Link(); p && steps < 10; p = p->Link()) ++steps;
    EXPECT_LT(steps, 10);
    EXPECT_FALSE(i->HasAncestor(i));
  }
  // Self and same parent do nothing.
  a.SetLink(&a);
  a.SetLink(&c);
  EXPECT_EQ(a.Link(), &c);
  EXPECT_EQ(c.Children().size(), 1u);
}

// Destroying the parent clears the child's link. Calling WorldMatrix afterwards checks that
// nothing reads the destroyed parent.
TEST(Item, DestroyedParentUnlinksChildren) {
  zItem child;
  {
    zItem parent;
    child.SetLink(&parent);
  }
  EXPECT_EQ(child.Link(), nullptr);
  child.WorldMatrix();
}

// SetMatrix takes a world matrix and stores it relative to the parent. Reading the world matrix
// back through the moved and turned parent gives the same matrix within 1e-4.
TEST(Item, SetMatrixGoesIntoParentSpace) {
  zItem parent, child;
  child.SetLink(&parent);
  parent.SetPosition(V(10, 0, 0));
  parent.SetRotation(V(0, 0.5f, 0));
  zMatrix4 want = zTxMultiply(zTxTranslation(V(1, 2, 3)), zTxFromMatrix3(zTxRotationFromEuler(V(0.3f, 0, 0), 4)));
  child.SetMatrix(want);
  ExpectNear4(child.WorldMatrix(), want, 1e-4f, "world kept");
  // The parts reproduce the local matrix.
  zItem check;
  check.SetPosition(child.Position());
  check.SetRotation(child.Rotation());
  check.SetScale(child.Scale());
  ExpectNear4(check.LocalMatrix(), child.LocalMatrix(), 1e-4f, "parts");
  // Orientation matrix: the stored rotation is used as is.
  child.SetOrientationMethod(kOrientationMatrix);
  child.SetRotationMatrix(zTxRotationFromEuler(V(0, 0, 1.0f), 4));
  ExpectNear3(zTxToMatrix3(child.LocalMatrix()), zTxRotationFromEuler(V(0, 0, 1.0f), 4), 1e-5f, "matrix method");
}

// The item sits at the parent's (0, 0, 5) and the target at (10, 0, 5), so the direction is +x.
// Column 2 (s[2], s[6], s[10]) is the item's z axis and must equal (1, 0, 0).
TEST(Item, TargetPointsPlusZAtTheTarget) {
  zItem parent, item;
  item.SetLink(&parent);
  parent.SetPosition(V(0, 0, 5));
  item.SetTarget(V(10, 0, 5));
  const zMatrix4& w = item.WorldMatrix();
  EXPECT_NEAR(w.s[2], 1.0f, 1e-5f);  // z axis = +x
  EXPECT_NEAR(w.s[6], 0.0f, 1e-5f);
  EXPECT_NEAR(w.s[10], 0.0f, 1e-5f);
  EXPECT_NEAR(w.s[11], 5.0f, 1e-5f);  // position kept
  // The rotation is stored; a target on the item itself leaves the identity.
  EXPECT_NEAR(item.RotationMatrix().s[2], 1.0f, 1e-5f);
  // A target at the item's own world position gives a zero direction, and the rotation stays the
  // identity (s[10] = 1).
  item.SetTarget(V(0, 0, 5));
  EXPECT_NEAR(item.WorldMatrix().s[10], 1.0f, 1e-5f);
  item.SetNoTarget();
  EXPECT_FALSE(item.HasTarget());
}

// Under kOrientationExternal the local matrix stays as SetMatrix stored it, even after
// SetRotation.
TEST(Item, ExternalAndFrozenKeepTheirMatrices) {
  zItem item;
  zMatrix4 m = zTxTranslation(V(4, 5, 6));
  item.SetMatrix(m, true);
  item.SetOrientationMethod(kOrientationExternal);
  item.SetRotation(V(1, 1, 1));
  ExpectNear4(item.LocalMatrix(), m, 0.0f, "external");
  item.SetOrientationMethod(kOrientationEuler);
  // The world matrix is computed before freezing; once frozen, it keeps translation x = 4 after
  // SetPosition.
  item.WorldMatrix();
  item.SetFrozen(true);
  item.SetPosition(V(0, 0, 0));
  EXPECT_EQ(item.WorldMatrix().s[3], 4.0f);
}
