/*
 * Turns a <Scene> metafile tag into items, links, skins, groups and subsystem settings of a
 * zScene, and builds such a tag back from a scene. The reader walks kSceneTags in table order, so
 * Items runs before Links, Skins, Groups and Tau whatever order the file uses. Each handler gets
 * one SceneRead holding the document, flags and the UidTable that the Items handler fills. Later
 * handlers find items only through that table, by the UIDs the file wrote. The writer emits items
 * in camera, object, light, trigger order and writes each item's current UID into its links, skins
 * and groups.
 */
#include "manager/zsceneio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zrenderer.h"
#include "framework/data_structure/zlinkedlist.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"
#include "framework/system/ztime.h"
#include "manager/zcamera.h"
#include "manager/zgroup.h"
#include "manager/zitemio.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager/ztrigger.h"

namespace {

// Follows a reference tag to the tag it names, looking in the document's root tags; with no
// document, no root list is passed.
zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}
// Non-finite reals (NaN, infinities) come back as -999.0f rather than reaching the scene's
// settings.
float Number(const zMetaTag* tag) {
  float v = tag->AsReal();
  return std::isfinite(v) ? v : -999.0f;
}
// Tags that are not integers give -999, which every UID check in this file rejects as negative.
int32_t Integer(const zMetaTag* tag) { return tag->Is(TagType_Integer) ? tag->Integer() : -999; }

// The vector is seeded with the colour's current components, so any component zMetaReadVector does
// not write keeps its old value.
void ReadColor(const zMetaTag* tag, zRenderColor& c) {
  zVector v{c.r, c.g, c.b, c.a};
  zMetaReadVector(tag, v);
  c = {v.x, v.y, v.z, v.w};
}
zMetaTag* ColorTag(const zRenderColor& c, const char* name) {
  return zMetaVectorTag(zVector{c.r, c.g, c.b, c.a}, name, true);
}
// A null parent or child, as left by a failed nothrow allocation, is skipped instead of
// dereferenced.
void Add(zMetaTag* parent, zMetaTag* child) {
  if (parent && child) parent->AddChild(child);
}

// Kind flag of an <Items> child name or item type (0: not an item kind).
int32_t KindFlag(int32_t type) {
  // For example, a camera maps to kFlagLoadCamera (1). Any other type gives 0, which no flag mask
  // can match, so such items are neither read nor written.
  switch (type) {
    case kItemTypeCamera: return kFlagLoadCamera;
    case kItemTypeObject: return kFlagLoadObject;
    case kItemTypeLight: return kFlagLoadLight;
    case kItemTypeTrigger: return kFlagLoadTrigger;
    default: return 0;
  }
}
// Matches on the tag's own name, not on the resolved tag, so a reference tag is classified by what
// it is called in <Items>.
int32_t KindOfTag(const zMetaTag* tag) {
  if (tag->NameEquals("MCamera")) return kItemTypeCamera;
  if (tag->NameEquals("MObject")) return kItemTypeObject;
  if (tag->NameEquals("MLight")) return kItemTypeLight;
  if (tag->NameEquals("Trigger")) return kItemTypeTrigger;
  return kItemTypeNone;
}

// Only the four item kinds are built. A light starts as a point light with priority 0.5 until its
// tag overrides them.
zMItem* NewItem(zScene& scene, int32_t type) {
  switch (type) {
    case kItemTypeCamera: return new zMCamera(&scene);
    case kItemTypeObject: return new zMObject(&scene, nullptr);
    case kItemTypeLight: {
      auto* light = new zMLight(&scene, kLightPoint);
      light->SetPriorityValue(0.5f);
      return light;
    }
    case kItemTypeTrigger: return new zTrigger(&scene);
    default: return nullptr;
  }
}

// The UID table of one load: file UID -> scene UID (-1: not loaded) and the
// item created for it.
struct UidTable {
  // Indexed by file UID: the scene UID given to it, or -1 while no item has claimed it.
  std::vector<int32_t> uid;
  // Set together with uid, so it is non-null exactly where uid is not -1.
  std::vector<zMItem*> item;
  int32_t Map(int32_t file_uid) const {
    return (file_uid >= 0 && file_uid < static_cast<int32_t>(uid.size())) ? uid[file_uid] : -1;
  }
  // Map does the bounds check first, so item is never indexed with a negative or oversized file
  // UID.
  zMItem* ItemOf(int32_t file_uid) const { return Map(file_uid) < 0 ? nullptr : item[file_uid]; }
};

