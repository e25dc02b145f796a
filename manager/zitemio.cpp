/*
 * Reads and writes scene items as metadata tag trees, one reader/writer pair per layer: the
 * transform (Item), the scene entry (MItem), camera, light and object data, and a top-level kind
 * tag that wraps an MItem with its type's data. Each reader walks the children of its tag,
 * resolves each child through the document before reading it, matches on the child's own name,
 * warns about names it does not know and keeps going, so later duplicates replace earlier ones.
 * Writers build a new tag with nothrow allocation, return null when that fails and skip any child
 * that failed to build. Enum-like fields travel as names whose table position is the stored
 * integer.
 */
#include "manager/zitemio.h"

#include <cmath>
#include <new>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zmitem.h"
#include "manager/zobject.h"
#include "manager/zscene.h"

namespace {

// With no document, resolution gets no root list to search.
zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}
// Non-finite values (a real that overflowed) read like values of the wrong type.
float Number(const zMetaTag* tag) {
  // Callers store the result as it is unless they clamp it; for example a non-finite camera ZNear
  // becomes -999 and is then raised to 0.2.
  float v = tag->AsReal();
  return std::isfinite(v) ? v : -999.0f;
}
// A non-integer tag yields -999; as a UId that makes the uid negative, so the MItem reader returns
// false.
int32_t Integer(const zMetaTag* tag) { return tag->Is(TagType_Integer) ? tag->Integer() : -999; }
// A non-string tag yields an empty string, which matches no name in the tables below, so name
// lookups warn and keep the field's prior value.
zString Text(const zMetaTag* tag) { return tag->Is(TagType_String) ? zString(tag->Text()) : zString(); }
// A switch tag: present without a value, or an integer other than 0.
bool Switch(const zMetaTag* tag) { return tag->Is(TagType_Integer) ? tag->Integer() != 0 : true; }

// The vector is seeded with the current color, so anything zMetaReadVector does not overwrite
// keeps the color's prior components.
void ReadColor(const zMetaTag* tag, zRenderColor& c) {
  zVector v{c.r, c.g, c.b, c.a};
  zMetaReadVector(tag, v);
  c = {v.x, v.y, v.z, v.w};
}
zMetaTag* ColorTag(const zRenderColor& c, const char* name) {
  return zMetaVectorTag(zVector{c.r, c.g, c.b, c.a}, name, true);
}

// Shared warning for an unrecognized child; it names the reporting function, the child tag and the
// enclosing tag kind, and reading continues.
void Unknown(const char* from, const zMetaTag* tag, const char* kind) {
  ZLOG_WARNING(from) << "Unknown tag '" << tag->NameString() << "' in <" << kind << ">.\n";
}

// Adds child to parent when both exist (a failed allocation drops the child).
void Add(zMetaTag* parent, zMetaTag* child) {
  if (parent && child) parent->AddChild(child);
}

// Each table's position is the integer stored in the item, so entries must stay in enum order; the
// orientation table has no entry for the external method, which the writer maps to "Matrix".
const char* const kOrientationNames[] = {"Euler", "Matrix", "Quaternion"};
// Seven entries, one for each order 0 to 6; the default order value 4 maps to "YXZ".
const char* const kRotationOrderNames[] = {"ZYX", "YZX", "ZXY", "XZY", "YXZ", "XYZ", "XY"};
const char* const kLightTypeNames[] = {"None", "Point", "Parallel", "Spot", "Area"};
const char* const kShadowNames[] = {"None", "PMap", "Map"};
const char* const kFalloffNames[] = {"Linear", "InvDist", "InvDist2"};

// Exact, case-sensitive comparison against each entry; the first match gives the index and no
// match gives -1, which every caller treats as "warn and keep the current value".
template <int N>
int32_t IndexOf(const char* const (&names)[N], const zString& s) {
  for (int i = 0; i < N; ++i)
    if (s == names[i]) return i;
  return -1;
}
template <int N>
const char* NameOf(const char* const (&names)[N], int32_t i) {
  return (i >= 0 && i < N) ? names[i] : names[0];
}

}  // namespace

// --- Item --------------------------------------------------------------------------------------

