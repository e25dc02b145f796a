/*
 * Generates GLSL 1.10 vertex and fragment source text from a shader-block graph by memoised
 * recursion. CompilePass resets all state, then emits the opacity test, the slot values and the
 * vertex position. Each CompileShaderBlock call appends the block's prefix to the signature, then
 * either reuses an equal value found by ValueOf or reserves a Value and lets EmitBlock compile the
 * inputs and append statements to one of four section strings. Names come from a counter that
 * restarts each pass, so the order of compile calls fixes the text. Blocks the compiler adds
 * itself stay alive in temporaries_ until Reset, because Values point at them.
 */
#include "gl3/common/zgl3mapcompiler.h"

#include <cstdarg>
#include <cstdio>

#include "framework/data_structure/zlog.h"

namespace {

// Length of the skin_mtx uniform array; DrawProgramList caps its palette upload at the same 32
// matrices.
constexpr int32_t kSkinPaletteSize = 32;

// Only vec3 and vec4 values can supply the ".xyz" written by the attributes pass; any other type
// makes that output fall back to a literal.
bool IsColorVector(int32_t t) { return t == kShaderTypeVec3 || t == kShaderTypeVec4; }

// Kinds of which any two blocks give the same value.
bool AlwaysEqual(int32_t kind) {
  // These kinds carry no per-block field, so ValueOf folds every later block of the kind into the
  // first one compiled. For example, two ViewVector blocks share one uniform, and the fixed names
  // and declarations of skinning and tangent frames appear at most once per pass.
  switch (kind) {
    case kShaderBlockVertexStream:
    case kShaderBlockGeometryNormal:
    case kShaderBlockGeometrySkinning:
    case kShaderBlockGeometryRGB:
    case kShaderBlockGeometryTangentFrame:
    case kShaderBlockScreenUV:
    case kShaderBlockViewVector:
    case kShaderBlockNormalMatrix:
    case kShaderBlockClock:
      return true;
    default:
      return false;
  }
}

// Equality used for de-duplication: the same pointer, or the same kind plus a kind-specific field.
// Kinds not listed here, such as arithmetic, Constant and Color, match only by identity, so two
// Constant blocks holding equal numbers still get separate uniforms.
bool SameValue(const zShaderBlock* a, const zShaderBlock* b) {
  if (a == b) return true;
  if (a->Kind() != b->Kind()) return false;
  if (AlwaysEqual(a->Kind())) return true;
  switch (a->Kind()) {
    case kShaderBlockGeometryUV: return a->uv_set == b->uv_set;
    case kShaderBlockTexture: return a->texture == b->texture;
    case kShaderBlockMaterialParameter: return a->param_index == b->param_index;
    default: return false;
  }
}

}  // namespace

// Values hold raw pointers into temporaries_, so both are cleared together here. Restarting
// counter_ makes the next pass name its values from 0000 again.
void GL3_RenderMapCompiler::Reset() {
  signature_.clear();
  values_.clear();
  counter_ = 0;
  for (std::string& s : sections_) s.clear();
  temporaries_.clear();
  dither_ = false;
}

// The counter is zero-padded to at least four digits, and a null or empty base becomes "var". For
// example, base "uv" with counter 7 gives "_n_uv0007", and counter 12345 gives "_n_uv12345". Text
// beyond the 64-byte buffer is cut off.
std::string GL3_RenderMapCompiler::NewName(const char* base) {
  char name[64];
  std::snprintf(name, sizeof name, "_n_%s%04d", base && *base ? base : "var", static_cast<int>(counter_++));
  return name;
}

// vsnprintf returns the full length it needed, so a line of 512 characters or more is formatted a
// second time into a string of n + 1 bytes, the extra byte holding the terminator, and is then
// trimmed to n. A negative n means a formatting error, and the text is dropped.
void GL3_RenderMapCompiler::Emit(int32_t section, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof line) {
    sections_[section] += line;
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf consumed args, so the list is started again before the second pass.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  sections_[section] += big;
}