// Reserves one scene UID per possible file UID, creates each item whose kind the flags allow, and
// records it in the table. False only when the UID counter cannot take the reservation; every bad
// item is logged and skipped.
bool ReadItems(zScene& scene, zMetaFile* document, zMetaTag* items, int32_t flags, int32_t proxy_depth,
               const zString& file, zGroup* group, UidTable& table) {
  // First pass: the largest file UID decides how many UIDs are reserved.
  int32_t max = 0;
  for (zMetaTag* child : items->Children()) {
    zMetaTag* c = Resolve(child, document);
    zMetaTag* uid = c ? c->GetTypedTag("MItem:UId;", TagType_Integer, document ? &document->Roots() : nullptr) : nullptr;
    // Negative UIDs and UIDs above kSceneMaxFileUID leave max unchanged, so at least one UID (0)
    // is always reserved, even for an empty <Items>.
    if (uid && uid->Integer() > max && uid->Integer() <= kSceneMaxFileUID) max = uid->Integer();
  }
  const int32_t reserved = max + 1;
  const int32_t base = scene.NextUID();
  // Written as a subtraction so the check itself cannot overflow: base + reserved would wrap past
  // INT32_MAX.
  if (base > INT32_MAX - reserved) {
    ZLOG_ERROR("zScene::FromMetaTagStoreGroup") << "Scene UID counter exhausted while parsing scene '" << file
                                                << "'.\n";
    return false;
  }
  // Example: counter at 100 and max 5 reserve 100...105, and the counter moves to 106.
  scene.SetNextUID(base + reserved);
  table.uid.assign(reserved, -1);
  table.item.assign(reserved, nullptr);

  // Second pass: the items in file order.
  const int32_t count = items->Children().Count();
  // Counts every child, skipped ones included, so progress reaches 1.0 at the last child; the 3rd
  // of 4 children reports 0.75.
  int32_t index = 0;
  for (zMetaTag* child : items->Children()) {
    ++index;
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    const int32_t type = KindOfTag(child);
    if (type == kItemTypeNone) {
      ZLOG_WARNING("zScene::FromMetaTagStoreGroup")
          << "Unexpected <" << child->NameString() << "> sub-tag in <Items>.\n";
      continue;
    }
    // The kind's flag bit must be set in flags; kFlagLoadAll (-1) passes every kind.
    if ((flags & KindFlag(type)) == 0) continue;
    // Editing-tool items are never instantiated by the runtime.
    if (c->GetTag("MItem:ToolSpecific;")) continue;

    zMItem* item = NewItem(scene, type);
    // The item holds a fresh UID while its tag is read, because the file UID is only known once
    // the read reports it through u.
    const int32_t creation_uid = scene.TakeUID();
    item->SetUID(creation_uid);
    if (zLoadProgressHook progress = Korvane::State().load_progress) {
      zMetaTag* id = c->GetTypedTag("MItem:Id;", TagType_String, document ? &document->Roots() : nullptr);
      const zString text = id ? zString::Format("Parsing item '%s'...", id->Text()) : zString("Parsing items...");
      progress(static_cast<float>(index) / static_cast<float>(count), text.CStr());
    }
    int32_t u = -1;
    zMItemKindFromMetaTag(*item, document, c, &u);
    // Only the first item claiming a file UID gets base + UID; a duplicate keeps its creation UID
    // and stays out of the table, so links and groups naming that UID reach the first item.
    if (u >= 0 && u <= max && table.uid[u] < 0) {
      table.uid[u] = base + u;
      table.item[u] = item;
      item->SetUID(base + u);
      // Continuing the example: TakeUID handed out 106 and moved the counter to 107; file UID 3
      // becomes 103, and the counter drops back to 106 for the next item.
      scene.SetNextUID(scene.NextUID() - 1);  // the creation UID is given back
    } else {
      // Out of range, huge, or already used by another item of this file.
      ZLOG_WARNING("zScene::FromMetaTagStoreGroup")
          << "Corrupt item '" << item->Name() << "' source UID (" << u << "/" << reserved
          << ") while parsing scene '" << file << "'.\n";
      // The creation UID lies past the reserved block, so it cannot clash with a remapped item.
      item->SetUID(creation_uid);
    }
    // Set before AddItem, so the scene sees the depth when the item is added.
    item->proxy_depth = proxy_depth;
    scene.AddItem(item);
    if (group) group->Add(item);
  }
  return true;
}

// Each <Link> needs both an <Item> and a <Link> child. Both are file UIDs looked up in the table;
// non-integers become -999 and find nothing.
void ReadLinks(zMetaFile* document, zMetaTag* links, const UidTable& table) {
  for (zMetaTag* child : links->Children()) {
    zMetaTag* link = Resolve(child, document);
    if (!link) continue;
    if (!child->NameEquals("Link")) {
      ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Unexpected <" << child->NameString() << "> sub-tag in <Links>.\n";
      continue;
    }
    int32_t item_uid = 0, parent_uid = 0;
    bool has_item = false, has_parent = false;
    for (zMetaTag* part : link->Children()) {
      zMetaTag* p = Resolve(part, document);
      if (!p) continue;
      if (part->NameEquals("Item")) {
        // A repeated <Item> or <Link> part overwrites the earlier value; the last one wins.
        item_uid = Integer(p), has_item = true;
      } else if (part->NameEquals("Link")) {
        parent_uid = Integer(p), has_parent = true;
      } else {
        ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Unexpected <" << part->NameString() << "> sub-tag in <Link>.\n";
      }
    }
    if (!has_item || !has_parent) {
      ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Incomplete link tag.\n";
      continue;
    }
    zMItem* item = table.ItemOf(item_uid);
    zMItem* parent = table.ItemOf(parent_uid);
    // Also reached for UIDs of items skipped by flags or ToolSpecific, or of duplicates, since
    // none of them are in the table.
    if (!item || !parent) {
      ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Link item masked out during import.\n";
      continue;
    }
    // Links are made between the items' cores; the parent is the item named by the inner <Link>
    // part.
    item->Core()->SetLink(parent->Core());
  }
}

