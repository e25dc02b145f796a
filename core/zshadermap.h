#pragma once
// zShaderMap: a material's shading recipe as a graph of zShaderBlock nodes.
//
// Seven output slots (normal, diffuse, modulate, specular, glossiness,
// constant, opacity) are the roots of the graph; each holds a block or none.
// Blocks may feed several inputs and slots; the graph never has a cycle
// (zShaderBlock::SetInput refuses one, and the reader refuses a file that
// describes one). The map owns every block made with NewBlock, connected or
// not; ReleaseUnreachable frees the ones no slot reaches.
//
// Users: the material (core/zmaterial.h) reads and writes its map as a
// "ShaderMap" ZML tag and builds one from its texture stages when the file has
// none; the OpenGL renderer compiles it into GLSL programs; the ray tracer
// may evaluate it on the CPU by walking the same blocks (Slot, Input, Kind,
// the parameters and OutputType are the whole contract).
//
// ZML form:
//   <ShaderMap=<Pos=..>
//     <Map=<Entry=<Type="Sampler 2D"><Pos=..><Param=<WrapU=1><WrapV=1>>> ...>
//     <Diffuse=<Block=<Index=0><Input=<Block=<Index=1>><None><...>>>> ...>
// Entries are numbered by position in "Map". A reference's "Input" lists one
// child per input in order: a nested "Block" or an empty "None" for an unset
// input (the position is kept either way). The writer gives a block's inputs
// at its first reference only; a smoothed Geometry Normal carries
// <Param=<Smoothed=1>>; a later reference without "Input" leaves the
// inputs as they are.

#include <cstdint>
#include <vector>

#include "core/zshaderblock.h"

class Korvane;
class zMaterial;
class zMetaTag;

enum zShaderMapSlot : int32_t {
  kShaderSlotNormal = 0,
  kShaderSlotDiffuse,
  kShaderSlotModulate,
  kShaderSlotSpecular,
  kShaderSlotGlossiness,
  kShaderSlotConstant,
  kShaderSlotOpacity,
  kShaderSlotCount
};

class zShaderMap {
 public:
  // Limits on what a file may describe: entries in "Map", block references
  // resolved, and nesting of references.
  static constexpr int32_t kMaxBlocks = 1024;
  static constexpr int32_t kMaxReferences = 16384;
  static constexpr int32_t kMaxDepth = 64;

  zShaderMap() = default;
  zShaderMap(const zShaderMap&) = delete;
  zShaderMap& operator=(const zShaderMap&) = delete;
  // Deletes every block of the map.
  ~zShaderMap();

  // Slot names as written: "Normal", "Diffuse", ... ("" outside the range).
  static const char* SlotName(int32_t slot);

  // A new block owned by the map (null for kind 0, a bad kind or no memory).
  zShaderBlock* NewBlock(int32_t kind);
  zShaderBlock* Slot(int32_t slot) const { return slot >= 0 && slot < kShaderSlotCount ? slots_[slot] : nullptr; }
  // Sets a slot to a block of this map (or none); false for a bad slot or a
  // block the map does not own.
  bool SetSlot(int32_t slot, zShaderBlock* block);
  // Blocks reachable from the slots, each once, in the writer's pre-order
  // (slots Normal .. Opacity, a block before its inputs).
  std::vector<zShaderBlock*> ReachableBlocks() const;
  // Deletes the blocks that no slot reaches; their count.
  int32_t ReleaseUnreachable();
  // Slots emptied and every block deleted.
  void Clear();
  int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }

  // Reads a "ShaderMap" tag (the engine loads "Texture" paths; it may be
  // null, then textures stay unset). The map is cleared first. False, with a
  // "[!] " line and an empty map, for another root name, too many entries or
  // references, or a file that connects blocks into a cycle. Other faults
  // (unknown tags, types, bad indices, refused connections) are logged and
  // leave holes.
  bool FromMetaTag(Korvane* engine, const zMetaTag* tag);
  // A new "ShaderMap" tag, or null when it cannot be created.
  zMetaTag* AsMetaTag() const;

  // A map built from the material's texture stages (null when memory runs
  // out). A stage counts when it is active and has a texture.
  static zShaderMap* BuildFromFixedFunction(const zMaterial& material);

  float x = 0.0f, y = 0.0f;  // editor position

 private:
  bool Owns(const zShaderBlock* block) const;
  zShaderBlock* slots_[kShaderSlotCount] = {};
  std::vector<zShaderBlock*> blocks_;
};