bool zItemFromMetaTag(zItem& item, zMetaFile* document, zMetaTag* tag) {
  // Any other tag name, or a null tag, is rejected before the item is touched.
  if (!tag || !tag->NameEquals("Item")) return false;
  // Defaults, then what the file gives; the orientation parts are applied
  // together at the end so that the method switch cannot overwrite them.
  zVector position, rotation, scale{1.0f, 1.0f, 1.0f, 1.0f}, target, target_offset;
  zQuaternion quaternion;
  zMatrix3 rotation_matrix;
  zMatrix4 offset;
  int32_t method = kOrientationEuler, order = kItemRotationOrderDefault;
  bool has_target = false, invisible = false, position_only = false;
  // The loop only collects values into locals; nothing reaches the item until every child has been
  // read.
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    // Names come from the unresolved child while values come from the resolved one, so a reference
    // tag is matched by its own name.
    if (child->NameEquals("Position")) {
      zMetaReadVector(c, position);
    } else if (child->NameEquals("Rotation")) {
      zMetaReadVector(c, rotation);
    } else if (child->NameEquals("Scale")) {
      zMetaReadVector(c, scale);
    } else if (child->NameEquals("OrientationQuaternion")) {
      zMetaReadQuaternion(c, quaternion);
    } else if (child->NameEquals("OrientationMatrix")) {
      zMetaReadMatrix3(c, rotation_matrix, document);
    } else if (child->NameEquals("OrientationMethod")) {
      // An unknown or non-string method keeps the Euler default.
      zString s = Text(c);
      int32_t i = IndexOf(kOrientationNames, s);
      if (i < 0) {
        ZLOG_WARNING("zItem::FromMetaTag") << "Unknown orientation method '" << s << "'.\n";
      } else {
        method = i;
      }
    } else if (child->NameEquals("RotationOrder")) {
      zString s = Text(c);
      int32_t i = IndexOf(kRotationOrderNames, s);
      if (i < 0) {
        ZLOG_WARNING("zItem::FromMetaTag") << "Unknown rotation order '" << s << "'.\n";
      } else {
        order = i;
      }
    } else if (child->NameEquals("Target")) {
      zMetaReadVector(c, target);
    } else if (child->NameEquals("TargetOffsetRotation")) {
      zMetaReadVector(c, target_offset);
    } else if (child->NameEquals("ItemFlag")) {
      // Flags are presence-only children of the raw resolved tag; unrecognized flag names are
      // skipped without a warning.
      for (zMetaTag* flag : c->Children()) {
        if (flag->NameEquals("HasTarget")) has_target = true;
        else if (flag->NameEquals("Invisible")) invisible = true;
        else if (flag->NameEquals("LinkOnlyPosition")) position_only = true;
      }
    } else if (child->NameEquals("OffsetPosition")) {
      // Only the translation entries of the offset are set; with both tags present the later one
      // wins, so OffsetMatrix after OffsetPosition replaces the pivot, while OffsetPosition after
      // OffsetMatrix replaces just its translation.
      zVector p;
      zMetaReadVector(c, p);
      offset.s[3] = p.x, offset.s[7] = p.y, offset.s[11] = p.z;
    } else if (child->NameEquals("OffsetMatrix")) {
      zMetaReadMatrix4(c, offset, document);
    } else {
      Unknown("zItem::FromMetaTag", child, "Item");
    }
  }
  // The order matters: the rotation matrix is stored, then switching to Euler or quaternion
  // derives angles and quaternion from it, and then the file's Rotation and OrientationQuaternion
  // (or their defaults) replace those derived parts.
  item.SetRotationOrder(order);
  item.SetRotationMatrix(rotation_matrix);
  item.SetOrientationMethod(method);
  item.SetRotation(rotation);
  item.SetQuaternion(quaternion);
  item.SetPosition(position);
  item.SetScale(scale);
  // Alpha is not part of the file, so loading always restores full opacity.
  item.SetAlpha(1.0f);
  item.SetOffsetMatrix(offset);
  item.SetTargetOffsetRotation(target_offset);
  // A Target read without the HasTarget flag is discarded and the item is left with no target.
  if (has_target) {
    item.SetTarget(target);
  } else {
    item.SetNoTarget();
  }
  item.SetInvisible(invisible);
  item.SetLinkInheritsPositionOnly(position_only);
  // The setters above already mark things stale; this marks the item and every descendant stale
  // once more after all parts are in place.
  item.Invalidate();
  return true;
}

