/*
 * Reads and writes a shader map as a tree of meta tags, and keeps track of which blocks the map
 * owns. FromMetaTag clears the map and makes one block for each "Entry" in "Map"; an entry whose
 * type makes no block leaves a null hole so later numbers still match. It then resolves each slot
 * tag's nested "Block" references against that numbered table, connecting inputs and refusing
 * cycles and files that are too large. AsMetaTag numbers the reachable blocks in ReachableBlocks
 * order and writes one Entry for each. It then writes a reference tree per slot through Writer,
 * which gives a block's inputs only at its first reference.
 */
#include "core/zshadermap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"

namespace {

// Indexed by zShaderMapSlot. The reader matches slot tag names against this table in order, and
// the writer emits the same strings.
const char* const kSlotNames[kShaderSlotCount] = {"Normal",     "Diffuse",  "Modulate", "Specular",
                                                  "Glossiness", "Constant", "Opacity"};

// A mask code is the letter's offset in its set. For a swizzle, "n" is 0 and x..w are 1..4, so
// "xyzw" reads as 1,2,3,4. For a build, "0" and "1" are 0 and 1, and x..w are 2..5.
const char kSwizzleLetters[] = "nxyzw";
const char kBuildLetters[] = "01xyzw";

// Returns false when either pointer is null, so a failed nothrow allocation is skipped. Callers
// use the result only to decide whether to fill the child further.
bool AddChild(zMetaTag* parent, zMetaTag* child) {
  if (!parent || !child) return false;
  parent->AddChild(child);
  return true;
}

// Reading state: the numbered block list and the limits.
struct Reader {
  // May be null; texture parameters are then left unset.
  Korvane* engine = nullptr;
  // Slot i holds the block of the i-th "Entry", or null when its type made none. Reference indices
  // point into this table.
  std::vector<zShaderBlock*> table;
  std::vector<const zShaderBlock*> resolving;  // references being resolved, outermost first
  // Counts every Resolve call over the whole read, including calls that end up returning null, and
  // is checked against kMaxReferences.
  int32_t references = 0;
  // Once set, no further entries or references are read, and FromMetaTag empties the map.
  bool failed = false;

  void Cycle(int32_t index) {
    ZLOG_ERROR("zShaderMap::FromMetaTag") << "Shader map block " << index << " feeds itself (a cycle); map refused.\n";
    failed = true;
  }