// Creates a block that no map owns, used for inputs the compiler adds itself. Keeping it in
// temporaries_ keeps the pointer in values_ valid until Reset. If Create fails, this returns null
// and CompileShaderBlock turns that into -1.
const zShaderBlock* GL3_RenderMapCompiler::Temporary(int32_t kind) {
  zShaderBlock* b = zShaderBlock::Create(kind);
  if (!b) return nullptr;
  temporaries_.emplace_back(b);
  return b;
}

// Linear scan in compile order that returns the first equal value. The match may be a reserved
// value whose type is still invalid; callers must check the type.
int32_t GL3_RenderMapCompiler::ValueOf(const zShaderBlock* block) const {
  if (!block) return -1;
  for (size_t i = 0; i < values_.size(); ++i)
    if (SameValue(values_[i].block, block)) return static_cast<int32_t>(i);
  return -1;
}

int32_t GL3_RenderMapCompiler::CompileShaderBlock(const zShaderBlock* block) {
  if (!block) return -1;
  // The prefix is appended before the lookup, so reused blocks also appear in the signature.
  signature_ += block->Prefix().CStr();
  const int32_t hit = ValueOf(block);
  // A hit whose type is still invalid is either a block that failed or an ancestor that is still
  // being compiled, because its slot is reserved before its inputs. Both cases yield -1, which
  // also ends a cycle in the graph instead of recursing forever.
  if (hit >= 0) return values_[hit].type == kShaderTypeInvalid ? -1 : hit;
  if (block->Kind() <= kShaderBlockNone || block->Kind() >= kShaderBlockKindCount) {
    ZLOG_ERROR("GL3_RenderMapCompiler::CompileShaderBlock")
        << "Unsupported render block type (" << block->Kind() << "), don't how to compile.\n";
    return -1;
  }
  // push_back can reallocate values_, so EmitBlock is given the index, not a reference. If
  // EmitBlock fails, the slot stays invalid, and later equal blocks fail at once.
  values_.push_back(Value{std::string(), block, kShaderTypeInvalid});
  const int32_t index = static_cast<int32_t>(values_.size()) - 1;
  if (!EmitBlock(index, block)) return -1;
  return index;
}