// The writer emits every part; the order of children does not matter to the reader, which matches
// by name.
zMetaTag* zItemAsMetaTag(zItem& item, const char* name) {
  zMetaTag* tag = new (std::nothrow) zMetaTag(name);
  if (!tag) return nullptr;
  Add(tag, zMetaVectorTag(item.Position(), "Position"));
  Add(tag, zMetaVectorTag(item.Rotation(), "Rotation"));
  Add(tag, zMetaVectorTag(item.Scale(), "Scale"));
  Add(tag, zMetaQuaternionTag(item.Quaternion(), "OrientationQuaternion"));
  Add(tag, zMetaMatrix3Tag(item.RotationMatrix(), "OrientationMatrix"));
  int32_t method = item.OrientationMethod();
  // External orientation has no file name, so it is saved as the matrix method with the stored
  // rotation matrix.
  if (method > kOrientationQuaternion) method = kOrientationMatrix;  // external: keep the matrix
  Add(tag, new (std::nothrow) zMetaTag("OrientationMethod", NameOf(kOrientationNames, method)));
  Add(tag, new (std::nothrow) zMetaTag("RotationOrder", NameOf(kRotationOrderNames, item.RotationOrder())));
  // Target is written only when active, but HasTarget is also added as a flag below, which the
  // reader needs before it will apply the target.
  if (item.HasTarget()) Add(tag, zMetaVectorTag(item.Target(), "Target"));
  Add(tag, zMetaVectorTag(item.TargetOffsetRotation(), "TargetOffsetRotation"));
  // The ItemFlag tag is omitted when no flag is set, which reads back as all three flags off.
  if (item.HasTarget() || item.IsInvisible() || item.LinkInheritsPositionOnly()) {
    zMetaTag* flags = new (std::nothrow) zMetaTag("ItemFlag");
    if (flags) {
      if (item.HasTarget()) Add(flags, new (std::nothrow) zMetaTag("HasTarget"));
      if (item.IsInvisible()) Add(flags, new (std::nothrow) zMetaTag("Invisible"));
      if (item.LinkInheritsPositionOnly()) Add(flags, new (std::nothrow) zMetaTag("LinkOnlyPosition"));
      tag->AddChild(flags);
    }
  }
  Add(tag, zMetaMatrix4Tag(item.OffsetMatrix(), "OffsetMatrix"));
  return tag;
}

// --- MItem -------------------------------------------------------------------------------------

bool zMItemFromMetaTag(zMItem& item, zMetaFile* document, zMetaTag* tag, int32_t* file_uid) {
  // A rejected tag leaves the caller's uid at -1.
  if (file_uid) *file_uid = -1;
  if (!tag || !tag->NameEquals("MItem")) return false;
  // These fields are reset first because their tags are presence-only: a file that omits Active,
  // ToolSpecific or Proxy must read back as off.
  item.tool_specific = false;
  item.SetActiveByte(false);
  item.ClearInitialMatrix();
  item.is_proxy = false;
  item.proxy_uri.Clear();
  item.proxy_group.Clear();
  item.proxy_parameter_item.Clear();
  int32_t uid = -1;
  uint32_t flags = 0;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Id")) {
      item.SetName(Text(c));
    } else if (child->NameEquals("UId")) {
      // The last UId child wins; a non-integer value becomes -999 and makes the whole read report
      // failure.
      uid = Integer(c);
    } else if (child->NameEquals("Active")) {
      // Presence alone activates the item; any value on the tag is ignored.
      item.SetActiveByte(true);
    } else if (child->NameEquals("ToolSpecific")) {
      item.tool_specific = true;
    } else if (child->NameEquals("Billboard")) {
      flags |= kItemFlagBillboard;
    } else if (child->NameEquals("SolveOverlap")) {
      flags |= kItemFlagSolveOverlap;
    } else if (child->NameEquals("Ghost")) {
      flags |= kItemFlagGhost;
    } else if (child->NameEquals("InitialMatrix")) {
      zMatrix4 m;
      zMetaReadMatrix4(c, m, document);
      item.SetInitialMatrix(m);
    } else if (child->NameEquals("Priority")) {
      item.SetPriorityValue(Number(c));
    } else if (child->NameEquals("ScriptLogicFq")) {
      item.SetLogicFrequency(Number(c));
    } else if (child->NameEquals("ScriptUnit")) {
      // The current script is closed before the new unit is loaded from the tag.
      item.Script().Close();
      item.Script().FromMetaTag(document, c);
    } else if (child->NameEquals("GColItem")) {
      // Collision shapes load their meshes through the scene's mesh loader with the item's scene
      // as context.
      item.Collision().FromMetaTag(c, &zScene::LoadCollisionMesh, item.Scene());
    } else if (child->NameEquals("TauItem")) {
      item.Body().FromMetaTag(c);
    } else if (child->NameEquals("Proxy")) {
      item.is_proxy = true;
    } else if (child->NameEquals("ProxyScene")) {
      item.proxy_uri = Text(c);
    } else if (child->NameEquals("ProxyGroup")) {
      item.proxy_group = Text(c);
    } else if (child->NameEquals("ProxyFlag")) {
      // A non-integer flag stores -999.
      item.proxy_load_flags = Integer(c);
    } else if (child->NameEquals("ProxyRootParamTo")) {
      item.proxy_parameter_item = Text(c);
    } else if (child->NameEquals("MotionPlayer")) {
      item.MotionPlayer().FromMetaTag(document, c);
    } else {
      Unknown("zMItem::FromMetaTag", child, "MItem");
    }
  }
  // Only the three file-controlled flags are cleared and then set from what was read; every other
  // item flag keeps its value.
  item.SetItemFlags(kItemFlagBillboard | kItemFlagSolveOverlap | kItemFlagGhost, false);
  item.SetItemFlags(flags, true);
  if (file_uid) *file_uid = uid;
  // The fields above are applied even when this returns false; false only means no valid
  // non-negative UId was found.
  return uid >= 0;
}