// Groups are added to the scene by their string Id; members are <Item> file UIDs resolved through
// the table, and unknown members are logged and dropped one by one.
void ReadGroups(zScene& scene, zMetaFile* document, zMetaTag* groups, const UidTable& table) {
  for (zMetaTag* child : groups->Children()) {
    zMetaTag* g = Resolve(child, document);
    if (!g || !child->NameEquals("Group")) continue;
    zMetaTag* id = Resolve(g->GetTag("Id;"), document);
    if (!id || !id->Is(TagType_String)) {
      ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Could not read group, no identifier found.\n";
      continue;
    }
    // A group is added even if none of its members end up in it.
    zGroup* group = scene.AddGroup(zString(id->Text()));
    if (!group) {
      ZLOG_ERROR("zScene::FromMetaTagStoreGroup") << "Failed to allocate group '" << id->Text() << "'.\n";
      continue;
    }
    for (zMetaTag* member : g->Children()) {
      zMetaTag* m = Resolve(member, document);
      if (!m || !member->NameEquals("Item")) continue;
      zMItem* item = table.ItemOf(Integer(m));
      if (!item) {
        ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Group member masked out during import.\n";
        continue;
      }
      group->Add(item);
    }
  }
}

// Reads into a temporary script unit, then copies the file, class and each parameter's name, kind
// and values onto the scene's own script.
void ReadSceneScript(zScene& scene, zMetaFile* document, zMetaTag* tag) {
  zScriptUnit unit(scene.ScriptMaster());
  unit.FromMetaTag(document, tag);
  scene.SetScript(unit.ScriptFile(), unit.ClassName());
  for (zLinkedList::Iterator it(unit.Parameters()); it.Valid(); it.Advance()) {
    auto* from = static_cast<zScriptParameter*>(it.Current());
    zScriptParameter* to = scene.Script().AddParameter(from->name);
    to->kind = from->kind;
    to->integer = from->integer;
    to->real = from->real;
    to->text = from->text;
  }
}

void ReadGlobals(zScene& scene, zMetaFile* document, zMetaTag* globals) {
  // Reset first so a file without VisualisationScale reads as 1. The writer omits the tag when the
  // scale is exactly 1, so that value survives a round trip. Other globals keep their previous
  // values when absent.
  scene.visualisation_scale = 1.0f;
  for (zMetaTag* child : globals->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("BackgroundColor")) ReadColor(c, scene.background_color);
    else if (child->NameEquals("AmbientColor")) ReadColor(c, scene.ambient_color);
    else if (child->NameEquals("AmbientIntensity")) scene.ambient_intensity = Number(c);
    else if (child->NameEquals("TargetExposure")) scene.target_exposure = Number(c);
    else if (child->NameEquals("VisualisationScale")) scene.visualisation_scale = Number(c);
    else if (child->NameEquals("FogNear")) scene.fog_near = Number(c);
    else if (child->NameEquals("FogFar")) scene.fog_far = Number(c);
    else if (child->NameEquals("FogColor")) ReadColor(c, scene.fog_color);
    // Anything else ("FogEnable" included) is not a scene setting.
  }
}

// "Tau": the world's settings and its constraints, whose Anchor and Target
// name items by their file UIDs.
void ReadDynamics(zScene& scene, const zMetaTag* tag, const UidTable& table, std::vector<TauConstraint*>& added) {
  // Bridges Tau's integer anchors to bodies: the context is the UidTable, and a UID the table does
  // not hold gives a null body.
  auto body = [](void* context, int32_t uid) -> TauItem* {
    zMItem* item = static_cast<const UidTable*>(context)->ItemOf(uid);
    return item ? &item->Body() : nullptr;
  };
  // The const_cast only fits the void* context parameter; the lambda reads the table through a
  // const pointer.
  scene.Dynamics().FromMetaTag(tag, body, const_cast<UidTable*>(&table), &added);
}

void SkipUnread(const zMetaTag* tag) {
  ZLOG_WARNING("zScene::FromMetaTagStoreGroup") << "Unknown tag '" << tag->NameString() << "' in <Scene>.\n";
}