  void ReadEntry(const zMetaTag* entry);
  void ReadParams(zShaderBlock* block, const zMetaTag* param);
  zShaderBlock* Resolve(const zMetaTag* ref, int32_t depth);
};

// Mask text: up to four letters of the set; a letter outside it (or the end
// of the text before four) ends the read with a log line, keeping the codes
// read so far.
void ReadMask(zShaderBlock* block, const char* text, const char* letters, const char* message) {
  for (int i = 0; i < 4; ++i) {
    const char c = text[i];
    // The NUL test must come first. strchr also finds the set's terminator, which would yield a
    // code equal to the set length. With the test, the swizzle "xy" stores 1,2 and stops at the
    // third character, leaving mask[2] and mask[3] as they were.
    const char* at = c ? std::strchr(letters, c) : nullptr;
    if (!at) {
      ZLOG_ERROR("zShaderBlock::BlockMapFromMetaTag") << message;
      return;
    }
    block->mask[i] = static_cast<uint8_t>(at - letters);
  }
}

// Each child of "Param" counts only when its name belongs to the block's kind; other names are
// ignored. A repeated name overwrites the value read earlier.
void Reader::ReadParams(zShaderBlock* b, const zMetaTag* param) {
  for (const zMetaTag* p : param->Children()) {
    switch (b->Kind()) {
      case kShaderBlockGeometryNormal:
        if (p->NameEquals("Smoothed")) b->smoothed = p->Integer() != 0;
        break;
      case kShaderBlockGeometryUV:
        if (p->NameEquals("Channel")) b->uv_set = p->Integer();
        break;
      case kShaderBlockTexture:
        if (p->NameEquals("Texture") && p->Is(TagType_String) && engine && p->TextLength() > 0)
          b->texture = engine->LoadTexture(zString(p->Text()), true, true, 0.5f, false);
        break;
      case kShaderBlockSampler2D:
        if (p->NameEquals("WrapU")) b->wrap_u = p->Integer() != 0;
        if (p->NameEquals("WrapV")) b->wrap_v = p->Integer() != 0;
        break;
      case kShaderBlockConstant:
        if (p->NameEquals("Type")) b->constant_type = p->Integer();
        if (p->NameEquals("Value")) {
          // Seeded with the block's current four values, then copied back component by component
          // after zMetaReadVector fills it.
          zVector v{b->value[0], b->value[1], b->value[2], b->value[3]};
          zMetaReadVector(p, v);
          b->value[0] = v.x, b->value[1] = v.y, b->value[2] = v.z, b->value[3] = v.w;
        }
        break;
      case kShaderBlockColor:
        if (p->NameEquals("Color")) {
          zVector v{b->value[0], b->value[1], b->value[2], b->value[3]};
          zMetaReadVector(p, v);
          b->value[0] = v.x, b->value[1] = v.y, b->value[2] = v.z, b->value[3] = v.w;
        }
        break;
      case kShaderBlockMaterialParameter:
        if (p->NameEquals("Param")) b->param_index = p->Integer();
        break;
      case kShaderBlockSwizzle:
        if (p->NameEquals("Swizzle")) ReadMask(b, p->Text(), kSwizzleLetters, "Unexpected end of swizzle mask.\n");
        break;
      case kShaderBlockBuild:
        if (p->NameEquals("Build")) ReadMask(b, p->Text(), kBuildLetters, "Unexpected end of build mask.\n");
        break;
      default:
        break;
    }
  }
}

// Tags other than "Entry" take no number, so they do not shift the indices of later entries.
void Reader::ReadEntry(const zMetaTag* entry) {
  if (!entry->NameEquals("Entry")) {
    ZLOG_WARNING("zShaderBlock::BlockMapFromMetaTag") << "Unexpected tag '" << entry->Name() << "' in shader map.\n";
    return;
  }
  // The limit counts table slots, holes included, so 1024 entries of unknown type already reach
  // it.
  if (static_cast<int32_t>(table.size()) >= zShaderMap::kMaxBlocks) {
    ZLOG_ERROR("zShaderBlock::BlockMapFromMetaTag") << "Shader map has more than " << zShaderMap::kMaxBlocks
                                                    << " blocks.\n";
    failed = true;
    return;
  }
  const zMetaTag* type = entry->Children().Find("Type");
  // A missing "Type" is looked up as an empty name.
  const char* type_name = type ? type->Text() : "";
  const int32_t kind = zShaderBlock::KindByTypeName(type_name);
  zShaderBlock* block = zShaderBlock::Create(kind);
  if (!block) {
    ZLOG_ERROR("zShaderBlock::BlockMapFromMetaTag") << "Invalid block type '" << type_name << "'.\n";
    // The null placeholder keeps later entries at their positions. A reference to this index
    // resolves to null.
    table.push_back(nullptr);
    return;
  }
  table.push_back(block);
  if (const zMetaTag* param = entry->Children().Find("Param")) ReadParams(block, param);
  if (const zMetaTag* pos = entry->Children().Find("Pos")) {
    zVector2 v{block->x, block->y};
    zMetaReadVector2(pos, v);
    block->x = v.x, block->y = v.y;
  }
}

zShaderBlock* Reader::Resolve(const zMetaTag* ref, int32_t depth) {
  if (failed) return nullptr;
  // Depth is 0 at a slot's reference and grows by one per nested "Block", so nesting 65 levels
  // below a slot fails the whole read.
  if (depth > zShaderMap::kMaxDepth || ++references > zShaderMap::kMaxReferences) {
    ZLOG_ERROR("zShaderMap::FromMetaTag") << "Shader map references nest too deep or are too many.\n";
    failed = true;
    return nullptr;
  }
  const zMetaTag* index = ref->Children().Find("Index");
  // A missing or non-integer index is not a failure; it only leaves the slot or input unset.
  if (!index || !index->Is(TagType_Integer)) return nullptr;
  const int32_t i = index->Integer();
  if (i < 0 || i >= static_cast<int32_t>(table.size()) || !table[i]) return nullptr;
  zShaderBlock* block = table[i];
  // A reference inside its own inputs describes a cycle, whether or not the
  // type rules would take the connection.
  if (std::find(resolving.begin(), resolving.end(), block) != resolving.end()) {
    Cycle(i);
    return nullptr;
  }
  const zMetaTag* inputs = ref->Children().Find("Input");
  // A reference without "Input" returns the block unchanged, so inputs set by an earlier reference
  // stay in place.
  if (!inputs) return block;
  resolving.push_back(block);
  int32_t position = 0;
  for (const zMetaTag* in : inputs->Children()) {
    // Children beyond the block's input count are ignored.
    if (position >= block->InputCount()) break;
    // "None" or any other tag name gives a null source, and the position still advances, so later
    // inputs keep their places.
    zShaderBlock* source = in->NameEquals("Block") ? Resolve(in, depth + 1) : nullptr;
    // A failure deep in the nesting returns null at every level up to the slot.
    if (failed) return nullptr;
    // A cycle through connections made by earlier references.
    if (source && source->Reaches(block)) {
      Cycle(i);
      return nullptr;
    }
    // A refused connection (its type is not accepted) leaves the input unset.
    if (!block->SetInput(position, source)) block->SetInput(position, nullptr);
    ++position;
  }
  // Popped only after all inputs are resolved, so the block counts as "being resolved" during its
  // whole subtree.
  resolving.pop_back();
  return block;
}

// Writing: the block's number and whether its inputs were written already.
struct Writer {
  // Filled by AsMetaTag for every reachable block before any reference is written. Since the slots
  // only lead to reachable blocks, each lookup finds its number.
  std::unordered_map<const zShaderBlock*, int32_t> index;
  // Holds the blocks whose "Input" list has already been written.
  std::unordered_set<const zShaderBlock*> expanded;
  zMetaTag* Reference(const zShaderBlock* block);
};

zMetaTag* Writer::Reference(const zShaderBlock* block) {
  zMetaTag* ref = new (std::nothrow) zMetaTag("Block");
  if (!ref) return nullptr;
  AddChild(ref, new (std::nothrow) zMetaTag("Index", index[block]));
  // insert().second is true only at a block's first reference, so later references carry just the
  // index. Blocks with no inputs never get an "Input" tag.
  if (block->InputCount() > 0 && expanded.insert(block).second) {
    zMetaTag* inputs = new (std::nothrow) zMetaTag("Input");
    if (!AddChild(ref, inputs)) return ref;
    for (int32_t i = 0; i < block->InputCount(); ++i) {
      const zShaderBlock* in = block->Input(i);
      // A null input is written as "None" so the positions of later inputs are kept.
      AddChild(inputs, in ? Reference(in) : new (std::nothrow) zMetaTag("None"));
    }
  }
  return ref;
}

// Returns null for kinds without parameters, so the entry gets no "Param" tag.
zMetaTag* ParamTag(const zShaderBlock* b) {
  zMetaTag* param = new (std::nothrow) zMetaTag("Param");
  if (!param) return nullptr;
  // The fifth zero ends the four-letter mask as a C string.
  char mask[5] = {0, 0, 0, 0, 0};
  const zVector value{b->value[0], b->value[1], b->value[2], b->value[3]};
  switch (b->Kind()) {
    case kShaderBlockGeometryNormal:
      // Written only when set; reading an entry without it leaves the block's default.
      if (b->smoothed) AddChild(param, new (std::nothrow) zMetaTag("Smoothed", int32_t{1}));
      break;
    case kShaderBlockGeometryUV: AddChild(param, new (std::nothrow) zMetaTag("Channel", b->uv_set)); break;
    case kShaderBlockTexture:
      if (b->texture && !b->texture->Name().IsEmpty())
        AddChild(param, new (std::nothrow) zMetaTag("Texture", b->texture->Name().CStr()));
      break;
    case kShaderBlockSampler2D:
      AddChild(param, new (std::nothrow) zMetaTag("WrapU", int32_t{b->wrap_u}));
      AddChild(param, new (std::nothrow) zMetaTag("WrapV", int32_t{b->wrap_v}));
      break;
    case kShaderBlockConstant:
      AddChild(param, new (std::nothrow) zMetaTag("Type", b->constant_type));
      AddChild(param, zMetaVectorTag(value, "Value", true));
      break;
    case kShaderBlockColor: AddChild(param, zMetaVectorTag(value, "Color", true)); break;
    case kShaderBlockMaterialParameter: AddChild(param, new (std::nothrow) zMetaTag("Param", b->param_index)); break;
    case kShaderBlockSwizzle:
    case kShaderBlockBuild: {
      const bool swizzle = b->Kind() == kShaderBlockSwizzle;
      const char* letters = swizzle ? kSwizzleLetters : kBuildLetters;
      // Codes above the set's last index are written as the set's first letter. The swizzle set
      // "nxyzw" covers 0..4 and the build set "01xyzw" covers 0..5, so a swizzle code of 7 is
      // written as "n".
      const uint8_t limit = swizzle ? 4 : 5;
      for (int i = 0; i < 4; ++i) mask[i] = letters[b->mask[i] <= limit ? b->mask[i] : 0];
      AddChild(param, new (std::nothrow) zMetaTag(swizzle ? "Swizzle" : "Build", mask));
      break;
    }
    default:
      delete param;
      return nullptr;
  }
  return param;
}

}  // namespace