zMetaTag* zMItemAsMetaTag(zMItem& item) {
  zMetaTag* tag = new (std::nothrow) zMetaTag("MItem");
  if (!tag) return nullptr;
  Add(tag, new (std::nothrow) zMetaTag("Id", item.Name().CStr()));
  // The uid is always written, so a saved item reads back as valid when its UID is non-negative.
  Add(tag, new (std::nothrow) zMetaTag("UId", item.UID()));
  if (item.IsActive()) Add(tag, new (std::nothrow) zMetaTag("Active"));
  if (item.tool_specific) Add(tag, new (std::nothrow) zMetaTag("ToolSpecific"));
  if (item.ItemFlags() & kItemFlagBillboard) Add(tag, new (std::nothrow) zMetaTag("Billboard"));
  if (item.ItemFlags() & kItemFlagSolveOverlap) Add(tag, new (std::nothrow) zMetaTag("SolveOverlap"));
  if (item.ItemFlags() & kItemFlagGhost) Add(tag, new (std::nothrow) zMetaTag("Ghost"));
  if (item.HasInitialMatrix()) Add(tag, zMetaMatrix4Tag(item.InitialMatrix(), "InitialMatrix"));
  Add(tag, new (std::nothrow) zMetaTag("Priority", item.Priority()));
  Add(tag, new (std::nothrow) zMetaTag("ScriptLogicFq", item.LogicFrequency()));
  // Optional sections are written only when they carry data: a script with a file, at least one
  // collision shape, or a physic mode other than none.
  if (!item.Script().ScriptFile().IsEmpty()) Add(tag, item.Script().AsMetaTag(nullptr));
  if (item.Collision().ShapeCount() > 0) Add(tag, item.Collision().AsMetaTag());
  if (item.PhysicMode() != kPhysicModeNone) Add(tag, item.Body().AsMetaTag());
  // Scene and group are written even when empty whenever the item is a proxy; the parameter target
  // only when set.
  if (item.is_proxy) {
    Add(tag, new (std::nothrow) zMetaTag("Proxy"));
    Add(tag, new (std::nothrow) zMetaTag("ProxyScene", item.proxy_uri.CStr()));
    Add(tag, new (std::nothrow) zMetaTag("ProxyGroup", item.proxy_group.CStr()));
    Add(tag, new (std::nothrow) zMetaTag("ProxyFlag", item.proxy_load_flags));
    if (!item.proxy_parameter_item.IsEmpty())
      Add(tag, new (std::nothrow) zMetaTag("ProxyRootParamTo", item.proxy_parameter_item.CStr()));
  }
  // The motion player is always written; a null result is dropped by Add.
  Add(tag, item.MotionPlayer().AsMetaTag());
  return tag;
}

// --- Camera ------------------------------------------------------------------------------------