bool GL3_RenderMapCompiler::EmitBlock(int32_t index, const zShaderBlock* b) {
  const int32_t type = b->OutputType();
  if (type == kShaderTypeInvalid) return false;
  // Inputs left unset keep -1, and NameOf turns -1 into an empty name.
  int32_t in[kShaderBlockMaxInputs] = {-1, -1, -1, -1};
  for (int32_t i = 0; i < b->InputCount(); ++i) {
    if (!b->Input(i)) continue;
    in[i] = CompileShaderBlock(b->Input(i));
    // An input with no value gives this block no value either, so a failure travels up to the
    // slot, and the slot then takes its default.
    if (in[i] < 0) return false;
  }
  const char* type_name = zShaderBlock::TypeNameOf(type);
  const char* a = NameOf(in[0]);
  const char* c = NameOf(in[1]);
  std::string name;
  switch (b->Kind()) {
    case kShaderBlockVertexStream:
      // Passed on as a varying, so that fragment statements can read it too.
      name = NewName("vertex");
      Emit(kVertexDeclarations, "varying vec4 %s;\n", name.c_str());
      Emit(kVertexBody, "%s = gl_Vertex;\n", name.c_str());
      Emit(kFragmentDeclarations, "varying vec4 %s;\n", name.c_str());
      break;
    // The varying carries the raw normal, and it is renormalised after interpolation in the
    // fragment stage. The normal matrix is commented out in the emitted text, so the normal-depth
    // pass applies gl_NormalMatrix when it writes the normal.
    case kShaderBlockGeometryNormal: {
      const std::string t = NewName("tmp_normal");
      name = NewName("normal");
      Emit(kVertexDeclarations, "varying vec3 %s;\n", t.c_str());
      Emit(kVertexBody, "%s = /*gl_NormalMatrix **/ gl_Normal;\n", t.c_str());
      Emit(kFragmentDeclarations, "varying vec3 %s;\n", t.c_str());
      Emit(kFragmentBody, "vec3 %s = normalize(%s);\n", name.c_str(), t.c_str());
      break;
    }
    case kShaderBlockGeometryUV:
      // Lists carry UV sets 0 .. 2 only.
      if (b->uv_set < 0 || b->uv_set > 2) return false;
      name = NewName("uv");
      Emit(kVertexDeclarations, "varying vec2 %s;\n", name.c_str());
      // uv_set has already been checked to be 0..2, so this reads gl_MultiTexCoord0, 1 or 2.
      Emit(kVertexBody, "%s = vec2(gl_MultiTexCoord%d);\n", name.c_str(), static_cast<int>(b->uv_set));
      Emit(kFragmentDeclarations, "varying vec2 %s;\n", name.c_str());
      break;
    // The blended matrix is the weight-normalised sum of four palette entries. For example,
    // weights (0.5, 0.5, 0, 0) give the average of the first two palette matrices.
    case kShaderBlockGeometrySkinning:
      name = NewName("skin_mtx");
      Emit(kVertexDeclarations, "uniform mat4 skin_mtx[%d];\nattribute vec4 skin_id, skin_w;\nvarying mat4 %s;\n",
           kSkinPaletteSize, name.c_str());
      Emit(kVertexBody,
           "%s = (skin_mtx[int(skin_id.x)] * skin_w.x + skin_mtx[int(skin_id.y)] * skin_w.y + "
           "skin_mtx[int(skin_id.z)] * skin_w.z + skin_mtx[int(skin_id.w)] * skin_w.w) / "
           "(skin_w.x + skin_w.y + skin_w.z + skin_w.w);\n",
           name.c_str());
      Emit(kFragmentDeclarations, "varying mat4 %s;\n", name.c_str());
      break;
    case kShaderBlockGeometryRGB:
      name = NewName("vertex_color");
      Emit(kVertexDeclarations, "varying vec3 %s;\n", name.c_str());
      Emit(kVertexBody, "%s = gl_Color.rgb;\n", name.c_str());
      Emit(kFragmentDeclarations, "varying vec3 %s;\n", name.c_str());
      break;
    case kShaderBlockGeometryTangentFrame: {
      // The normal is requested through a temporary block, so it matches any normal already
      // compiled, and the frame's third column reuses that value.
      const int32_t n = CompileShaderBlock(Temporary(kShaderBlockGeometryNormal));
      if (n < 0) return false;
      name = NewName("tangent_frame");
      Emit(kVertexDeclarations, "attribute vec3 attribute_tangent, attribute_bitangent;\nvarying vec3 _T, _B;\n");
      Emit(kVertexBody,
           "_T = /*gl_NormalMatrix **/ attribute_tangent;\n_B = /*gl_NormalMatrix **/ attribute_bitangent;\n");
      Emit(kFragmentDeclarations, "varying vec3 _T, _B;\n");
      Emit(kFragmentBody, "mat3 %s = mat3(normalize(_T), normalize(_B), %s);\n", name.c_str(), NameOf(n));
      break;
    }
    // Only a sampler uniform is declared here. BuildMapProgram later finds it by this name and
    // binds it to a texture unit.
    case kShaderBlockTexture:
      name = NewName("sampler2D");
      Emit(kFragmentDeclarations, "uniform sampler2D %s;\n", name.c_str());
      break;
    case kShaderBlockSampler2D:
      name = NewName("color");
      // Input 0 names the texture's sampler and input 1 the coordinates.
      Emit(kFragmentBody, "vec4 %s = texture2D(%s, %s);\n", name.c_str(), a, c);
      break;
    case kShaderBlockConstant:
      // Constants are uniforms, not literals, so no real number is printed into the source.
      // BuildMapProgram copies the value and UseShaderMap sets it.
      name = NewName("const");
      Emit(kFragmentDeclarations, "uniform %s %s;\n", type_name, name.c_str());
      break;
    case kShaderBlockColor:
      name = NewName("color");
      Emit(kFragmentDeclarations, "uniform vec4 %s;\n", name.c_str());
      break;
    case kShaderBlockMaterialParameter: {
      static const char* const kLines[kShaderParamCount - 1] = {
          "vec4 %s = gl_FrontMaterial.diffuse;\n", "vec4 %s = gl_FrontMaterial.specular;\n",
          "vec4 %s = gl_FrontMaterial.emission;\n", "vec4 %s = gl_FrontMaterial.ambient;\n",
          "float %s = gl_FrontMaterial.shininess / 256.0;\n"};
      name = NewName("mat_param");
      // Opacity is a uniform set at draw time from material opacity times object alpha; every
      // other parameter reads gl_FrontMaterial through kLines[param_index]. The division by 256
      // undoes the scaling in DrawProgramList. For example, glossiness 0.25 is stored as 64 and
      // read back as 0.25, while glossiness 0.75 is capped at 128 and read back as 0.5.
      if (b->param_index == kShaderParamOpacity)
        Emit(kFragmentDeclarations, "uniform float %s;\n", name.c_str());
      else
        Emit(kFragmentBody, kLines[b->param_index], name.c_str());
      break;
    }
    case kShaderBlockScreenUV:
      name = NewName("screen_uv");
      Emit(kFragmentBody, "vec2 %s = vec2(gl_FragCoord.x, gl_FragCoord.y);\n", name.c_str());
      break;
    case kShaderBlockViewVector:
      name = NewName("view_vector");
      Emit(kFragmentDeclarations, "uniform vec3 %s;\n", name.c_str());
      break;
    case kShaderBlockNormalMatrix:
      name = NewName("normal_matrix");
      Emit(kFragmentDeclarations, "uniform mat3 %s;\n", name.c_str());
      break;
    case kShaderBlockMix:
      name = NewName("mix");
      // GLSL mix(x, y, t) is x·(1−t) + y·t, and here x is input 1 and y is input 0, so a factor of
      // 1 yields input 0.
      Emit(kFragmentBody, "%s %s = mix(%s, %s, %s);\n", type_name, name.c_str(), c, a, NameOf(in[2]));
      break;
    case kShaderBlockAdd:
    case kShaderBlockMultiply:
    case kShaderBlockSubtract:
    case kShaderBlockDivide: {
      static const char kOps[] = {'+', '*', '-', '/'};
      static const char* const kBases[] = {"add", "mul", "sub", "div"};
      // The same offset indexes both tables, which requires Add, Multiply, Subtract and Divide to
      // be consecutive kinds in that order. For example, Subtract picks '-' and "sub".
      const int op = b->Kind() - kShaderBlockAdd;
      name = NewName(kBases[op]);
      Emit(kFragmentBody, "%s %s = %s %c %s;\n", type_name, name.c_str(), a, kOps[op], c);
      break;
    }
    case kShaderBlockDot:
      name = NewName("dot");
      Emit(kFragmentBody, "float %s = dot(%s, %s);\n", name.c_str(), a, c);
      break;
    case kShaderBlockCross:
      name = NewName("cross");
      Emit(kFragmentBody, "vec3 %s = cross(%s, %s);\n", name.c_str(), a, c);
      break;
    case kShaderBlockClamp:
      name = NewName("clamp");
      Emit(kFragmentBody, "%s %s = clamp(%s, %s, %s);\n", type_name, name.c_str(), a, c, NameOf(in[2]));
      break;
    case kShaderBlockNormalize:
      name = NewName("normalized");
      Emit(kFragmentBody, "%s %s = normalize(%s);\n", type_name, name.c_str(), a);
      break;
    case kShaderBlockSwizzle: {
      name = NewName("swizzle");
      std::string line;
      // A float input is repeated once per used mask entry. For example, mask x, y, none, none on
      // float f gives a vec2 built from (f, f). Other inputs get a suffix, with codes 1..4
      // selecting x..w.
      if (values_[in[0]].type == kShaderTypeFloat) {
        line = std::string(type_name) + " " + name + " = " + type_name + "(";
        bool first = true;
        for (uint8_t code : b->mask) {
          if (code == kSwizzleNone) continue;
          line += (first ? "" : ", ") + std::string(a);
          first = false;
        }
        line += ")";
      } else {
        line = std::string(type_name) + " " + name + " = " + a + ".";
        for (uint8_t code : b->mask)
          if (code != kSwizzleNone) line += "xyzw"[code - 1];
      }
      Emit(kFragmentBody, "%s;\n", line.c_str());
      break;
    }
    // Each of up to four parts is either a 0.0 or 1.0 literal or one component of an input; a
    // float input is used whole. The loop stops at the first missing input, dropping any later
    // parts. A single part is emitted as a float; more parts use the block's type constructor.
    case kShaderBlockBuild: {
      std::string parts[4];
      int32_t count = 0;
      for (int32_t i = 0; i < 4; ++i) {
        const uint8_t code = b->mask[i];
        if (code == kBuildZero || code == kBuildOne) {
          parts[count++] = code == kBuildZero ? "0.0" : "1.0";
          continue;
        }
        if (in[i] < 0) break;
        parts[count] = values_[in[i]].name;
        if (values_[in[i]].type != kShaderTypeFloat) (parts[count] += ".") += "xyzw"[code - kBuildX];
        ++count;
      }
      name = NewName("built");
      if (count == 1) {
        Emit(kFragmentBody, "float %s = %s;\n", name.c_str(), parts[0].c_str());
      } else {
        std::string list = parts[0];
        for (int32_t i = 1; i < count; ++i) list += ", " + parts[i];
        Emit(kFragmentBody, "%s %s = %s(%s);\n", type_name, name.c_str(), type_name, list.c_str());
      }
      break;
    }
    case kShaderBlockSinus:
      name = NewName("sin");
      Emit(kFragmentBody, "float %s = sin(%s);\n", name.c_str(), a);
      break;
    case kShaderBlockCosinus:
      name = NewName("cos");
      Emit(kFragmentBody, "float %s = cos(%s);\n", name.c_str(), a);
      break;
    case kShaderBlockPow:
      name = NewName("pow");
      Emit(kFragmentBody, "float %s = pow(%s, %s);\n", name.c_str(), a, c);
      break;
    case kShaderBlockUnpackColor:
      name = NewName("unpacked_vector");
      // Maps a colour in 0..1 to -1..1 as (c − 0.5) × 2, so 0.75 becomes 0.5. The vec4 form leaves
      // w unchanged, and PackVector below is the inverse, (v + 1) × 0.5.
      if (type == kShaderTypeVec3)
        Emit(kFragmentBody, "vec3 %s = (%s - vec3(0.5, 0.5, 0.5)) * vec3(2.0, 2.0, 2.0);\n", name.c_str(), a);
      else
        Emit(kFragmentBody, "vec4 %s = (%s - vec4(0.5, 0.5, 0.5, 0.0)) * vec4(2.0, 2.0, 2.0, 1.0);\n", name.c_str(),
             a);
      break;
    case kShaderBlockPackVector:
      name = NewName("packed_vector");
      if (type == kShaderTypeVec3)
        Emit(kFragmentBody, "vec3 %s = (%s + vec3(1.0, 1.0, 1.0)) * vec3(0.5, 0.5, 0.5);\n", name.c_str(), a);
      else
        Emit(kFragmentBody, "vec4 %s = (%s + vec4(1.0, 1.0, 1.0, 0.0)) * vec4(0.5, 0.5, 0.5, 1.0);\n", name.c_str(),
             a);
      break;
    case kShaderBlockClock:
      name = NewName("clock");
      // Set at draw time from the engine clock scaled by 0.0001.
      Emit(kFragmentDeclarations, "uniform float %s;\n", name.c_str());
      break;
    default:
      // Kinds without a case fail here, so their reserved value stays invalid.
      return false;
  }
  // The name and type are set only after every statement is emitted; a valid type is what marks
  // the value complete for later hits.
  values_[index].name = name;
  values_[index].type = type;
  return true;
}

