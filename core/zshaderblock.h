#pragma once
// zShaderBlock: one node of a material's shader map.
//
// A shader map (core/zshadermap.h) is a material's shading recipe as a
// directed acyclic graph of small typed blocks: geometry streams, textures and
// samplers, constants and material parameters, and arithmetic. Every block has
// a kind (the catalogue below), up to four inputs (other blocks, or none when
// unset) and the parameters of its kind. Its output has a value type that
// follows from the kind, the parameters and the types of its inputs
// (OutputType). The renderer compiles the graph into GLSL; other users (the
// ray tracer) may evaluate it directly from the same fields.
//
// Value types are bits, so that the set of types an input accepts is a mask.
// Blocks are plain objects: whoever creates one owns it (a shader map owns
// the blocks it made with NewBlock). An input only points at its block.
// SetInput keeps every graph acyclic: a connection that would close a cycle is
// refused.

#include <cstdint>

#include "framework/data_structure/zstring.h"

class zTexture;

// Value types of block outputs.
enum : int32_t {
  kShaderTypeInvalid = 1,
  kShaderTypeFloat = 4,
  kShaderTypeVec2 = 8,
  kShaderTypeVec3 = 16,
  kShaderTypeVec4 = 32,
  kShaderTypeMat3 = 64,
  kShaderTypeMat4 = 128,
  kShaderTypeTexture = 256,
};
// Masks of accepted input types.
enum : int32_t {
  kShaderMaskScalarVector = 60,  // float to vec4
  kShaderMaskAny = 252,          // float to mat4
  kShaderMaskVector = 56,        // vec2 to vec4
  kShaderMaskColorVector = 48,   // vec3, vec4
};

// Block kinds: X(id, number, type name, display name). The type name is the
// "Type" word of the ZML block list; kind 1 has none and is written "Invalid";
// kind 0 ("None") cannot be created.
#define ZSHADER_BLOCK_KINDS(X)                                                   \
  X(None, 0, "None", "None")                                                     \
  X(VertexStream, 1, "Invalid", "Vertex Stream")                                 \
  X(GeometryNormal, 2, "Geometry Normal", "Normal Stream")                       \
  X(GeometryUV, 3, "Geometry UV", "UV Stream")                                   \
  X(GeometrySkinning, 4, "Geometry Skinning", "Skinning Matrix")                 \
  X(GeometryRGB, 5, "Geometry RGB", "Vertex Color Stream")                       \
  X(GeometryTangentFrame, 6, "Geometry Tangent Frame", "Tangent Frame")          \
  X(Texture, 7, "Texture", "Texture")                                            \
  X(Sampler2D, 8, "Sampler 2D", "Sampler 2D")                                    \
  X(Constant, 9, "Constant", "Constant")                                         \
  X(Color, 10, "Color", "Color")                                                 \
  X(MaterialParameter, 11, "Material Parameter", "Material Parameter")           \
  X(ScreenUV, 12, "Screen UV", "Screen UV")                                      \
  X(ViewVector, 13, "View Vector", "View Vector")                                 \
  X(NormalMatrix, 14, "Normal Matrix", "Normal Matrix")                          \
  X(Mix, 15, "Mix", "Mix")                                                       \
  X(Add, 16, "Add", "Add")                                                       \
  X(Multiply, 17, "Multiply", "Mul")                                             \
  X(Subtract, 18, "Subtract", "Sub")                                             \
  X(Divide, 19, "Divide", "Div")                                                 \
  X(Dot, 20, "Dot", "Dot")                                                       \
  X(Cross, 21, "Cross", "Cross")                                                 \
  X(Clamp, 22, "Clamp", "Clamp")                                                 \
  X(Normalize, 23, "Normalize", "Normalize")                                     \
  X(Swizzle, 24, "Swizzle", "Swizzle")                                           \
  X(Build, 25, "Build", "Build")                                                 \
  X(Sinus, 26, "Sinus", "Sinus")                                                 \
  X(Cosinus, 27, "Cosinus", "Cosinus")                                           \
  X(Pow, 28, "Pow", "Pow")                                                       \
  X(UnpackColor, 29, "Unpack color to vector", "Unpack Color")                   \
  X(PackVector, 30, "Pack vector to color", "Pack Vector")                       \
  X(Clock, 31, "Clock", "Clock")

enum zShaderBlockKind : int32_t {
#define ZSHADER_KIND_ID(id, number, type_name, display) kShaderBlock##id = number,
  ZSHADER_BLOCK_KINDS(ZSHADER_KIND_ID)
#undef ZSHADER_KIND_ID
  kShaderBlockKindCount
};

