#pragma once
// Contact data of a collision detection: what the scene's callbacks, the
// overlap solver and the dynamics world read after GCollide::Detect.
//
// Pairs come in a fixed order that depends only on the registration order of
// the collision parts (never on addresses or on how the pair search found
// them): by the first part's registration index, then the second's. The
// first part of a pair is always the one registered earlier. Normals point
// from the first part's shape towards the second's; depths are positive
// penetrations (world units); a cuboid face contact may hold corners a hair
// apart with a small negative depth (see kCuboidContactMargin).

#include <cstdint>

#include "framework/math/zmathtypes.h"

class GColItem;
class GColShape;

struct GColContact {
  zVector point;   // world space
  zVector normal;  // unit, from the pair's first part towards its second
  float depth = 0.0f;
  // The two shapes that touched (first part's, second part's): their
  // friction and restitution values serve the dynamics solver.
  const GColShape* shape_a = nullptr;
  const GColShape* shape_b = nullptr;
};

// At most this many contacts per pair; a contact within kContactMergeDistance2
// (squared) of a kept one with a normal dot above kContactMergeDot is dropped.
inline constexpr int32_t kMaxContactsPerPair = 4;
inline constexpr float kContactMergeDistance2 = 0.005f;
inline constexpr float kContactMergeDot = 0.996f;

struct GColPair {
  GColItem* a = nullptr;  // first part (earlier registration)
  GColItem* b = nullptr;  // second part
  int32_t count = 0;
  GColContact contacts[kMaxContactsPerPair];
};
