#include "physic/tauitem.h"

#include <cmath>
#include <new>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"
#include "physic/gcolitem.h"
#include "physic/tau.h"

namespace {

void Symmetrise(zMatrix3& m) {
  m.s[3] = m.s[1];
  m.s[6] = m.s[2];
  m.s[7] = m.s[5];
}

void Add(zMetaTag* parent, zMetaTag* child) {
  if (parent && child) parent->AddChild(child);
}

bool Finite(const zVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float ReadReal(const zMetaTag* tag, float fallback) {
  if (tag->Is(TagType_Real) || tag->Is(TagType_Integer)) {
    const float v = tag->AsReal();
    return std::isfinite(v) ? v : fallback;
  }
  return fallback;
}

// Eigen-decomposition of a symmetric 3x3 by Jacobi rotations: m = V diag(d) Vt.
void SymmetricEigen(const zMatrix3& in, float d[3], zMatrix3& vectors) {
  double a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = 0.5 * (double(in.s[i * 3 + j]) + double(in.s[j * 3 + i]));
  for (int sweep = 0; sweep < 32; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (off < 1e-30) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (std::fabs(a[p][q]) < 1e-300) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  for (int i = 0; i < 3; ++i) {
    d[i] = static_cast<float>(a[i][i]);
    for (int j = 0; j < 3; ++j) vectors.s[i * 3 + j] = static_cast<float>(v[i][j]);
  }
}

}  // namespace

zMatrix3 TauInvertInertia(const zMatrix3& tensor) {
  zMatrix3 zero{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (float f : tensor.s)
    if (!std::isfinite(f)) return zero;
  float d[3];
  zMatrix3 v;
  SymmetricEigen(tensor, d, v);
  const float largest = std::fmax(std::fabs(d[0]), std::fmax(std::fabs(d[1]), std::fabs(d[2])));
  if (!(largest > 0.0f)) return zero;
  // Axes with next to no inertia (a point or a rod along them) do not turn.
  float inverse[3];
  for (int i = 0; i < 3; ++i) inverse[i] = d[i] > largest * 1e-6f ? 1.0f / d[i] : 0.0f;
  zMatrix3 out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.s[i * 3 + j] = v.s[i * 3] * inverse[0] * v.s[j * 3] + v.s[i * 3 + 1] * inverse[1] * v.s[j * 3 + 1] +
                         v.s[i * 3 + 2] * inverse[2] * v.s[j * 3 + 2];
  Symmetrise(out);
  return out;
}

void TauItem::WakeFirst() {
  if (!awake && world) world->Wake(this);
}

void TauItem::ApplyLinearForce(const zVector& force) {
  if (!Finite(force)) return;
  WakeFirst();
  state.force = zVecAdd(state.force, force);
}

void TauItem::ApplyForce(const zVector& point, const zVector& force) {
  if (!Finite(point) || !Finite(force)) return;
  WakeFirst();
  state.force = zVecAdd(state.force, force);
  state.torque = zVecAdd(state.torque, zVecCross(zVecSub(point, state.center_of_mass), force));
}

void TauItem::ApplyTorque(const zVector& torque) {
  if (!Finite(torque)) return;
  WakeFirst();
  state.torque = zVecAdd(state.torque, zTxTransform(state.rotation, torque));
}

void TauItem::ApplyLinearImpulse(const zVector& impulse) {
  if (!HasFiniteMass() || !Finite(impulse)) return;
  WakeFirst();
  state.linear_velocity = zVecAdd(state.linear_velocity, impulse);
}

void TauItem::ApplyImpulse(const zVector& point, const zVector& impulse) {
  if (!Finite(point) || !Finite(impulse)) return;
  const float length2 = zVecLengthSquared(impulse);
  if (!(length2 >= 1e-7f)) return;
  WakeFirst();
  const zVector r = zVecSub(point, state.center_of_mass);
  const zVector n = zVecScale(impulse, 1.0f / std::sqrt(length2));
  const zVector& ii = zTxTransform(state.world_inverse_inertia, zVecCross(r, n));
  const float k = inverse_mass + zVecDot(n, zVecCross(ii, r));
  if (!(k > 0.0f) || !std::isfinite(k)) return;
  const zVector j = zVecScale(impulse, 1.0f / k);
  state.linear_velocity = zVecAdd(state.linear_velocity, zVecScale(j, inverse_mass));
  state.angular_velocity =
      zVecAdd(state.angular_velocity, zTxTransform(state.world_inverse_inertia, zVecCross(r, j)));
}

zVector TauItem::PointVelocity(const zVector& r) const {
  if (IsMobile()) return state.linear_velocity;
  return zVecAdd(state.linear_velocity, zVecCross(state.angular_velocity, r));
}

void TauItem::UpdateDerived() {
  if (!IsMobile()) state.rotation = zTxRotationFromQuaternion(state.orientation);
  state.world_inverse_inertia =
      zTxMultiply(zTxMultiply(state.rotation, inverse_tensor), zTxTranspose(state.rotation));
  Symmetrise(state.world_inverse_inertia);
  state.position = zVecSub(state.center_of_mass, zTxTransform(state.rotation, pivot));
  state.position.w = 0.0f;
}

void TauItem::SyncCollision(bool mark_active) const {
  if (!collision_) return;
  collision_->SetTransform(state.position, state.rotation, collision_->Scale());
  if (mark_active) collision_->SetActive(true);
}

void TauItem::ResetTransformation(const zVector& position, const zMatrix3& rotation) {
  if (mode == kTauModeNone) return;
  if (world) world->Wake(this);
  state.force = state.torque = state.linear_velocity = state.angular_velocity = zVector();
  state.world_inverse_inertia = inverse_tensor;
  state.position = zVec(position.x, position.y, position.z);
  state.orientation = zTxQuaternionFromRotation(rotation);
  state.rotation = zTxRotationFromQuaternion(state.orientation);
  state.center_of_mass = zVecAdd(state.position, zTxTransform(state.rotation, pivot));
  state.center_of_mass.w = 0.0f;
  state.world_inverse_inertia =
      zTxMultiply(zTxMultiply(state.rotation, inverse_tensor), zTxTranspose(state.rotation));
  Symmetrise(state.world_inverse_inertia);
  if (collision_) collision_->ResetTransform(state.position, state.rotation, collision_->Scale());
  previous = state;
  still_steps = 0;
  if (HasFiniteMass()) awake = true;
}

void TauItem::UpdateInverseMass() { inverse_mass = mass > 0.0f && std::isfinite(mass) ? 1.0f / mass : 0.0f; }

void TauItem::SetInertiaTensorAndCoM(const zMatrix3& tensor, const zVector& center) {
  if (Finite(center)) pivot = zVec(center.x, center.y, center.z);
  inverse_tensor = TauInvertInertia(tensor);
}

namespace {

// A solid box's tensor of mass m and full extents e, about its centre.
zMatrix3 BoxTensor(float m, const zVector& e) {
  zMatrix3 t{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  t.s[0] = m / 12.0f * (e.y * e.y + e.z * e.z);
  t.s[4] = m / 12.0f * (e.x * e.x + e.z * e.z);
  t.s[8] = m / 12.0f * (e.x * e.x + e.y * e.y);
  return t;
}

// A shape's mass centre in shape axes and its tensor about that centre. A
// mesh that is a solid gives its own; any other mesh its bounding box's
// (the box of its dimensions without a mesh).
bool ShapeMass(const GColShape& s, zVector& centre, zMatrix3& local) {
  const float m = s.mass;
  centre = zVector();
  local = zMatrix3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  if (s.type == kShapeSphere) {
    const float r = s.dimensions.x;
    local.s[0] = local.s[4] = local.s[8] = 0.4f * m * r * r;
  } else if (s.type == kShapeCuboid) {
    local = BoxTensor(m, s.dimensions);
  } else if (s.type == kShapeMesh) {
    const GColMeshTree* tree = s.Mesh();
    if (tree && tree->Solid()) {
      centre = tree->Centroid();
      for (int k = 0; k < 9; ++k) local.s[k] = m * tree->UnitInertia().s[k];
    } else if (tree) {
      const zMinMax& b = tree->Bounds();
      centre = zVecScale(zVecAdd(b.min, b.max), 0.5f);
      local = BoxTensor(m, zVecSub(b.max, b.min));
    } else {
      local = BoxTensor(m, s.dimensions);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

void TauItem::ComputeInertiaTensorAndCoM() {
  if (!collision_) return;
  struct Part {
    float m;
    zVector centre;   // item space
    zMatrix3 tensor;  // item axes, about centre
    bool typed;       // shapes without a type add mass only
  };
  std::vector<Part> parts;
  float total = 0.0f;
  zVector weighted, sum;
  for (int32_t i = 0; i < collision_->ShapeCount(); ++i) {
    const GColShape* s = collision_->Shape(i);
    Part part{s->mass, s->position, zMatrix3{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, false};
    zVector centre;
    zMatrix3 local;
    if (ShapeMass(*s, centre, local)) {
      part.typed = true;
      part.centre = zVecAdd(s->position, zTxTransform(s->orientation, centre));
      part.tensor = zTxMultiply(zTxMultiply(s->orientation, local), zTxTranspose(s->orientation));
    }
    part.centre.w = 0.0f;
    total += s->mass;
    weighted = zVecAdd(weighted, zVecScale(part.centre, s->mass));
    sum = zVecAdd(sum, part.centre);
    parts.push_back(part);
  }
  mass = total;
  pivot = total != 0.0f && std::isfinite(total) ? zVecScale(weighted, 1.0f / total) : sum;
  UpdateInverseMass();
  // Each shape's tensor moved to the centre of mass (parallel axes), summed.
  zMatrix3 tensor{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const Part& part : parts) {
    if (!part.typed) continue;
    zMatrix3 t = part.tensor;
    const zVector p = zVecSub(part.centre, pivot);
    const float p2 = zVecLengthSquared(p);
    const float c[3] = {p.x, p.y, p.z};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) t.s[r * 3 + k] += part.m * ((r == k ? p2 : 0.0f) - c[r] * c[k]);
    for (int k = 0; k < 9; ++k) tensor.s[k] += t.s[k];
  }
  inverse_tensor = TauInvertInertia(tensor);
}

bool TauItem::FromMetaTag(const zMetaTag* tag) {
  if (!tag) return false;
  mode = kTauModeNone;
  flags = 0;
  mass = 1.0f;
  gravity_scale = 1.0f;
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals("Mode")) {
      for (const zMetaTag* m : child->Children()) {
        if (m->NameEquals("Rigid")) mode |= kTauModeRigid;
        else if (m->NameEquals("Soft")) mode |= kTauModeSoft;
      }
    } else if (child->NameEquals("Flag")) {
      for (const zMetaTag* f : child->Children()) {
        if (f->NameEquals("NoGravity")) flags |= kTauFlagNoGravity;
        else if (f->NameEquals("NoForceField")) flags |= kTauFlagNoForceField;
        else if (f->NameEquals("Mobile")) flags |= kTauFlagMobile;
        else if (f->NameEquals("Ghost")) flags |= kTauFlagGhost;
      }
    } else if (child->NameEquals("Mass")) {
      mass = ReadReal(child, mass);
    } else if (child->NameEquals("ITensor")) {
      zMatrix3 m;
      if (zMetaReadMatrix3(child, m)) {
        bool finite = true;
        for (float f : m.s) finite = finite && std::isfinite(f);
        if (finite) inverse_tensor = m;
      }
    } else if (child->NameEquals("Pivot")) {
      zVector p;
      if (zMetaReadVector(child, p) && Finite(p)) pivot = zVec(p.x, p.y, p.z);
    } else if (child->NameEquals("LinearThreshold")) {
      linear_threshold = ReadReal(child, linear_threshold);
    } else if (child->NameEquals("AngularThreshold")) {
      angular_threshold = ReadReal(child, angular_threshold);
    } else if (child->NameEquals("LinearDamping")) {
      linear_damping = ReadReal(child, linear_damping);
    } else if (child->NameEquals("AngularDamping")) {
      angular_damping = ReadReal(child, angular_damping);
    } else if (child->NameEquals("GravityScale")) {
      gravity_scale = ReadReal(child, gravity_scale);
    } else {
      ZLOG_WARNING("TauItem::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <TauItem>.\n";
    }
  }
  return true;
}

zMetaTag* TauItem::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("TauItem");
  if (!tag) return nullptr;
  zMetaTag* m = new (std::nothrow) zMetaTag("Mode");
  if (m) {
    if (mode & kTauModeRigid) Add(m, new (std::nothrow) zMetaTag("Rigid"));
    if (mode & kTauModeSoft) Add(m, new (std::nothrow) zMetaTag("Soft"));
    tag->AddChild(m);
  }
  zMetaTag* f = new (std::nothrow) zMetaTag("Flag");
  if (f) {
    static const char* const kNames[4] = {"NoGravity", "NoForceField", "Mobile", "Ghost"};
    for (int i = 0; i < 4; ++i)
      if (flags & (1 << i)) Add(f, new (std::nothrow) zMetaTag(kNames[i]));
    tag->AddChild(f);
  }
  Add(tag, new (std::nothrow) zMetaTag("Mass", mass));
  Add(tag, zMetaMatrix3Tag(inverse_tensor, "ITensor"));
  Add(tag, zMetaVectorTag(pivot, "Pivot"));
  Add(tag, new (std::nothrow) zMetaTag("LinearThreshold", linear_threshold));
  Add(tag, new (std::nothrow) zMetaTag("AngularThreshold", angular_threshold));
  Add(tag, new (std::nothrow) zMetaTag("LinearDamping", linear_damping));
  Add(tag, new (std::nothrow) zMetaTag("AngularDamping", angular_damping));
  Add(tag, new (std::nothrow) zMetaTag("GravityScale", gravity_scale));
  return tag;
}