// What one read of a <Scene> tag works with.
struct SceneRead {
  // Everything read adds to this scene.
  zScene& scene;
  zMetaFile* document;
  int32_t flags;
  int32_t proxy_depth;
  // True when created items are also collected into group.
  bool store_group;
  zString file;
  // Null when store_group is false or the group could not be allocated; items then go into no
  // group.
  zGroup* group;
  // Filled by the Items handler and read by Links, Skins, Groups and Tau, which is why Items comes
  // first in kSceneTags.
  UidTable table;
  std::vector<TauConstraint*> constraints;  // added by the "Tau" tag
};

// --- the <Scene> children, one handler each ------------------------------------------------------

bool ReadShader(SceneRead& r, zMetaTag* t) {
  // Without an engine or renderer, include paths are only recorded in the scene, not loaded.
  zRenderer* renderer = r.scene.Engine() ? r.scene.Engine()->Renderer() : nullptr;
  for (zMetaTag* child : t->Children()) {
    zMetaTag* c = Resolve(child, r.document);
    if (!c || !child->NameEquals("Include") || !c->Is(TagType_String)) continue;
    const zString path(c->Text());
    std::vector<zString>& list = r.scene.shader_libraries;
    // The scene keeps each path once, but the renderer is asked to load every <Include>, repeats
    // included.
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    if (renderer) renderer->LoadShaderLibrary(path, nullptr);
  }
  return true;
}
bool ReadItemsTag(SceneRead& r, zMetaTag* t) {
  // The only handler that can return false, which ends the whole read.
  return ReadItems(r.scene, r.document, t, r.flags, r.proxy_depth, r.file, r.group, r.table);
}
bool ReadLinksTag(SceneRead& r, zMetaTag* t) {
  ReadLinks(r.document, t, r.table);
  return true;
}
// One <Bone> of a skin: Index, UId and BindMatrix.
void ReadBone(SceneRead& r, zObject& object, zMetaTag* bone) {
  // Each check logs and drops just this bone; the rest of the skin is still read.
  const char* from = "zScene::FromMetaTagStoreGroup";
  zMetaTag* index = Resolve(bone->GetTag("Index;"), r.document);
  zMetaTag* uid = Resolve(bone->GetTag("UId;"), r.document);
  zMetaTag* bind = Resolve(bone->GetTag("BindMatrix;"), r.document);
  if (!index || !uid || !bind) {
    ZLOG_ERROR(from) << "Invalid bone information, incomplete bone tag.\n";
    return;
  }
  // i must be a valid bone index of the object's geometry; -999 from a non-integer fails the i < 0
  // test.
  const int32_t i = Integer(index);
  if (i < 0 || !object.geometry || i >= object.geometry->BoneCount()) {
    ZLOG_ERROR(from) << "Invalid bone information, bone index out of bound.\n";
    return;
  }
  const int32_t u = Integer(uid);
  // Checked apart from ItemOf so that an out-of-table UID and a UID of an unloaded item log
  // different messages.
  if (u < 0 || u >= static_cast<int32_t>(r.table.uid.size())) {
    ZLOG_ERROR(from) << "Invalid bone information, item UID out of bound.\n";
    return;
  }
  zMItem* item = r.table.ItemOf(u);
  if (!item) {
    ZLOG_ERROR(from) << "Invalid bone information, item UID does not exist.\n";
    return;
  }
  zMatrix4 m;
  if (!zMetaReadMatrix4(bind, m, r.document)) {
    ZLOG_WARNING(from) << "Invalid bone binding matrix.\n";
    // A bad bind matrix does not drop the bone: it is bound with a default-constructed matrix
    // instead.
    m = zMatrix4();
  }
  object.BindSkinBone(i, item, m);
}

