#pragma once
// GL3_RenderMapCompiler: turns a material's shader map (core/zshadermap.h)
// into GLSL sources for the queue passes that draw with programs.
//
// The compiler walks the map from its output slots and emits, per block, one
// statement (and the declarations it needs) into four sections: vertex
// declarations, vertex body, fragment declarations and fragment body. Every
// value is named "_n_<base><counter>", the counter starting at 0000 with each
// pass compilation and counting in the order names are given (a block's
// inputs before the block). Equal blocks are emitted once: the same block,
// any two blocks of the geometry-stream, view-vector, normal-matrix and clock
// kinds, and Geometry UV / Texture / Material Parameter blocks that read the
// same UV set, texture or parameter.
//
// A block yields no value when it is invalid by the type rules of
// zShaderBlock::OutputType (so the generated code always type-checks); a slot
// without a value takes its default. Pass programs:
//   2 normal and depth: gl_FragColor = (view normal, depth)
//   3 attributes:       gl_FragData[0..2] = (diffuse, 1), (specular, gloss), (constant, 0)
//   6 shadow depth:     gl_FragColor = depth
// Every pass starts with the opacity test when the Opacity slot gives a float
// o: pixels are dropped where o is below the 8 x 8 screen-door pattern of
// "dither_map" or below the uniform "alpha_threshold" (set per material at
// draw time, so materials sharing a program keep their own thresholds).
//
// The sources target the OpenGL 2 built-ins (gl_Vertex, gl_Normal,
// gl_MultiTexCoordN, gl_FrontMaterial, gl_ModelViewProjectionMatrix, ...)
// and carry no real literal that depends on the process locale. Values that
// read built-in state are declared inside main(), never as global
// initialisers. No OpenGL call is made here; zGL3Renderer links the sources
// (gl3/common/zgl3mapprogram.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/zshadermap.h"

// Queue passes with programs made from shader maps.
enum : int32_t {
  kMapPassNormalDepth = 2,
  kMapPassAttributes = 3,
  kMapPassShadowDepth = 6,
};

class GL3_RenderMapCompiler {
 public:
  enum Section : int32_t { kVertexDeclarations = 0, kVertexBody, kFragmentDeclarations, kFragmentBody, kSections };

  // One compiled value: its variable name, the block that made it and its
  // value type (kShaderType*; invalid when the block yields none).
  struct Value {
    std::string name;
    const zShaderBlock* block = nullptr;
    int32_t type = kShaderTypeInvalid;
  };

  GL3_RenderMapCompiler() = default;
  GL3_RenderMapCompiler(const GL3_RenderMapCompiler&) = delete;
  GL3_RenderMapCompiler& operator=(const GL3_RenderMapCompiler&) = delete;

  // Empties the signature, the values, the counter, the four sections and
  // the temporary blocks.
  void Reset();
  // Compiles a block (and, first, its inputs): the index of its value in
  // Values(), or -1 when it yields none (no block, an invalid type, or a
  // kind outside the catalogue, which is logged).
  int32_t CompileShaderBlock(const zShaderBlock* block);
  // Resets, then fills the sections for a pass (2, 3 or 6; false for any
  // other). skinned positions vertices by the 32-matrix palette.
  bool CompilePass(int32_t pass, const zShaderMap& map, bool skinned);

  // Sections assembled: "#version 110\n" + declarations + "\nvoid main()\n{\n"
  // + body + "}\n" (the version line states the GLSL the sources are written
  // in, so that offline validators read them as drivers do).
  std::string VertexSource() const;
  std::string FragmentSource() const;
  const std::string& Section(int32_t section) const { return sections_[section]; }
  const std::vector<Value>& Values() const { return values_; }
  // Index of the value an equal block made (equal as described above), or -1.
  int32_t ValueOf(const zShaderBlock* block) const;
  // Block prefixes in visit order (hits included): a readable name for the
  // program, not a key (two graphs can share it).
  const std::string& Signature() const { return signature_; }
  // True when the last pass emitted the opacity test (it reads "dither_map").
  bool UsesDither() const { return dither_; }

 private:
  std::string NewName(const char* base);
  void Emit(int32_t section, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool EmitBlock(int32_t index, const zShaderBlock* b);
  void OpacityCode(const zShaderMap& map);
  void Position(bool skinned);
  const char* NameOf(int32_t value) const { return value >= 0 ? values_[value].name.c_str() : ""; }
  const zShaderBlock* Temporary(int32_t kind);

  std::string signature_;
  std::vector<Value> values_;
  int32_t counter_ = 0;
  std::string sections_[kSections];
  std::vector<std::unique_ptr<zShaderBlock>> temporaries_;
  bool dither_ = false;
};