bool zCameraFromMetaTag(zCamera& camera, zMetaFile* document, zMetaTag* tag) {
  if (!tag || !tag->NameEquals("Camera")) return false;
  // Only f-stop and focal distance reset to zero here; every other camera field keeps its previous
  // value when its tag is absent.
  camera.f_stop = 0.0f;
  camera.focal_distance = 0.0f;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Item")) {
      // The camera is itself the transform, so the Item child loads straight into it.
      zItemFromMetaTag(camera, document, c);
    } else if (child->NameEquals("ZNear")) {
      float n = Number(c);
      // The near plane is clamped to at least 0.2: a file value of 0.05 loads as 0.2, as does a
      // bad value read as -999.
      camera.z_near = n < 0.2f ? 0.2f : n;
    } else if (child->NameEquals("ZFar")) {
      camera.z_far = Number(c);
    } else if (child->NameEquals("ZoomFactor")) {
      camera.zoom_factor = Number(c);
    } else if (child->NameEquals("ViewportOrigin")) {
      zMetaReadVector2(c, camera.viewport_origin, document);
    } else if (child->NameEquals("ViewportSize")) {
      zMetaReadVector2(c, camera.viewport_size, document);
    } else if (child->NameEquals("Orthographic")) {
      // "Orthographic" with no value turns it on, and with an integer 0 turns it off; the writer
      // only emits the bare tag when it is on.
      camera.orthographic = Switch(c);
    } else if (child->NameEquals("OrthographicWidth")) {
      camera.orthographic_width = Number(c);
    } else if (child->NameEquals("OrthographicHeight")) {
      camera.orthographic_height = Number(c);
    } else if (child->NameEquals("FStop")) {
      camera.f_stop = Number(c);
    } else if (child->NameEquals("FocalDistance")) {
      camera.focal_distance = Number(c);
    } else {
      Unknown("zCamera::FromMetaTag", child, "Camera");
    }
  }
  // The camera read always succeeds once the tag name matches, whatever its children contained.
  return true;
}

zMetaTag* zCameraAsMetaTag(zCamera& camera) {
  zMetaTag* tag = new (std::nothrow) zMetaTag("Camera");
  if (!tag) return nullptr;
  Add(tag, zItemAsMetaTag(camera));
  Add(tag, new (std::nothrow) zMetaTag("ZNear", camera.z_near));
  Add(tag, new (std::nothrow) zMetaTag("ZFar", camera.z_far));
  Add(tag, new (std::nothrow) zMetaTag("ZoomFactor", camera.zoom_factor));
  Add(tag, zMetaVector2Tag(camera.viewport_origin, "ViewportOrigin"));
  Add(tag, zMetaVector2Tag(camera.viewport_size, "ViewportSize"));
  // Leaving the tag out when off reads back as off only if the camera's flag was already off,
  // since the reader does not reset it.
  if (camera.orthographic) Add(tag, new (std::nothrow) zMetaTag("Orthographic"));
  Add(tag, new (std::nothrow) zMetaTag("OrthographicWidth", camera.orthographic_width));
  Add(tag, new (std::nothrow) zMetaTag("OrthographicHeight", camera.orthographic_height));
  Add(tag, new (std::nothrow) zMetaTag("FStop", camera.f_stop));
  Add(tag, new (std::nothrow) zMetaTag("FocalDistance", camera.focal_distance));
  return tag;
}

// --- Light -------------------------------------------------------------------------------------