bool ReadSkins(SceneRead& r, zMetaTag* t) {
  const char* from = "zScene::FromMetaTagStoreGroup";
  for (zMetaTag* child : t->Children()) {
    zMetaTag* skin = Resolve(child, r.document);
    if (!skin || !child->NameEquals("Skin")) continue;
    zMetaTag* uid = Resolve(skin->GetTag("UId;"), r.document);
    if (!uid) {
      ZLOG_ERROR(from) << "Incomplete skin information, object UID is missing.\n";
      continue;
    }
    // u is the skinned object's file UID; each <Bone> child names its bone item the same way.
    const int32_t u = Integer(uid);
    if (u < 0 || u >= static_cast<int32_t>(r.table.uid.size())) {
      ZLOG_ERROR(from) << "Invalid skin information, item UID out of bound.\n";
      continue;
    }
    zMItem* item = r.table.ItemOf(u);
    if (!item) {
      ZLOG_ERROR(from) << "Incomplete skin information, item UID does not exist (" << u << ").\n";
      continue;
    }
    // Checked before the static_cast below, which is only valid for object items.
    if (item->Type() != kItemTypeObject) {
      ZLOG_ERROR(from) << "Invalid skin information, item UID does not refer to a skinned object ('" << item->Name()
                       << "').\n";
      continue;
    }
    zObject& object = *static_cast<zMObject*>(item)->Object();
    // Skins without a geometry or with zero bones are rejected as a whole, before any bone is
    // read.
    if (!object.geometry || object.geometry->BoneCount() <= 0) {
      ZLOG_ERROR(from) << "Invalid skin information, object '" << item->Name()
                       << "' is not bound to a skinned geometry.\n";
      continue;
    }
    for (zMetaTag* b : skin->Children()) {
      zMetaTag* bone = Resolve(b, r.document);
      if (bone && b->NameEquals("Bone")) ReadBone(r, object, bone);
    }
  }
  return true;
}
bool ReadGroupsTag(SceneRead& r, zMetaTag* t) {
  ReadGroups(r.scene, r.document, t, r.table);
  return true;
}
bool ReadScriptTag(SceneRead& r, zMetaTag* t) {
  ReadSceneScript(r.scene, r.document, t);
  return true;
}
bool ReadGlobalsTag(SceneRead& r, zMetaTag* t) {
  ReadGlobals(r.scene, r.document, t);
  return true;
}
bool ReadPaths(SceneRead& r, zMetaTag* t) {
  r.scene.AIWorld().FromMetaTag(r.document, t);
  return true;
}
bool ReadCollision(SceneRead& r, zMetaTag* t) {
  r.scene.Collision().FromMetaTag(t);
  return true;
}
bool ReadDynamicsTag(SceneRead& r, zMetaTag* t) {
  ReadDynamics(r.scene, t, r.table, r.constraints);
  return true;
}
bool ReadCurrentCamera(SceneRead& r, zMetaTag* t) {
  // A non-string tag is ignored without a message.
  if (!t->Is(TagType_String)) return true;
  // Looks the camera up by name across the whole scene, so items from earlier loads can match too.
  zMItem* item = r.scene.Find(zString(t->Text()));
  if (item && item->Type() == kItemTypeCamera) r.scene.SetCurrentCamera(static_cast<zMCamera*>(item));
  return true;
}

// When a handler runs.
enum SceneTagRule : int32_t {
  kRuleAlways,           // whenever the tag is present
  // The entry's flags are the required bits: all must be set in the load flags.
  kRuleFlags,            // every bit of flags set
  kRuleStoreGroupFlags,  // a plain load always; a store-group load needs the flags
  // Its read pointer is null; the entry only keeps the tag from being reported as unknown.
  kRuleIgnored,          // recognised and skipped (editing-tool data)
};

struct SceneTagEntry {
  const char* name;
  SceneTagRule rule;
  // Bits the load flags must contain; unused by kRuleAlways and kRuleIgnored.
  int32_t flags;
  // false stops the read and fails it; only ReadItemsTag can return false.
  bool (*read)(SceneRead&, zMetaTag*);  // false stops the read (and fails it)
};

// The <Scene> children in reading order. A subsystem's tags are added here;
// a child named nowhere in the table logs "Unknown tag".
const SceneTagEntry kSceneTags[] = {
    {"Shader", kRuleAlways, 0, ReadShader},
    {"Items", kRuleAlways, 0, ReadItemsTag},
    {"Links", kRuleAlways, 0, ReadLinksTag},
    {"Skins", kRuleAlways, 0, ReadSkins},
    {"Groups", kRuleFlags, kFlagLoadGroup, ReadGroupsTag},
    {"ScriptUnit", kRuleAlways, 0, ReadScriptTag},
    {"Globals", kRuleStoreGroupFlags, kFlagLoadGlobals, ReadGlobalsTag},
    {"Paths", kRuleFlags, kFlagLoadPath, ReadPaths},
    // The collision system's settings are taken with the settings flag only.
    {"GCollide", kRuleFlags, kFlagLoadCollision | kFlagLoadSettings, ReadCollision},
    {"Tau", kRuleFlags, kFlagLoadPhysic, ReadDynamicsTag},
    // "Perspective" is the editing tool's camera: not used here.
    {"Perspective", kRuleIgnored, 0, nullptr},
    {"CurrentCamera", kRuleFlags, kFlagLoadSettings | kFlagLoadCamera, ReadCurrentCamera},
};

bool Runs(const SceneTagEntry& e, const SceneRead& r) {
  switch (e.rule) {
    case kRuleAlways: return true;
    // Example: GCollide requires 256 | 32. Flags of 256 alone give 256, not 288, so the entry is
    // skipped.
    case kRuleFlags: return (r.flags & e.flags) == e.flags;
    // A plain load (store_group false) always reads the tag; only a store-group load checks the
    // flags.
    case kRuleStoreGroupFlags: return !r.store_group || (r.flags & e.flags) == e.flags;
    // kRuleIgnored lands here, so ignored entries never run.
    default: return false;
  }
}