// Material parameter indices (kind 11).
enum : int32_t {
  kShaderParamDiffuse = 0,
  kShaderParamSpecular = 1,
  kShaderParamSelfIllum = 2,
  kShaderParamAmbient = 3,
  kShaderParamGlossiness = 4,  // float
  kShaderParamOpacity = 5,     // float
  kShaderParamCount = 6,
};

// Swizzle mask codes (kind 24): 0 none, 1 x, 2 y, 3 z, 4 w.
// Build mask codes (kind 25): 0 constant 0, 1 constant 1, 2 x, 3 y, 4 z, 5 w.
enum : uint8_t {
  kSwizzleNone = 0,
  kSwizzleX = 1,
  kBuildZero = 0,
  kBuildOne = 1,
  kBuildX = 2,
};

// A static description of an input or output: name, editor text and, for
// inputs, the accepted type mask (outputs carry kShaderTypeInvalid).
struct zShaderPortDescriptor {
  const char* name;
  const char* description;
  int32_t mask;
};

constexpr int32_t kShaderBlockMaxInputs = 4;

class zShaderBlock {
 public:
  // A new block of a kind 1 .. 31 with the kind's default parameters; null for
  // kind 0, a kind outside the catalogue or when memory runs out.
  static zShaderBlock* Create(int32_t kind);
  // Kind by its type name (the first kind 0 .. 31 whose name equals), or -1.
  static int32_t KindByTypeName(const char* name);
  static const char* TypeName(int32_t kind);     // "" outside 0 .. 31
  static const char* DisplayName(int32_t kind);  // "" outside 0 .. 31
  // Textual name of a value type: "float", "vec2", "vec3", "vec4", "mat3",
  // "mat4", "sampler2D", else "invalid".
  static const char* TypeNameOf(int32_t value_type);

  zShaderBlock(const zShaderBlock&) = delete;
  zShaderBlock& operator=(const zShaderBlock&) = delete;

  int32_t Kind() const { return kind_; }
  int32_t InputCount() const;
  // The block on input index, or null (unset or index out of range).
  zShaderBlock* Input(int32_t index) const;
  // Connects (or, with null, unsets) an input. False for an index past the
  // count, a block whose output type is outside the input's mask, the block
  // itself, or a block from which this one can be reached (a cycle).
  bool SetInput(int32_t index, zShaderBlock* block);
  // Descriptor of an input (null past the count) and of the output.
  const zShaderPortDescriptor* InputDescriptor(int32_t index) const;
  const zShaderPortDescriptor* OutputDescriptor() const;
  // Value type of the output now (kShaderType*): the kind's rule over the
  // parameters and the inputs' types; invalid when a required input is unset.
  int32_t OutputType() const;
  const char* DisplayName() const { return DisplayName(kind_); }
  // Variable prefix used by editors and to name generated values, e.g.
  // "UV1_", "Spl2dTF_", "Swz1200_".
  zString Prefix() const;
  // True when other is reachable from this block through its inputs (a
  // marking walk over the graph; every block visited once).
  bool Reaches(const zShaderBlock* other) const;

  // --- parameters (each used by the kinds named) -------------------------------------
  float x = 0.0f, y = 0.0f;          // editor position
  bool smoothed = false;             // Geometry Normal
  int32_t uv_set = 0;                // Geometry UV: UV set ("Channel"), 0 .. 2 for drawing
  zTexture* texture = nullptr;       // Texture: owned by the engine's resource sets
  bool wrap_u = true, wrap_v = true; // Sampler 2D
  int32_t constant_type = kShaderTypeInvalid;  // Constant: float .. vec4 give a value
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // Constant: value; Color: colour (1, 1, 1, 1)
  int32_t param_index = 0;           // Material Parameter: kShaderParam*
  uint8_t mask[4] = {0, 0, 0, 0};    // Swizzle / Build mask codes (defaults x, y, z, w)

 private:
  explicit zShaderBlock(int32_t kind);
  int32_t TypeAt(uint32_t epoch) const;
  int32_t ComputeType(uint32_t epoch) const;
  int32_t InputTypeAt(int32_t index, uint32_t epoch) const;

  int32_t kind_;
  zShaderBlock* inputs_[kShaderBlockMaxInputs] = {};
  // Walk marks: a type query or a reachability walk visits each block once.
  mutable uint32_t type_epoch_ = 0;
  mutable int32_t type_memo_ = kShaderTypeInvalid;
  mutable uint32_t mark_epoch_ = 0;
};
