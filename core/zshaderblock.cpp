/*
 * Implements the shader block catalogue and its type rules. A static table, indexed by kind, gives
 * each kind's input count, the type mask of each input and its output descriptor, and a name table
 * is expanded from the same kind list. SetInput checks a new connection against the input's mask
 * using the connected block's current OutputType, then refuses it if it would close a cycle, using
 * Reaches. OutputType computes the type recursively through the inputs and caches it per block
 * under a query number. Reaches marks visited blocks under its own query number. Both query
 * numbers are file-level counters shared by every block.
 */
#include "core/zshaderblock.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Slots past input_count are value-initialised and never read, because every lookup is bounded by
// input_count.
struct KindDescriptor {
  int32_t input_count;
  zShaderPortDescriptor inputs[kShaderBlockMaxInputs];
  zShaderPortDescriptor output;
};

// Outputs carry the invalid type as their mask, as the header specifies. A block's real output
// type comes only from ComputeType.
constexpr int32_t kOut = kShaderTypeInvalid;
constexpr zShaderPortDescriptor kNoPort = {"", "", 0};
// Mask 60 is 4|8|16|32, so these inputs accept float through vec4. Multiply (kind 17) widens to
// 252 so that matrices can be connected, and Cross (kind 21) narrows to vec3.
constexpr zShaderPortDescriptor kA = {"Input A", "Source input A.", kShaderMaskScalarVector};
constexpr zShaderPortDescriptor kB = {"Input B", "Source input B.", kShaderMaskScalarVector};

// Indexed by kind.
const KindDescriptor kKinds[kShaderBlockKindCount] = {
    /* 0 */ {0, {}, kNoPort},
    /* 1 */ {0, {}, {"Vertex", "Object space vertex position.", kOut}},
    /* 2 */ {0, {}, {"Normal", "Object space vertex normal.", kOut}},
    /* 3 */ {0, {}, {"UV", "Texture coordinates of a UV set.", kOut}},
    /* 4 */ {0, {}, {"Skinned", "Weighted skinning matrix.", kOut}},
    /* 5 */ {0, {}, {"Color", "Vertex colour.", kOut}},
    /* 6 */ {0, {}, {"Tangent", "Tangent frame (tangent, bitangent, normal).", kOut}},
    /* 7 */ {0, {}, {"Texture", "A texture to sample.", kOut}},
    /* 8 */
    {2,
     {{"Texture", "Texture to sample.", kShaderTypeTexture}, {"UV Stream", "Texture coordinates.", kShaderTypeVec2}},
     {"Texel", "Sampled colour.", kOut}},
    /* 9 */ {0, {}, {"Constant", "Constant value.", kOut}},
    /* 10 */ {0, {}, {"Color", "Constant colour.", kOut}},
    /* 11 */ {0, {}, {"Parameter", "A parameter of the material.", kOut}},
    /* 12 */ {0, {}, {"Screen UV", "Window position of the pixel.", kOut}},
    /* 13 */ {0, {}, {"World View", "View direction.", kOut}},
    /* 14 */ {0, {}, {"Normal Matrix", "Model-view rotation.", kOut}},
    /* 15 */
    {3, {kA, kB, {"Input K", "Blend factor, 1 gives A.", kShaderTypeFloat}}, {"A*K+B*(1-K)", "Blend.", kOut}},
    /* 16 */ {2, {kA, kB}, {"A+B", "Sum.", kOut}},
    /* 17 */
    {2,
     {{"Input A", "Source input A.", kShaderMaskAny}, {"Input B", "Source input B.", kShaderMaskAny}},
     {"A*B", "Product.", kOut}},
    /* 18 */ {2, {kA, kB}, {"A-B", "Difference.", kOut}},
    /* 19 */ {2, {kA, kB}, {"A/B", "Quotient.", kOut}},
    /* 20 */ {2, {kA, kB}, {"A.Dot(B)", "Dot product.", kOut}},
    /* 21 */
    {2,
     {{"Input A", "Source input A.", kShaderTypeVec3}, {"Input B", "Source input B.", kShaderTypeVec3}},
     {"A.Cross(B)", "Cross product.", kOut}},
    /* 22 */
    {3,
     {{"Input", "Value to clamp.", kShaderMaskScalarVector},
      {"Min", "Lower bound.", kShaderMaskScalarVector},
      {"Max", "Upper bound.", kShaderMaskScalarVector}},
     {"Clamped", "Clamped value.", kOut}},
    /* 23 */ {1, {{"Input", "Vector to normalize.", kShaderMaskVector}}, {"Normalized", "Unit vector.", kOut}},
    /* 24 */ {1, {{"Input", "Value to swizzle.", kShaderMaskScalarVector}}, {"Swizzled", "Selected components.", kOut}},
    /* 25 */
    {4,
     {{"Input X", "Source of x.", kShaderMaskScalarVector},
      {"Input Y", "Source of y.", kShaderMaskScalarVector},
      {"Input Z", "Source of z.", kShaderMaskScalarVector},
      {"Input W", "Source of w.", kShaderMaskScalarVector}},
     {"Built", "Assembled vector.", kOut}},
    /* 26 */ {1, {{"Input", "Input value in radian.", kShaderTypeFloat}}, {"Sinus", "Sine.", kOut}},
    /* 27 */ {1, {{"Input", "Input value in radian.", kShaderTypeFloat}}, {"Cosinus", "Cosine.", kOut}},
    /* 28 */
    {2,
     {{"Value", "Base.", kShaderTypeFloat}, {"Power", "Exponent.", kShaderTypeFloat}},
     {"Pow", "Value raised to the power.", kOut}},
    /* 29 */
    {1, {{"Input", "Colour vector in [0;1].", kShaderMaskColorVector}}, {"Unpacked [-1;1]", "Vector.", kOut}},
    /* 30 */
    {1, {{"Input", "Vector in [-1;1].", kShaderMaskColorVector}}, {"Packed [0;1]", "Colour vector.", kOut}},
    /* 31 */ {0, {}, {"Clock (s)", "System clock in second.", kOut}},
};