// A child is known if any table entry bears its name, even when flags will skip that entry, so
// flag-masked tags are not warned about.
void WarnUnknownChildren(const zMetaTag* tag) {
  for (const zMetaTag* child : tag->Children()) {
    bool known = false;
    for (const SceneTagEntry& e : kSceneTags) known = known || child->NameEquals(e.name);
    if (!known) SkipUnread(child);
  }
}

}  // namespace

// Adds a <Scene> tag's content to scene. The tag's children are looked up by name in kSceneTags
// order, not read in file order. group_out receives the store group, or null.
bool zSceneFromMetaTagStoreGroup(zScene& scene, zMetaFile* document, zMetaTag* tag, bool store_group,
                                 int32_t flags, int32_t proxy_depth, zGroup** group_out) {
  // Cleared first so every early return leaves the out-parameter null.
  if (group_out) *group_out = nullptr;
  if (!tag || !tag->NameEquals("Scene")) return false;
  // Without a document the file name is empty, and so are the scene name, source file and store
  // group name that derive from it.
  const zString file = document ? document->FileName() : zString();
  ZLOG_HEADING() << "Parsing metascene '" << file << "'\n\n";
  // A proxy's file adds to the scene: it keeps the scene's name, source and
  // AI paths.
  if (proxy_depth <= 0) {
    scene.SetName(file.BaseName());  // "dev/Home.zms" names the scene "Home"
    scene.SetSourceFile(file);
    scene.ResetAIWorld();
  }
  const int64_t start = zTimeNowMicroseconds();
  const zMetaTagList* root = document ? &document->Roots() : nullptr;

  zGroup* group = store_group ? scene.AddGroup(file) : nullptr;
  // The read goes on without a group: items are still added to the scene, just not collected.
  if (store_group && !group) ZLOG_ERROR("zScene::FromMetaTagStoreGroup") << "Failed to allocate group '" << file << "'.\n";

  SceneRead read{scene, document, flags, proxy_depth, store_group, file, group, UidTable{}, {}};
  WarnUnknownChildren(tag);
  zLoadProgressHook progress = Korvane::State().load_progress;
  for (const SceneTagEntry& e : kSceneTags) {
    // Everything after the items is the scene's globals.
    if (progress && e.read == ReadLinksTag) progress(1.0f, "Parsing scene globals...");
    // Entries with a null read (Perspective) or whose rule does not hold are passed over.
    if (!e.read || !Runs(e, read)) continue;
    const zString path = zString(e.name) + ";";
    // The tag is found by name with a trailing ";", then resolved if it is a reference; a missing
    // tag skips its handler.
    zMetaTag* t = zMetaResolve(tag->GetTag(path.CStr(), root), root);
    if (t && !e.read(read, t)) return false;
  }
  if (group) {
    // Constraints created by the Tau handler join the store group with the items.
    for (TauConstraint* c : read.constraints) group->AddConstraint(c);
    zLog << "Group '" << group->Name() << "': " << static_cast<int32_t>(group->Members().size())
         << " item(s), " << static_cast<int32_t>(read.constraints.size()) << " constraint(s).\n";
  }

  // Evaluated for every item in the scene, not only the ones just read, after all links are in
  // place.
  for (zMItem* item : scene.Items())
    if (item) item->Core()->WorldMatrix();
  // Integer division truncates: 2,999 µs logs as 2ms.
  const int64_t ms = (zTimeNowMicroseconds() - start) / 1000;
  zLog << "Done loading scene in " << ms << "ms.\n";
  if (progress) progress(1.0f, "Preparing assets...");
  // Only set on success; a failed read returns with *group_out still null.
  if (group_out) *group_out = group;
  return true;
}

bool zSceneFromFile(zScene& scene, const zString& path) {
  zMetaFile document;
  if (!document.Load(path)) {
    ZLOG_ERROR("zScene::FromFile") << "Could not load scene '" << path << "'.\n";
    return false;
  }
  // Only the first root is looked at; a <Scene> in a later root is not searched for, unlike
  // zSceneFromMetaFileStoreGroup.
  zMetaTag* root = document.Resolve(document.Roots().First());
  if (!root || !root->NameEquals("Scene")) {
    ZLOG_ERROR("zScene::FromFile") << "No <Scene> tag in '" << path << "', nothing read.\n";
    return false;
  }
  // A plain top-level load: no store group, every flag, depth 0.
  return zSceneFromMetaTagStoreGroup(scene, &document, root, false, kFlagLoadAll, 0, nullptr);
}