// Emitted before any output so that dropped pixels write nothing. Only a float opacity qualifies.
// Dividing the pixel position by 8 makes one repeat of the dither map cover 8 × 8 pixels.
void GL3_RenderMapCompiler::OpacityCode(const zShaderMap& map) {
  const int32_t o = CompileShaderBlock(map.Slot(kShaderSlotOpacity));
  if (o < 0 || values_[o].type != kShaderTypeFloat) return;
  dither_ = true;
  Emit(kFragmentDeclarations, "uniform float alpha_threshold;\nuniform sampler2D dither_map;\n");
  Emit(kFragmentBody, "vec2\tscreen_space = vec2(gl_FragCoord.x, gl_FragCoord.y) / vec2(8.0, 8.0);\n");
  Emit(kFragmentBody, "if (%s < texture2D(dither_map, screen_space).x) discard;\n", NameOf(o));
  Emit(kFragmentBody, "if (%s < alpha_threshold) discard;\n", NameOf(o));
}

// If the skinning block yields no value, the vertex is placed unskinned.
void GL3_RenderMapCompiler::Position(bool skinned) {
  const int32_t vertex = CompileShaderBlock(Temporary(kShaderBlockVertexStream));
  const int32_t skin = skinned ? CompileShaderBlock(Temporary(kShaderBlockGeometrySkinning)) : -1;
  if (skin >= 0)
    Emit(kVertexBody, "gl_Position = gl_ModelViewProjectionMatrix * %s * %s;\n", NameOf(skin), NameOf(vertex));
  else
    Emit(kVertexBody, "gl_Position = gl_ModelViewProjectionMatrix * %s;\n", NameOf(vertex));
}