bool zLightFromMetaTag(zLight& light, zMetaFile* document, zMetaTag* tag) {
  if (!tag || !tag->NameEquals("Light")) return false;
  // These defaults apply before reading, so an absent or rejected Type or Shadow leaves a point
  // light without shadows; range, colors, angles and falloff are not reset.
  light.type = kLightPoint;
  light.shadow_mode = kLightShadowNone;
  light.volume_range = 500.0f;
  light.clip_distance = 300.0f;
  light.shadow_bias = 0.01f;
  light.shadow_distribution = 0.9f;
  light.shadow_range = 100.0f;
  light.volumetric = false;
  light.volumetric_sample_step = 0.5f;
  light.volumetric_thickness = 8.0f;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Item")) {
      zItemFromMetaTag(light, document, c);
    } else if (child->NameEquals("Type")) {
      zString s = Text(c);
      int32_t i = IndexOf(kLightTypeNames, s);
      if (i < 0) ZLOG_WARNING("zLight::FromMetaTag") << "Bogus light type '" << s << "'.\n";
      else light.type = i;
    } else if (child->NameEquals("Range")) {
      light.range = Number(c);
    } else if (child->NameEquals("VolumeRange")) {
      float r = Number(c);
      // Zero, negative and bad values fall back to 500; for example -999 from a non-finite value
      // loads as 500.
      light.volume_range = r <= 0.0f ? 500.0f : r;
    } else if (child->NameEquals("ClipDistance")) {
      light.clip_distance = Number(c);
    } else if (child->NameEquals("ProjectionMap")) {
      // The texture itself is loaded by the renderer side from this name.
      light.projection_map = Text(c);
    } else if (child->NameEquals("Diffuse")) {
      ReadColor(c, light.diffuse_color);
    } else if (child->NameEquals("Specular")) {
      ReadColor(c, light.specular_color);
    } else if (child->NameEquals("DiffuseIntensity")) {
      light.diffuse_intensity = Number(c);
    } else if (child->NameEquals("SpecularIntensity")) {
      light.specular_intensity = Number(c);
    } else if (child->NameEquals("ConeAngle")) {
      light.cone_angle = Number(c);
    } else if (child->NameEquals("EdgeAngle")) {
      light.edge_angle = Number(c);
    } else if (child->NameEquals("Shader")) {
      light.shader_name = Text(c);
    } else if (child->NameEquals("ZNear")) {
      float n = Number(c);
      // Near distance is clamped to at least 0.1, so 0.02 loads as 0.1.
      light.near_distance = n < 0.1f ? 0.1f : n;
    } else if (child->NameEquals("Shadow")) {
      zString s = Text(c);
      int32_t i = IndexOf(kShadowNames, s);
      if (i < 0) ZLOG_WARNING("zLight::FromMetaTag") << "Bogus light shadow '" << s << "'.\n";
      else light.shadow_mode = i;
    } else if (child->NameEquals("ShadowBias")) {
      light.shadow_bias = Number(c);
    } else if (child->NameEquals("ShadowDistribution")) {
      light.shadow_distribution = Number(c);
    } else if (child->NameEquals("ShadowRange")) {
      light.shadow_range = Number(c);
    } else if (child->NameEquals("Falloff")) {
      zString s = Text(c);
      int32_t i = IndexOf(kFalloffNames, s);
      if (i < 0) ZLOG_WARNING("zLight::FromMetaTag") << "Bogus light falloff '" << s << "'.\n";
      else light.falloff = i;
    } else if (child->NameEquals("Volumetric")) {
      // Presence alone enables volumetrics, whatever value the tag holds; the writer emits the tag
      // only when enabled.
      light.volumetric = true;
    } else if (child->NameEquals("VolumetricSampleStep")) {
      light.volumetric_sample_step = Number(c);
    } else if (child->NameEquals("VolumetricThickness")) {
      light.volumetric_thickness = Number(c);
    } else {
      Unknown("zLight::FromMetaTag", child, "Light");
    }
  }
  // Derived light values are recomputed once, after every field from the file has been set.
  light.UpdateDerived();
  return true;
}

zMetaTag* zLightAsMetaTag(zLight& light) {
  zMetaTag* tag = new (std::nothrow) zMetaTag("Light");
  if (!tag) return nullptr;
  Add(tag, zItemAsMetaTag(light));
  Add(tag, new (std::nothrow) zMetaTag("Type", NameOf(kLightTypeNames, light.type)));
  Add(tag, new (std::nothrow) zMetaTag("Range", light.range));
  Add(tag, new (std::nothrow) zMetaTag("VolumeRange", light.volume_range));
  Add(tag, new (std::nothrow) zMetaTag("ClipDistance", light.clip_distance));
  // Empty projection map and shader names are left out, which reads back as the empty string the
  // reader already produces.
  if (!light.projection_map.IsEmpty())
    Add(tag, new (std::nothrow) zMetaTag("ProjectionMap", light.projection_map.CStr()));
  Add(tag, ColorTag(light.diffuse_color, "Diffuse"));
  Add(tag, ColorTag(light.specular_color, "Specular"));
  Add(tag, new (std::nothrow) zMetaTag("DiffuseIntensity", light.diffuse_intensity));
  Add(tag, new (std::nothrow) zMetaTag("SpecularIntensity", light.specular_intensity));
  Add(tag, new (std::nothrow) zMetaTag("ConeAngle", light.cone_angle));
  Add(tag, new (std::nothrow) zMetaTag("EdgeAngle", light.edge_angle));
  if (!light.shader_name.IsEmpty()) Add(tag, new (std::nothrow) zMetaTag("Shader", light.shader_name.CStr()));
  Add(tag, new (std::nothrow) zMetaTag("ZNear", light.near_distance));
  Add(tag, new (std::nothrow) zMetaTag("Shadow", NameOf(kShadowNames, light.shadow_mode)));
  Add(tag, new (std::nothrow) zMetaTag("ShadowBias", light.shadow_bias));
  Add(tag, new (std::nothrow) zMetaTag("ShadowDistribution", light.shadow_distribution));
  Add(tag, new (std::nothrow) zMetaTag("ShadowRange", light.shadow_range));
  Add(tag, new (std::nothrow) zMetaTag("Falloff", NameOf(kFalloffNames, light.falloff)));
  if (light.volumetric) Add(tag, new (std::nothrow) zMetaTag("Volumetric"));
  Add(tag, new (std::nothrow) zMetaTag("VolumetricSampleStep", light.volumetric_sample_step));
  Add(tag, new (std::nothrow) zMetaTag("VolumetricThickness", light.volumetric_thickness));
  return tag;
}