// Filled by expanding ZSHADER_BLOCK_KINDS, so row k holds the names of kind number k. Row 1's type
// name is "Invalid".
struct KindNames {
  const char* type_name;
  const char* display;
};
const KindNames kNames[kShaderBlockKindCount] = {
#define ZSHADER_KIND_NAMES(id, number, type_name, display) {type_name, display},
    ZSHADER_BLOCK_KINDS(ZSHADER_KIND_NAMES)
#undef ZSHADER_KIND_NAMES
};

// Kind 0 counts as valid here, so TypeName(0) gives "None" even though Create refuses kind 0.
bool ValidKind(int32_t kind) { return kind >= 0 && kind < kShaderBlockKindCount; }

// True only for a single bit inside mask 60. For example, 16 & 15 == 0 is true, 64 lies outside
// the mask, and 0 fails the mask test.
bool IsScalarVector(int32_t t) { return (t & kShaderMaskScalarVector) != 0 && (t & (t - 1)) == 0; }

// Components of a float .. vec4 type, else 0.
int32_t Components(int32_t t) {
  switch (t) {
    case kShaderTypeFloat: return 1;
    case kShaderTypeVec2: return 2;
    case kShaderTypeVec3: return 3;
    case kShaderTypeVec4: return 4;
    default: return 0;
  }
}

// Inverse of Components. A count of 0 maps to invalid, so a swizzle whose four codes are all none
// has no type.
int32_t TypeOfComponents(int32_t n) {
  static const int32_t kTypes[5] = {kShaderTypeInvalid, kShaderTypeFloat, kShaderTypeVec2, kShaderTypeVec3,
                                    kShaderTypeVec4};
  return n >= 0 && n <= 4 ? kTypes[n] : kShaderTypeInvalid;
}

// Blocks start at epoch 0 and the counters are incremented before each use, so the first query
// uses 1. A fresh block's marks therefore never match a running query.
uint32_t g_type_epoch = 0;
uint32_t g_mark_epoch = 0;

}  // namespace