// Loads only the geometry of MObject tags with a non-empty string Object:Geometry; nothing is
// added to the scene.
bool zScenePreloadResources(zScene& scene, const zString& path) {
  ZLOG_HEADING() << "Preloading scene '" << path << "' resources...\n";
  zMetaFile document;
  if (!document.Load(path)) {
    ZLOG_ERROR("zScene::PreloadResources") << "Could not load scene '" << path << "'.\n";
    return false;
  }
  Korvane* engine = scene.Engine();
  zMetaTag* root = document.Resolve(document.Roots().First());
  zMetaTag* items = root && root->NameEquals("Scene") ? Resolve(root->GetTag("Items;"), &document) : nullptr;
  // A missing engine, <Scene> root or <Items> still returns true: there is just nothing to
  // preload.
  if (!engine || !items) return true;
  for (zMetaTag* child : items->Children()) {
    zMetaTag* c = Resolve(child, &document);
    if (!c || !child->NameEquals("MObject")) continue;
    zMetaTag* geometry = Resolve(c->GetTag("Object:Geometry;"), &document);
    if (geometry && geometry->Is(TagType_String) && geometry->TextLength() > 0)
      engine->LoadGeometry(zString(geometry->Text()), true);
  }
  return true;
}

bool zSceneFromMetaFileStoreGroup(zScene& scene, const zString& path, bool store_group, int32_t flags,
                                  zGroup** group) {
  if (group) *group = nullptr;
  zMetaFile document;
  if (!document.Load(path)) {
    ZLOG_ERROR("zScene::FromMetaFileStoreGroup") << "Could not load scene '" << path << "'.\n";
    return false;
  }
  zMetaTag* root = nullptr;
  // Takes the first root that resolves to <Scene>, skipping roots before it.
  for (zMetaTag* t : document.Roots()) {
    zMetaTag* r = document.Resolve(t);
    if (r && r->NameEquals("Scene")) {
      root = r;
      break;
    }
  }
  if (!root) {
    ZLOG_ERROR("zScene::FromMetaFileStoreGroup") << "No <Scene> tag in '" << path << "', nothing read.\n";
    return false;
  }
  zGroup* created = nullptr;
  if (!zSceneFromMetaTagStoreGroup(scene, &document, root, store_group, flags, 0, &created)) return false;
  // Replaces the group name the reader took from the document's file name with the path given
  // here.
  if (created) created->SetName(path);
  if (group) *group = created;
  return true;
}

// --- writing -----------------------------------------------------------------------------------