// --- Object ------------------------------------------------------------------------------------

bool zObjectFromMetaTag(zObject& object, zMetaFile* document, zMetaTag* tag) {
  // A non-matching tag leaves the object untouched, including its cache choice.
  if (!tag || !tag->NameEquals("Object")) return false;
  // The cache choice is read first: it decides how "Geometry" loads.
  object.cache_geometry = true;
  for (zMetaTag* child : tag->Children()) {
    if (!child->NameEquals("CacheGeometry")) continue;
    zMetaTag* c = Resolve(child, document);
    if (c) object.cache_geometry = Integer(c) != 0;
  }
  Korvane* engine = object.Engine();
  // The second pass reads everything else; the CacheGeometry branch is empty because the first
  // pass handled it.
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Item")) {
      zItemFromMetaTag(object, document, c);
    } else if (child->NameEquals("CacheGeometry")) {
    } else if (child->NameEquals("Geometry") || child->NameEquals("Occluder")) {
      const bool occluder = child->NameEquals("Occluder");
      zString uri = Text(c);
      // An empty reference is warned about and skipped, leaving any geometry already assigned in
      // place.
      if (uri.Length() == 0) {
        ZLOG_WARNING("zObject::FromMetaTag") << "Empty geometry reference in <Object>.\n";
        continue;
      }
      // Without an engine nothing can be loaded, so geometry tags are skipped silently.
      if (!engine) continue;
      // Occluders always load with caching requested, whatever CacheGeometry says; a later
      // Geometry or Occluder tag replaces the pointer from an earlier one.
      zGeometry* g = engine->LoadGeometry(uri, occluder || object.cache_geometry);
      (occluder ? object.occluder : object.geometry) = g;
    } else {
      Unknown("zObject::FromMetaTag", child, "Object");
    }
  }
  return true;
}

namespace {
// A geometry is referenced by its source path when it has one, otherwise by its name.
zString GeometryReference(const zGeometry* g) { return g->source_path.Length() ? g->source_path : g->name; }
}  // namespace

zMetaTag* zObjectAsMetaTag(zObject& object) {
  zMetaTag* tag = new (std::nothrow) zMetaTag("Object");
  if (!tag) return nullptr;
  // Only the non-default choice is written, as an integer 0; absence reads back as true.
  if (!object.cache_geometry) Add(tag, new (std::nothrow) zMetaTag("CacheGeometry", static_cast<int32_t>(0)));
  Add(tag, zItemAsMetaTag(object));
  if (object.geometry)
    Add(tag, new (std::nothrow) zMetaTag("Geometry", GeometryReference(object.geometry).CStr()));
  if (object.occluder)
    Add(tag, new (std::nothrow) zMetaTag("Occluder", GeometryReference(object.occluder).CStr()));
  return tag;
}

// --- skin motions ------------------------------------------------------------------------------

namespace {

// Each HierarchyMotion child gets its own motion object; other tag names are warned about and
// skipped.
void ReadSkinMotions(zMObject& object, zMetaFile* document, zMetaTag* tag) {
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (!child->NameEquals("HierarchyMotion")) {
      ZLOG_WARNING("zMObject::FromMetaTag") << "Unexpected tag '" << child->NameString() << "' in <SkinMotion>.\n";
      continue;
    }
    zHierarchyMotion* motion = new (std::nothrow) zHierarchyMotion;
    if (!motion) {
      ZLOG_ERROR("zMObject::FromMetaTag") << "Failed to allocate hierarchy motion.\n";
      continue;
    }
    // Only a motion that parsed is passed to the object; a failed parse frees it here so nothing
    // is kept.
    if (motion->FromMetaTag(document, c))
      object.AddSkinMotion(motion);
    else
      delete motion;
  }
}