zShaderMap::~zShaderMap() { Clear(); }

const char* zShaderMap::SlotName(int32_t slot) {
  return slot >= 0 && slot < kShaderSlotCount ? kSlotNames[slot] : "";
}

// The block is owned by the map but in no slot. ReleaseUnreachable deletes it unless it is
// connected to a slot.
zShaderBlock* zShaderMap::NewBlock(int32_t kind) {
  zShaderBlock* block = zShaderBlock::Create(kind);
  if (!block) return nullptr;
  blocks_.push_back(block);
  return block;
}

// A linear search over the owned blocks.
bool zShaderMap::Owns(const zShaderBlock* block) const {
  return std::find(blocks_.begin(), blocks_.end(), block) != blocks_.end();
}

bool zShaderMap::SetSlot(int32_t slot, zShaderBlock* block) {
  // A null block is allowed and empties the slot.
  if (slot < 0 || slot >= kShaderSlotCount || (block && !Owns(block))) return false;
  slots_[slot] = block;
  return true;
}

// An iterative depth-first walk. Inputs are pushed in reverse so input 0 is popped first, which
// gives the same pre-order as Writer's recursion. Example: slot block A with inputs B and C, where
// B also feeds from C, yields A, B, C.
std::vector<zShaderBlock*> zShaderMap::ReachableBlocks() const {
  std::vector<zShaderBlock*> order;
  std::unordered_set<const zShaderBlock*> seen;
  std::vector<zShaderBlock*> stack;
  for (int32_t s = 0; s < kShaderSlotCount; ++s) {
    if (!slots_[s]) continue;
    stack.push_back(slots_[s]);
    while (!stack.empty()) {
      zShaderBlock* b = stack.back();
      stack.pop_back();
      // A block pushed twice, such as C in that example, is skipped on its second pop.
      if (!seen.insert(b).second) continue;
      order.push_back(b);
      for (int32_t i = b->InputCount() - 1; i >= 0; --i)
        if (b->Input(i) && !seen.count(b->Input(i))) stack.push_back(b->Input(i));
    }
  }
  return order;
}