zMetaTag* zSceneAsMetaTag(zScene& scene, zMetaFile*, const zGroup* filter, int32_t flags) {
  // Built with nothrow allocation: a failed root returns null, while failed children are dropped
  // by Add. The caller owns the returned tag.
  zMetaTag* tag = new (std::nothrow) zMetaTag("Scene");
  if (!tag) return nullptr;
  // An item is written only if its kind bit is in flags and, when a filter is given, it is a
  // member of that group.
  auto passes = [&](const zMItem* item) {
    return item && (flags & KindFlag(item->Type())) != 0 && (!filter || filter->IsMember(item));
  };
  if (!scene.shader_libraries.empty()) {
    zMetaTag* shader = new (std::nothrow) zMetaTag("Shader");
    for (const zString& path : scene.shader_libraries) Add(shader, new (std::nothrow) zMetaTag("Include", path.CStr()));
    Add(tag, shader);
  }
  // The script is written only when a script file is set.
  if (!scene.Script().ScriptFile().IsEmpty()) Add(tag, scene.Script().AsMetaTag(nullptr));

  zMetaTag* items = new (std::nothrow) zMetaTag("Items");
  // Items are written cameras first, then objects, lights and triggers; written records them for
  // the link, skin and group passes below.
  const std::vector<zMItem*>* lists[] = {&scene.Cameras(), &scene.Objects(), &scene.Lights(), &scene.Triggers()};
  std::vector<zMItem*> written;
  for (const auto* list : lists)
    for (zMItem* item : *list)
      if (passes(item)) {
        Add(items, zMItemKindAsMetaTag(*item));
        written.push_back(item);
      }
  Add(tag, items);

  // Links: the written items whose parent was written too.
  zMetaTag* links = new (std::nothrow) zMetaTag("Links");
  // A link is kept only when the parent's item was written too; each parent lookup scans written,
  // so the pass is quadratic in the item count.
  for (zMItem* item : written) {
    zItem* parent_core = item->Core()->Link();
    if (!parent_core) continue;
    for (zMItem* parent : written) {
      if (parent->Core() != parent_core) continue;
      zMetaTag* link = new (std::nothrow) zMetaTag("Link");
      if (link) {
        // The item's current scene UID is written, which the reader treats as a file UID: it must
        // stay within kSceneMaxFileUID to be loaded back.
        Add(link, new (std::nothrow) zMetaTag("Item", item->UID()));
        Add(link, new (std::nothrow) zMetaTag("Link", parent->UID()));
        Add(links, link);
      }
      break;
    }
  }
  Add(tag, links);

  // Skins: the bound bones of the written objects whose bone item was written too.
  zMetaTag* skins = nullptr;
  for (zMItem* item : written) {
    if (item->Type() != kItemTypeObject) continue;
    const std::vector<zSkinBone>& bones = static_cast<zMObject*>(item)->Object()->SkinBones();
    zMetaTag* skin = nullptr;
    for (size_t i = 0; i < bones.size(); ++i) {
      // Bones whose item is unset or was not written are left out, so a skin refers only to items
      // present in this tag.
      if (!bones[i].item || std::find(written.begin(), written.end(), bones[i].item) == written.end()) continue;
      // The <Skin> is created on its first kept bone, so objects with none produce no tag.
      if (!skin) {
        skin = new (std::nothrow) zMetaTag("Skin");
        if (!skin) break;
        Add(skin, new (std::nothrow) zMetaTag("UId", item->UID()));
      }
      zMetaTag* bone = new (std::nothrow) zMetaTag("Bone");
      if (!bone) {
        ZLOG_ERROR("zScene::AsMetaTag") << "Failed to allocate bone tag.\n";
        continue;
      }
      Add(bone, new (std::nothrow) zMetaTag("Index", static_cast<int32_t>(i)));
      Add(bone, new (std::nothrow) zMetaTag("UId", bones[i].item->UID()));
      // i is the bone's index in SkinBones, which the reader checks against the geometry's bone
      // count.
      Add(bone, zMetaMatrix4Tag(bones[i].bind, "BindMatrix"));
      Add(skin, bone);
    }
    if (!skin) continue;
    if (!skins) skins = new (std::nothrow) zMetaTag("Skins");
    if (skins) Add(skins, skin);
    else delete skin;
  }
  // skins stays null when no object had a kept bone; Add then writes no <Skins>.
  Add(tag, skins);

  // Paths are written only when the flag is set and the AI world has at least one.
  if ((flags & kFlagLoadPath) != 0 && !scene.AIWorld().Paths().empty()) Add(tag, scene.AIWorld().AsMetaTag());

  if ((flags & kFlagLoadGroup) != 0) {
    zMetaTag* groups = new (std::nothrow) zMetaTag("Groups");
    // Every group is written, each with its Id, but only members that pass the item filter; a
    // group can thus be written with no members.
    for (zGroup* g : scene.Groups()) {
      if (!g) continue;
      zMetaTag* gt = new (std::nothrow) zMetaTag("Group");
      if (!gt) continue;
      Add(gt, new (std::nothrow) zMetaTag("Id", g->Name().CStr()));
      for (zMItem* m : g->Members())
        if (passes(m)) Add(gt, new (std::nothrow) zMetaTag("Item", m->UID()));
      Add(groups, gt);
    }
    Add(tag, groups);
  }

  if ((flags & kFlagLoadGlobals) != 0) {
    zMetaTag* globals = new (std::nothrow) zMetaTag("Globals");
    Add(globals, ColorTag(scene.background_color, "BackgroundColor"));
    Add(globals, ColorTag(scene.ambient_color, "AmbientColor"));
    Add(globals, new (std::nothrow) zMetaTag("AmbientIntensity", scene.ambient_intensity));
    Add(globals, new (std::nothrow) zMetaTag("TargetExposure", scene.target_exposure));
    // Omitted at exactly 1, which the reader's reset restores.
    if (scene.visualisation_scale != 1.0f)
      Add(globals, new (std::nothrow) zMetaTag("VisualisationScale", scene.visualisation_scale));
    Add(globals, new (std::nothrow) zMetaTag("FogNear", scene.fog_near));
    Add(globals, new (std::nothrow) zMetaTag("FogFar", scene.fog_far));
    Add(globals, ColorTag(scene.fog_color, "FogColor"));
    Add(tag, globals);
  }

  // Written whenever a current camera is set, whatever the flags; the reader accepts it only with
  // both the settings and camera flags.
  if (zMCamera* camera = scene.CurrentCamera())
    Add(tag, new (std::nothrow) zMetaTag("CurrentCamera", camera->Name().CStr()));
  if ((flags & kFlagLoadCollision) != 0) Add(tag, scene.Collision().AsMetaTag());
  if ((flags & kFlagLoadPhysic) != 0)
    Add(tag, scene.Dynamics().AsMetaTag([](void*, const TauItem* body) {
      const zMItem* item = static_cast<const zMItem*>(body->Owner());
      return item ? item->UID() : -1;
    }, nullptr));
  return tag;
}

bool zSceneSaveToFile(zScene& scene, const zString& path) {
  zMetaFile document;
  // Every kind and section is written, with no group filter.
  zMetaTag* tag = zSceneAsMetaTag(scene, &document, nullptr, kFlagLoadAll);
  if (!tag) {
    ZLOG_ERROR("zScene::SaveToFile") << "Failed to build scene '" << path << "'.\n";
    return false;
  }
  // The document takes the tag as its root before saving; the result is whatever Save returns.
  document.AddRoot(tag);
  return document.Save(path);
}