// Reset runs before the pass is checked, so a rejected pass leaves empty sections. The opacity
// code comes first in every pass, so its names take the lowest counter values.
bool GL3_RenderMapCompiler::CompilePass(int32_t pass, const zShaderMap& map, bool skinned) {
  Reset();
  if (pass != kMapPassNormalDepth && pass != kMapPassAttributes && pass != kMapPassShadowDepth) return false;
  OpacityCode(map);
  const char* const kDepthDeclaration = "varying float depth;\n";
  if (pass == kMapPassAttributes) {
    const int32_t d = CompileShaderBlock(map.Slot(kShaderSlotDiffuse));
    const int32_t s = CompileShaderBlock(map.Slot(kShaderSlotSpecular));
    const int32_t g = CompileShaderBlock(map.Slot(kShaderSlotGlossiness));
    const int32_t c = CompileShaderBlock(map.Slot(kShaderSlotConstant));
    Position(skinned);
    // A slot whose value is missing or not a colour vector writes the fallback literal instead.
    // For example, a float diffuse writes white.
    auto xyz = [this](int32_t v, const char* fallback) {
      return v >= 0 && IsColorVector(values_[v].type) ? values_[v].name + ".xyz" : std::string(fallback);
    };
    // Gloss must be a float value; otherwise 0.1 is written.
    const std::string gloss = g >= 0 && values_[g].type == kShaderTypeFloat ? values_[g].name : "0.1";
    Emit(kFragmentBody, "gl_FragData[0] = vec4(%s, %s);\ngl_FragData[1] = vec4(%s, %s);\ngl_FragData[2] = vec4(%s, %s);\n",
         xyz(d, "1.0, 1.0, 1.0").c_str(), "1.0", xyz(s, "0.0, 0.0, 0.0").c_str(), gloss.c_str(),
         xyz(c, "0.0, 0.0, 0.0").c_str(), "0.0");
    return true;
  }
  Position(skinned);
  int32_t normal = -1;
  if (pass == kMapPassNormalDepth) normal = CompileShaderBlock(map.Slot(kShaderSlotNormal));
  Emit(kVertexDeclarations, "%s", kDepthDeclaration);
  Emit(kVertexBody, "depth = gl_Position.z;\n");
  Emit(kFragmentDeclarations, "%s", kDepthDeclaration);
  if (pass == kMapPassNormalDepth) {
    // Only a vec3 normal is used; otherwise a zero vector is written with the depth.
    const bool vec3 = normal >= 0 && values_[normal].type == kShaderTypeVec3;
    Emit(kFragmentBody, "gl_FragColor = vec4(normalize(gl_NormalMatrix * %s), depth);\n",
         vec3 ? values_[normal].name.c_str() : "vec3(0.0, 0.0, 0.0)");
  } else {
    Emit(kFragmentBody, "gl_FragColor = vec4(depth, depth, depth, depth);\n");
  }
  return true;
}

// Assembles the vertex program from the two vertex sections. FragmentSource below does the same
// for the fragment sections.
std::string GL3_RenderMapCompiler::VertexSource() const {
  return "#version 110\n" + sections_[kVertexDeclarations] + "\nvoid main()\n{\n" + sections_[kVertexBody] + "}\n";
}

std::string GL3_RenderMapCompiler::FragmentSource() const {
  return "#version 110\n" + sections_[kFragmentDeclarations] + "\nvoid main()\n{\n" + sections_[kFragmentBody] + "}\n";
}