int32_t zShaderMap::ReleaseUnreachable() {
  const std::vector<zShaderBlock*> reachable = ReachableBlocks();
  const std::unordered_set<const zShaderBlock*> keep(reachable.begin(), reachable.end());
  int32_t released = 0;
  std::vector<zShaderBlock*> kept;
  // Survivors keep their relative order. No kept block can feed from a deleted one, because
  // everything a reachable block feeds from is reachable too.
  for (zShaderBlock* b : blocks_) {
    if (keep.count(b)) {
      kept.push_back(b);
    } else {
      delete b;
      ++released;
    }
  }
  blocks_.swap(kept);
  return released;
}

void zShaderMap::Clear() {
  // Slots are emptied first so none is left pointing at a deleted block.
  for (zShaderBlock*& s : slots_) s = nullptr;
  for (zShaderBlock* b : blocks_) delete b;
  blocks_.clear();
}

bool zShaderMap::FromMetaTag(Korvane* engine, const zMetaTag* tag) {
  Clear();
  if (!tag || !tag->NameEquals("ShaderMap")) {
    ZLOG_ERROR("zShaderMap::FromMetaTag") << "Not a <ShaderMap> tag.\n";
    return false;
  }
  Reader reader;
  reader.engine = engine;
  // All entries are read before any slot is resolved, so a reference may name an entry anywhere in
  // "Map".
  if (const zMetaTag* map = tag->Children().Find("Map"))
    for (const zMetaTag* entry : map->Children())
      if (!reader.failed) reader.ReadEntry(entry);
  // A local copy, so a failed read never sets slots_.
  zShaderBlock* slots[kShaderSlotCount] = {};
  for (const zMetaTag* child : tag->Children()) {
    if (reader.failed) break;
    if (child->NameEquals("Map")) continue;
    if (child->NameEquals("Pos")) {
      zVector2 v{x, y};
      zMetaReadVector2(child, v);
      x = v.x, y = v.y;
      continue;
    }
    int32_t slot = 0;
    while (slot < kShaderSlotCount && !child->NameEquals(kSlotNames[slot])) ++slot;
    if (slot == kShaderSlotCount) {
      ZLOG_WARNING("zShaderMap::FromMetaTag") << "Unknown tag '" << child->Name() << "' in <ShaderMap>.\n";
      continue;
    }
    // Only the first "Block" child of a slot tag is used.
    const zMetaTag* ref = child->Children().Find("Block");
    slots[slot] = ref ? reader.Resolve(ref, 0) : nullptr;
  }
  // Ownership passes to the map before the failure check, so on failure Clear deletes every
  // created block, and on success ReleaseUnreachable frees the ones no slot uses.
  for (zShaderBlock* b : reader.table)
    if (b) blocks_.push_back(b);
  if (reader.failed) {
    Clear();
    return false;
  }
  for (int32_t s = 0; s < kShaderSlotCount; ++s) slots_[s] = slots[s];
  // Entries that no slot references are freed here.
  ReleaseUnreachable();
  return true;
}