zMetaTag* SkinMotionsAsMetaTag(const zMObject& object) {
  // With no motions, no SkinMotion tag is produced at all, so the caller's Add drops the null.
  if (object.SkinMotions().empty()) return nullptr;
  zMetaTag* tag = new (std::nothrow) zMetaTag("SkinMotion");
  if (!tag) return nullptr;
  for (const zHierarchyMotion* m : object.SkinMotions()) Add(tag, m->AsMetaTag());
  return tag;
}

}  // namespace

// --- kinds -------------------------------------------------------------------------------------

const char* zMItemKindTagName(int32_t type) {
  // Maps an item type to its top-level tag name; any other type yields null, which makes both kind
  // functions reject the item.
  switch (type) {
    case kItemTypeCamera: return "MCamera";
    case kItemTypeObject: return "MObject";
    case kItemTypeLight: return "MLight";
    case kItemTypeTrigger: return "Trigger";
    default: return nullptr;
  }
}

bool zMItemKindFromMetaTag(zMItem& item, zMetaFile* document, zMetaTag* tag, int32_t* file_uid) {
  // Reset so a rejected tag or a kind tag without an MItem child reports -1.
  if (file_uid) *file_uid = -1;
  const char* kind = zMItemKindTagName(item.Type());
  if (!tag || !kind || !tag->NameEquals(kind)) return false;
  // The warning source drops the leading 'M' of the kind: "MCamera" gives "zMCamera::FromMetaTag",
  // while "Trigger" would give "zMrigger", hence the override below.
  zString from = zString("zM") + (kind + 1) + "::FromMetaTag";
  if (item.Type() == kItemTypeTrigger) from = "zTrigger::FromMetaTag";
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    // Each MItem child resets and rewrites the uid, so the last one decides what the caller sees.
    if (child->NameEquals("MItem")) {
      zMItemFromMetaTag(item, document, c, file_uid);
    } else if (item.Type() == kItemTypeCamera && child->NameEquals("Camera")) {
      zCameraFromMetaTag(*static_cast<zCamera*>(item.Core()), document, c);
    } else if (item.Type() == kItemTypeLight && child->NameEquals("Light")) {
      zLightFromMetaTag(*static_cast<zLight*>(item.Core()), document, c);
    } else if (item.Type() == kItemTypeObject && child->NameEquals("Object")) {
      zObjectFromMetaTag(*static_cast<zObject*>(item.Core()), document, c);
    } else if (item.Type() == kItemTypeTrigger && child->NameEquals("Item")) {
      // Triggers have no data type of their own and store just the transform of their core.
      zItemFromMetaTag(*item.Core(), document, c);
    } else if (item.Type() == kItemTypeObject && child->NameEquals("SkinMotion")) {
      ReadSkinMotions(static_cast<zMObject&>(item), document, c);
    } else {
      Unknown(from.CStr(), child, kind);
    }
  }
  // Success here only means the kind tag matched; the caller checks file_uid to learn whether a
  // valid uid was read.
  return true;
}

zMetaTag* zMItemKindAsMetaTag(zMItem& item) {
  const char* kind = zMItemKindTagName(item.Type());
  if (!kind) return nullptr;
  zMetaTag* tag = new (std::nothrow) zMetaTag(kind);
  if (!tag) return nullptr;
  // The MItem block comes first, then the type's data; a failed sub-tag is simply missing from the
  // result.
  Add(tag, zMItemAsMetaTag(item));
  switch (item.Type()) {
    case kItemTypeCamera: Add(tag, zCameraAsMetaTag(*static_cast<zCamera*>(item.Core()))); break;
    case kItemTypeLight: Add(tag, zLightAsMetaTag(*static_cast<zLight*>(item.Core()))); break;
    case kItemTypeObject:
      Add(tag, zObjectAsMetaTag(*static_cast<zObject*>(item.Core())));
      Add(tag, SkinMotionsAsMetaTag(static_cast<zMObject&>(item)));
      break;
    // Trigger, the only remaining kind that passes the name check above, writes just its core
    // transform as an Item tag.
    default: Add(tag, zItemAsMetaTag(*item.Core())); break;
  }
  return tag;
}
