/*
 * Builds a small physics scene for tests: a Tau dynamics world wired to a GCollide collision
 * system, plus a list of owned bodies. Each body pairs a collision part with a rigid body, and the
 * two point at each other. Add registers every part with the collision system, but only parts with
 * positive mass join the dynamics world. Step advances by fixed steps, and Hash folds every body's
 * motion state into one number so that runs can be compared for determinism. Bodies sit behind
 * unique_ptrs, so their addresses stay fixed when the vector grows.
 */
#pragma once
// A dynamics world over a collision system with bodies made in a line, for
// the dynamics tests and benchmarks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "physic/gcollide.h"
#include "physic/tau.h"

// The part and the body hold pointers to each other, so each instance has to stay at the address
// where it was built.
struct TauTestBody {
  GColItem part;
  // Starts with no world and a pointer to its own part; Add fills in the world only for bodies
  // with mass.
  TauItem body{nullptr, &part};
  TauTestBody() { part.body = &body; }
};

struct TauTestWorld {
  GCollide collide;
  Tau world;
  std::vector<std::unique_ptr<TauTestBody>> bodies;

  // Connects the world to the collision system at construction, before Add can register any body.
  TauTestWorld() { world.SetCollision(&collide); }
  // Empties the collision system first, then takes each body out of the world while the
  // unique_ptrs still keep them alive; the members are destroyed after this body runs.
  ~TauTestWorld() {
    collide.Clear();
    for (auto& b : bodies) world.Remove(&b->body);
  }

  // A part with one shape at position; mass 0 gives a static part without a body in the world.
  TauTestBody* Add(int32_t type, const zVector& size, float mass, const zVector& position,
                   const zMatrix3& rotation = zMatrix3()) {
    auto* b = new TauTestBody();
    bodies.emplace_back(b);
    GColShape* s = b->part.AddShape();
    s->type = type;
    // A sphere uses only size.x as its radius, spread over all three dimensions; other shapes keep
    // size as given.
    s->dimensions = type == kShapeSphere ? zVec(size.x, size.x, size.x) : size;
    s->mass = mass;
    b->part.ResetTransform(position, rotation, zVec(1, 1, 1));
    collide.Register(&b->part);
    // Only a positive mass makes a rigid body: it gets the world, rigid mode, inertia and centre
    // of mass from its shape, and its starting transform, and then joins the world.
    if (mass > 0.0f) {
      b->body.world = &world;
      b->body.mode = kTauModeRigid;
      b->body.ComputeInertiaTensorAndCoM();
      b->body.ResetTransformation(position, rotation);
      world.Add(&b->body);
    }
    return b;
  }
  TauTestBody* Sphere(float r, float mass, const zVector& p) { return Add(kShapeSphere, zVec(r, r, r), mass, p); }
  TauTestBody* Box(const zVector& size, float mass, const zVector& p, const zMatrix3& r = zMatrix3()) {
    return Add(kShapeCuboid, size, mass, p, r);
  }

  void Step(int32_t n) {
    // Each Advance covers one period of the world's frequency; at a frequency of 60, for example,
    // h is 1/60 s.
    const float h = 1.0f / world.frequency;
    for (int32_t i = 0; i < n; ++i) world.Advance(h);
  }

  // FNV-1a over the motion state of every body.
  uint64_t Hash() const {
    // Starts from the 64-bit FNV offset basis; mix xors in each byte, then multiplies by the
    // 64-bit FNV prime.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size) {
      const auto* p = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    };
    for (const auto& b : bodies) {
      const TauMotionState& s = b->body.state;
      // Thirteen floats per body, in body order: position, the four orientation components, linear
      // velocity and angular velocity. They are hashed as raw bytes, so any bit change alters the
      // result.
      const float v[] = {s.position.x,        s.position.y,        s.position.z,        s.orientation.x,
                         s.orientation.y,     s.orientation.z,     s.orientation.w,     s.linear_velocity.x,
                         s.linear_velocity.y, s.linear_velocity.z, s.angular_velocity.x, s.angular_velocity.y,
                         s.angular_velocity.z};
      mix(v, sizeof(v));
    }
    return hash;
  }
};