zMetaTag* zShaderMap::AsMetaTag() const {
  zMetaTag* root = new (std::nothrow) zMetaTag("ShaderMap");
  if (!root) {
    ZLOG_ERROR("zShaderMap::AsMetaTag") << "Could not serialize shader map.\n";
    return nullptr;
  }
  AddChild(root, zMetaVector2Tag(zVector2{x, y}, "Pos"));
  Writer writer;
  // Only reachable blocks are written, so owned blocks that no slot uses are dropped from the
  // file.
  const std::vector<zShaderBlock*> order = ReachableBlocks();
  zMetaTag* map = new (std::nothrow) zMetaTag("Map");
  AddChild(root, map);
  for (size_t i = 0; i < order.size(); ++i) {
    const zShaderBlock* b = order[i];
    writer.index[b] = static_cast<int32_t>(i);
    zMetaTag* entry = new (std::nothrow) zMetaTag("Entry");
    if (!map || !AddChild(map, entry)) continue;
    AddChild(entry, new (std::nothrow) zMetaTag("Type", zShaderBlock::TypeName(b->Kind())));
    AddChild(entry, zMetaVector2Tag(zVector2{b->x, b->y}, "Pos"));
    AddChild(entry, ParamTag(b));
  }
  for (int32_t s = 0; s < kShaderSlotCount; ++s) {
    if (!slots_[s]) continue;
    zMetaTag* slot = new (std::nothrow) zMetaTag(kSlotNames[s]);
    // References are written after all entries, so every index is already known.
    if (AddChild(root, slot)) AddChild(slot, writer.Reference(slots_[s]));
  }
  return root;
}
