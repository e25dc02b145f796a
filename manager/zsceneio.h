#pragma once
// Scene files: reading a <Scene> ZML tag into a zScene (in whole or in part,
// optionally collecting what it creates into a new group) and writing a
// scene back.
//
// Reading adds to what the scene holds. Item UIDs written in the file
// (0 ... max) are remapped to base + UID, where base is the scene's UID
// counter when the load starts; the counter moves past max + 1 reserved
// UIDs. Links and groups refer to items by their file UIDs. Items start
// inactive unless their MItem says "Active". File UIDs above
// kSceneMaxFileUID are treated as corrupt, so a huge UID cannot make the
// reader reserve gigabytes.
//
//   zScene scene(&engine, &master);
//   if (!zSceneFromFile(scene, "dev/Home.zms")) { ... }
//   scene.Setup(); scene.Reset();

#include <cstdint>

#include "framework/data_structure/zstring.h"

class zScene;
class zGroup;
class zMetaFile;
class zMetaTag;

// Load flags (script FlagLoadCamera ...), OR-ed.
enum : int32_t {
  kFlagLoadCamera = 1,
  kFlagLoadLight = 2,
  kFlagLoadObject = 4,
  kFlagLoadTrigger = 8,
  kFlagLoadGroup = 16,
  kFlagLoadSettings = 32,
  kFlagLoadMotion = 64,
  kFlagLoadGlobals = 128,
  kFlagLoadCollision = 256,
  kFlagLoadPhysic = 512,
  kFlagLoadPath = 1024,
  kFlagLoadAll = -1,
};

// Largest file UID a scene file may use.
inline constexpr int32_t kSceneMaxFileUID = 1 << 20;
// Proxy loads nest at most this deep; deeper proxies are not instantiated.
inline constexpr int32_t kSceneMaxProxyDepth = 8;

// SceneFromFile: loads the file and reads its first root tag with every
// flag. False when the file cannot be loaded or parsed, or when that tag is
// not <Scene>.
bool zSceneFromFile(zScene& scene, const zString& path);

// ScenePreloadResources: loads the file and, into the engine's cache, the
// geometry of every "MObject" under <Items>; creates nothing in the scene.
// False only when the file cannot be loaded.
bool zScenePreloadResources(zScene& scene, const zString& path);

// SceneFromFileStoreGroup: loads the file and reads its root <Scene> tag.
// With store_group, every created item joins a new group named after the
// path, returned through group (null otherwise). False when the file cannot
// be loaded or has no <Scene> root.
bool zSceneFromMetaFileStoreGroup(zScene& scene, const zString& path, bool store_group, int32_t flags,
                                  zGroup** group = nullptr);

// The reader. proxy_depth > 0 for proxy loads (tool-specific items are
// always skipped then). False only when tag is not <Scene> (or the scene's
// UID counter cannot hold the reserved UIDs); bad items, links and groups
// are logged and skipped.
bool zSceneFromMetaTagStoreGroup(zScene& scene, zMetaFile* document, zMetaTag* tag, bool store_group,
                                 int32_t flags, int32_t proxy_depth = 0, zGroup** group = nullptr);

// The writer: a new <Scene> tag (caller owns it) holding the items that pass
// the group filter (null: all) and the kind flags, and the links, groups,
// globals and current camera.
zMetaTag* zSceneAsMetaTag(zScene& scene, zMetaFile* document, const zGroup* filter = nullptr,
                          int32_t flags = kFlagLoadAll);
// zSceneAsMetaTag into a new document, saved to path.
bool zSceneSaveToFile(zScene& scene, const zString& path);
