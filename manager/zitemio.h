#pragma once
// ZML form of scene items: the core transform ("Item"), the item record
// ("MItem") and the kinds' core parts ("Camera", "Light", "Object"), plus
// the kind tags the scene file lists under <Items> ("MCamera", "MLight",
// "MObject", "Trigger").
//
// Readers return false when the tag's name is not theirs; children of other
// names log "Unknown tag '<name>' in <Kind>." and are skipped. Values of the
// wrong type read as -999 (numbers) or an empty string. Writers return a new
// tag (caller owns it) or null.

#include <cstdint>

class zMetaFile;
class zMetaTag;
class zItem;
class zMItem;
class zCamera;
class zLight;
class zObject;

// "Item": position, rotation, scale, orientation, rotation order, target,
// item flags and offset. Every matrix is stale afterwards.
bool zItemFromMetaTag(zItem& item, zMetaFile* document, zMetaTag* tag);
zMetaTag* zItemAsMetaTag(zItem& item, const char* name = "Item");

// "MItem": name, file UID (into file_uid; the item's own UID is left alone),
// activity, flags, initial matrix, priority, logic frequency, script unit,
// proxy fields. False when the tag is not "MItem" or no valid UID (>= 0)
// was read.
bool zMItemFromMetaTag(zMItem& item, zMetaFile* document, zMetaTag* tag, int32_t* file_uid);
zMetaTag* zMItemAsMetaTag(zMItem& item);

// "Camera" (near below 0.2 reads as 0.2) and "Light" (near at least 0.1,
// volume range <= 0 reads as 500).
bool zCameraFromMetaTag(zCamera& camera, zMetaFile* document, zMetaTag* tag);
zMetaTag* zCameraAsMetaTag(zCamera& camera);
bool zLightFromMetaTag(zLight& light, zMetaFile* document, zMetaTag* tag);
zMetaTag* zLightAsMetaTag(zLight& light);
// "Object": "CacheGeometry" first (absent or non-zero: the geometry is shared
// through the engine's cache; 0: a private copy), then the transform,
// "Geometry" (loaded through the engine) and "Occluder" (always cached).
// The writer names the geometries by the paths they were loaded from.
bool zObjectFromMetaTag(zObject& object, zMetaFile* document, zMetaTag* tag);
zMetaTag* zObjectAsMetaTag(zObject& object);

// Kind tags: "MCamera", "MLight", "MObject" or "Trigger" according to the
// item's type, holding "MItem" and the core part. file_uid as for MItem
// (-1 when the kind tag has no valid MItem). The reader is true once the
// kind's tag matched.
bool zMItemKindFromMetaTag(zMItem& item, zMetaFile* document, zMetaTag* tag, int32_t* file_uid);
zMetaTag* zMItemKindAsMetaTag(zMItem& item);
// The kind tag name of an item type, or null.
const char* zMItemKindTagName(int32_t type);