// Colour defaults to opaque white. The swizzle mask starts as codes 1 2 3 4 (x y z w), and the
// build mask as 2 3 4 5 (x of input X, y of input Y, and so on).
zShaderBlock::zShaderBlock(int32_t kind) : kind_(kind) {
  if (kind == kShaderBlockColor) value[0] = value[1] = value[2] = value[3] = 1.0f;
  if (kind == kShaderBlockSwizzle)
    for (int i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(kSwizzleX + i);
  if (kind == kShaderBlockBuild)
    for (int i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(kBuildX + i);
}

// The constructor is private, so this is the only way to make a block. Every block made here
// therefore has a kind from 1 to 31, which the unchecked table lookups below depend on.
zShaderBlock* zShaderBlock::Create(int32_t kind) {
  if (kind <= kShaderBlockNone || kind >= kShaderBlockKindCount) return nullptr;
  return new (std::nothrow) zShaderBlock(kind);
}

// Searches type names only, not display names, and returns the first match. "None" finds kind 0,
// which Create then refuses.
int32_t zShaderBlock::KindByTypeName(const char* name) {
  if (!name) return -1;
  for (int32_t k = 0; k < kShaderBlockKindCount; ++k)
    if (std::strcmp(kNames[k].type_name, name) == 0) return k;
  return -1;
}

const char* zShaderBlock::TypeName(int32_t kind) { return ValidKind(kind) ? kNames[kind].type_name : ""; }
const char* zShaderBlock::DisplayName(int32_t kind) { return ValidKind(kind) ? kNames[kind].display : ""; }

const char* zShaderBlock::TypeNameOf(int32_t t) {
  switch (t) {
    case kShaderTypeFloat: return "float";
    case kShaderTypeVec2: return "vec2";
    case kShaderTypeVec3: return "vec3";
    case kShaderTypeVec4: return "vec4";
    case kShaderTypeMat3: return "mat3";
    case kShaderTypeMat4: return "mat4";
    case kShaderTypeTexture: return "sampler2D";
    default: return "invalid";
  }
}

// Indexes kKinds without a check; this relies on kind_ having been validated by Create.
int32_t zShaderBlock::InputCount() const { return kKinds[kind_].input_count; }

zShaderBlock* zShaderBlock::Input(int32_t index) const {
  return index >= 0 && index < InputCount() ? inputs_[index] : nullptr;
}

const zShaderPortDescriptor* zShaderBlock::InputDescriptor(int32_t index) const {
  return index >= 0 && index < InputCount() ? &kKinds[kind_].inputs[index] : nullptr;
}

const zShaderPortDescriptor* zShaderBlock::OutputDescriptor() const { return &kKinds[kind_].output; }

// Null clears the input with no checks. The type test uses the block's type now. The invalid type
// (bit 1) lies inside no input mask, so a block whose own inputs are still unset cannot be
// connected, and graphs have to be wired from the leaves upward.
bool zShaderBlock::SetInput(int32_t index, zShaderBlock* block) {
  if (index < 0 || index >= InputCount()) return false;
  if (block) {
    if ((block->OutputType() & kKinds[kind_].inputs[index].mask) == 0) return false;
    // Connecting block into this would put a path from block into this. If this is already
    // reachable from block, that path would close a cycle.
    if (block == this || block->Reaches(this)) return false;
  }
  inputs_[index] = block;
  return true;
}

// The walk is iterative with an explicit stack, so deep graphs do not use call depth. Blocks are
// marked as they are pushed, so each is pushed at most once. The start block is marked but never
// compared with other, so a.Reaches(a) is false in an acyclic graph.
bool zShaderBlock::Reaches(const zShaderBlock* other) const {
  if (!other) return false;
  const uint32_t epoch = ++g_mark_epoch;
  std::vector<const zShaderBlock*> stack;
  stack.push_back(this);
  mark_epoch_ = epoch;
  while (!stack.empty()) {
    const zShaderBlock* b = stack.back();
    stack.pop_back();
    for (int32_t i = 0; i < b->InputCount(); ++i) {
      const zShaderBlock* in = b->inputs_[i];
      if (!in || in->mark_epoch_ == epoch) continue;
      if (in == other) return true;
      in->mark_epoch_ = epoch;
      stack.push_back(in);
    }
  }
  return false;
}

// Each call opens a new epoch, so the result reflects the current parameters and connections
// rather than an earlier query's cache.
int32_t zShaderBlock::OutputType() const { return TypeAt(++g_type_epoch); }

// Within one epoch a shared block is typed once. In Add(S, S), S is computed for input 0 and the
// cached value is reused for input 1.
int32_t zShaderBlock::TypeAt(uint32_t epoch) const {
  if (type_epoch_ == epoch) return type_memo_;
  type_memo_ = ComputeType(epoch);
  type_epoch_ = epoch;
  return type_memo_;
}

// The mask is checked again here because SetInput checked it only at connection time. Later
// changes to parameters or upstream connections can move an input's type.
int32_t zShaderBlock::InputTypeAt(int32_t index, uint32_t epoch) const {
  const zShaderBlock* in = inputs_[index];
  if (!in) return kShaderTypeInvalid;
  const int32_t t = in->TypeAt(epoch);
  // An input whose type drifted out of its mask counts as invalid.
  return (t & kKinds[kind_].inputs[index].mask) ? t : kShaderTypeInvalid;
}

// Leaf kinds have no inputs and skip the loops. Build may leave inputs unset, so it does its own
// per-position checks instead of failing on the first invalid input.
int32_t zShaderBlock::ComputeType(uint32_t epoch) const {
  const int32_t n = InputCount();
  int32_t in[kShaderBlockMaxInputs] = {kShaderTypeInvalid, kShaderTypeInvalid, kShaderTypeInvalid,
                                       kShaderTypeInvalid};
  for (int32_t i = 0; i < n; ++i) in[i] = InputTypeAt(i, epoch);
  if (kind_ != kShaderBlockBuild)
    for (int32_t i = 0; i < n; ++i)
      if (in[i] == kShaderTypeInvalid) return kShaderTypeInvalid;
  switch (kind_) {
    case kShaderBlockVertexStream: return kShaderTypeVec4;
    case kShaderBlockGeometryNormal: return kShaderTypeVec3;
    case kShaderBlockGeometryUV: return kShaderTypeVec2;
    case kShaderBlockGeometrySkinning: return kShaderTypeMat4;
    case kShaderBlockGeometryRGB: return kShaderTypeVec3;
    case kShaderBlockGeometryTangentFrame: return kShaderTypeMat3;
    case kShaderBlockTexture: return kShaderTypeTexture;
    case kShaderBlockSampler2D: return kShaderTypeVec4;
    case kShaderBlockConstant: return Components(constant_type) ? constant_type : kShaderTypeInvalid;
    case kShaderBlockColor: return kShaderTypeVec4;
    case kShaderBlockMaterialParameter:
      if (param_index < 0 || param_index >= kShaderParamCount) return kShaderTypeInvalid;
      // Indices 0 to 3 (diffuse, specular, self-illumination, ambient) give vec4; glossiness and
      // opacity give float.
      return param_index >= kShaderParamGlossiness ? kShaderTypeFloat : kShaderTypeVec4;
    case kShaderBlockScreenUV: return kShaderTypeVec2;
    case kShaderBlockViewVector: return kShaderTypeVec3;
    case kShaderBlockNormalMatrix: return kShaderTypeMat3;
    // A and B must match and K must be float. For example, vec3, vec3 and float give vec3, while
    // vec3, vec4 and float give invalid.
    case kShaderBlockMix: return in[0] == in[1] && in[2] == kShaderTypeFloat ? in[0] : kShaderTypeInvalid;
    case kShaderBlockAdd:
    case kShaderBlockSubtract:
    case kShaderBlockDivide: return in[0] == in[1] ? in[0] : kShaderTypeInvalid;
    case kShaderBlockMultiply:
      // The same scalar or vector type multiplies componentwise. Matrix times vector in either
      // order gives the vector type. Mixed cases are invalid: float times vec3, and mat3 times
      // mat3 (which fails IsScalarVector).
      if (in[0] == in[1] && IsScalarVector(in[0])) return in[0];
      if ((in[0] == kShaderTypeMat3 && in[1] == kShaderTypeVec3) ||
          (in[0] == kShaderTypeVec3 && in[1] == kShaderTypeMat3))
        return kShaderTypeVec3;
      if ((in[0] == kShaderTypeMat4 && in[1] == kShaderTypeVec4) ||
          (in[0] == kShaderTypeVec4 && in[1] == kShaderTypeMat4))
        return kShaderTypeVec4;
      return kShaderTypeInvalid;
    // Any two equal input types give float, including float with float.
    case kShaderBlockDot: return in[0] == in[1] ? kShaderTypeFloat : kShaderTypeInvalid;
    // The mask already restricts both inputs to vec3, and invalid inputs returned earlier, so the
    // result is always vec3.
    case kShaderBlockCross: return kShaderTypeVec3;
    case kShaderBlockClamp: return in[0] == in[1] && in[1] == in[2] ? in[0] : kShaderTypeInvalid;
    case kShaderBlockNormalize: return in[0];
    case kShaderBlockSwizzle: {
      // A component the input lacks would not compile; a float input is
      // repeated, so any component of it is accepted.
      const int32_t have = Components(in[0]);
      int32_t count = 0;
      for (uint8_t code : mask) {
        if (code == kSwizzleNone) continue;
        // A vec2 input with mask 1 2 3 0 fails at code 3. A float input with mask 1 1 1 0 gives
        // three components, so vec3. The default mask 1 2 3 4 needs a vec4 input.
        if (code > 4 || (have > 1 && code > have)) return kShaderTypeInvalid;
        ++count;
      }
      return TypeOfComponents(count);
    }
    case kShaderBlockBuild: {
      // Positions are read in order. Constant codes count without an input; a component code at
      // position i reads input i, and the first unset input ends the count. With mask 2 2 2 2 and
      // only inputs X and Y set, the count stops at 2 and the result is vec2.
      int32_t count = 0;
      for (int32_t i = 0; i < 4; ++i) {
        const uint8_t code = mask[i];
        if (code == kBuildZero || code == kBuildOne) {
          ++count;
          continue;
        }
        // kBuildX + 3 is code 5 (w), the last valid component code.
        if (code > kBuildX + 3) return kShaderTypeInvalid;
        if (!inputs_[i]) break;
        const int32_t have = Components(in[i]);
        if (have == 0) return kShaderTypeInvalid;
        // code - kBuildX + 1 is the 1-based component. Code 4 (z) needs 3 components, so it fails
        // on a vec2 input but is accepted on a float input.
        if (have > 1 && code - kBuildX + 1 > have) return kShaderTypeInvalid;
        ++count;
      }
      return TypeOfComponents(count);
    }
    case kShaderBlockSinus:
    case kShaderBlockCosinus:
    // The masks restrict the inputs to float, and invalid inputs returned earlier.
    case kShaderBlockPow: return kShaderTypeFloat;
    case kShaderBlockUnpackColor:
    // The output keeps the input's vec3 or vec4 type.
    case kShaderBlockPackVector: return in[0];
    case kShaderBlockClock: return kShaderTypeFloat;
    default: return kShaderTypeInvalid;
  }
}

// Formatted prefixes embed the block's parameters, so blocks that differ in these parameters get
// different prefixes. The default swizzle gives "Swz1234_" and the default build gives "Bld2345_".
zString zShaderBlock::Prefix() const {
  char text[32];
  switch (kind_) {
    case kShaderBlockVertexStream: return "Vertex_";
    case kShaderBlockGeometryNormal: return smoothed ? "NrmSmt_" : "Nrm_";
    // For example, uv_set 1 gives "UV1_".
    case kShaderBlockGeometryUV: std::snprintf(text, sizeof text, "UV%d_", static_cast<int>(uv_set)); return text;
    case kShaderBlockGeometrySkinning: return "SkinMtx_";
    case kShaderBlockGeometryRGB: return "VtxClr_";
    case kShaderBlockGeometryTangentFrame: return "TngFrm_";
    case kShaderBlockTexture: return "Tex_";
    case kShaderBlockSampler2D:
      // For example, wrap_u true and wrap_v false give "Spl2dTF_".
      std::snprintf(text, sizeof text, "Spl2d%c%c_", wrap_u ? 'T' : 'F', wrap_v ? 'T' : 'F');
      return text;
    case kShaderBlockConstant:
      switch (constant_type) {
        case kShaderTypeFloat: return "ConstFloat_";
        case kShaderTypeVec2: return "ConstVec2_";
        case kShaderTypeVec3: return "ConstVec3_";
        case kShaderTypeVec4: return "ConstVec4_";
        case kShaderTypeInvalid: return "ConstNone_";
        default: return "ConstUnk_";
      }
    case kShaderBlockColor: return "Color_";
    case kShaderBlockMaterialParameter:
      // For example, param_index 4 (glossiness) gives "MatParm4_".
      std::snprintf(text, sizeof text, "MatParm%d_", static_cast<int>(param_index));
      return text;
    case kShaderBlockScreenUV: return "ScnUV_";
    case kShaderBlockViewVector: return "ViewV_";
    case kShaderBlockNormalMatrix: return "NormalMatrix_";
    case kShaderBlockMix: return "Mix_";
    case kShaderBlockAdd: return "Add_";
    case kShaderBlockMultiply: return "Mul_";
    case kShaderBlockSubtract: return "Sub_";
    case kShaderBlockDivide: return "Div_";
    case kShaderBlockDot: return "Dot_";
    case kShaderBlockCross: return "Crs_";
    case kShaderBlockClamp: return "Clmp_";
    case kShaderBlockNormalize: return "Nrmz_";
    case kShaderBlockSwizzle:
    case kShaderBlockBuild:
      std::snprintf(text, sizeof text, "%s%d%d%d%d_", kind_ == kShaderBlockSwizzle ? "Swz" : "Bld", mask[0], mask[1],
                    mask[2], mask[3]);
      return text;
    case kShaderBlockSinus: return "Sin_";
    case kShaderBlockCosinus: return "Cos_";
    case kShaderBlockPow: return "Pow_";
    case kShaderBlockUnpackColor: return "CToV_";
    case kShaderBlockPackVector: return "VToC_";
    case kShaderBlockClock: return "Clk_";
    default: return "";
  }
}
