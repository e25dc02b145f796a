// Resource loading: geometry, textures, sounds and pictures, shared by path
// within the current resource set.
#include <new>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/metafile/zmetafile.h"
#include "framework/system/zactivity.h"

namespace {

// Returns a normalised copy of the path, leaving the caller's string untouched. Geometries, sounds
// and textures are named and looked up in a set under this key.
zString Normalised(const zString& path) {
  zString key(path);
  key.NormalizePath();
  return key;
}

// The path relative to the mounted data, as resources are keyed. The mount
// root is only known once the file-system layer mounts data; until then a
// path is its own key.
zString StripMountRoot(const zString& path) { return path; }

// An empty path counts as missing without asking the file system. The loaders use this answer to
// decide whether to call a locate hook.
bool Exists(const zString& path) { return !path.IsEmpty() && zFileExists(path); }

// Every tag named "Priority", in document order (children after their
// parent), sets the texture's priority: a real as it is, an integer
// converted, anything else -999. The last one wins.
void ApplyTextureAttributes(zTexture* texture, const zMetaTagList& tags, int depth) {
  if (depth > 64) return;  // documents are trees; bound the walk anyway
  for (zMetaTag* tag : tags) {
    if (tag->NameEquals("Priority")) {
      if (tag->Is(TagType_Real)) texture->priority = tag->Real();
      else if (tag->Is(TagType_Integer)) texture->priority = static_cast<float>(tag->Integer());
      else texture->priority = -999.0f;
    }
    // Children are walked after their parent has been applied. So a nested Priority overrides its
    // parent's, and a later sibling's subtree overrides an earlier one.
    ApplyTextureAttributes(texture, tag->Children(), depth + 1);
  }
}

}  // namespace

// Searches the current set only, from the front. Loads add at the front, so when several
// geometries share a key the newest one is returned.
zGeometry* Korvane::FindGeometry(const zString& key) const {
  for (auto* n = current_set_->geometries.First(); n; n = n->next)
    if (n->value->name == key) return n->value;
  return nullptr;
}

zSound* Korvane::FindSound(const zString& key) const {
  for (auto* n = current_set_->sounds.First(); n; n = n->next)
    if (n->value->name == key) return n->value;
  return nullptr;
}

// A texture matches either by the file its picture was read from or by its name, whichever comes
// first in the current set's list.
zTexture* Korvane::FindTextureForLoad(const zString& file, const zString& key) const {
  for (auto* n = current_set_->textures.First(); n; n = n->next) {
    zTexture* t = n->value;
    if (t->picture.source_path == file || t->Name() == key) return t;
  }
  return nullptr;
}

zTexture* Korvane::FindTexture(const zString& name) const {
  for (auto* n = current_set_->textures.First(); n; n = n->next)
    if (n->value->Name() == name) return n->value;
  return nullptr;
}

// Looks the key up first unless use_cache is false. For a missing file, the locate hook may then
// rewrite the path, and the lookup is repeated under the new key. Otherwise a geometry is created,
// added to the set and named before the read, so a failed read still returns an empty named
// geometry. Null comes back only when allocation or insertion fails.
zGeometry* Korvane::LoadGeometry(const zString& path, bool use_cache, bool keep_in_set, bool defer_setup) {
  zActivityScope activity(kActivityCore);
  zEngineState& s = State();
  zString key = Normalised(path);
  zString raw(path);
  zGeometry* geometry = nullptr;
  if (use_cache) {
    geometry = FindGeometry(key);
  } else {
    zLog << "Ignoring geometry cache for '" << path << "'.\n";
  }
  if (!geometry) {
    // Remembered so the later check can skip the file system. That check is still repeated because
    // the locate hook may have rewritten raw.
    bool exists = Exists(raw);
    if (!exists && s.locate_geometry) {
      s.locate_geometry(raw);
      key = StripMountRoot(Normalised(raw));
      geometry = FindGeometry(key);
    }
    if (!geometry) {
      geometry = new (std::nothrow) zGeometry(this);
      if (!geometry || !current_set_->geometries.AddFront(geometry)) {
        delete geometry;
        ZLOG_ERROR("Korvane::LoadGeometry") << "Could not allocate new geometry.\n";
        AfterLoad();
        return nullptr;
      }
      // Named by the key, which after a located path comes from the hook's rewritten path, not the
      // caller's.
      geometry->name = key;
      geometry->owner = current_set_;
      if (exists || Exists(raw)) {
        geometry->source_path = raw;
        if (geometry->Load(raw)) {
          if (s.geometry_loaded) s.geometry_loaded(geometry);
        } else {
          ZLOG_ERROR("Korvane::LoadGeometry") << "Failed to load geometry from '" << raw << "'.\n";
        }
      } else {
        ZLOG_ERROR("Korvane::LoadGeometry") << "Failed to locate '" << key << "', could not load geometry.\n";
      }
      // Taken back out of the set after the read, so later cached loads cannot find it. Its owner
      // is cleared to match.
      if (!keep_in_set) {
        current_set_->geometries.RemoveValue(geometry);
        geometry->owner = nullptr;
      }
      // Setup runs whether or not the read succeeded.
      if (!defer_setup) SetupGeometry(geometry);
    }
  }
  AfterLoad();
  return geometry;
}

// Added at the front, so name searches meet the newest texture first. A null or empty name falls
// back to "tx". Returns null, leaving nothing in the set, if allocation or insertion fails.
zTexture* Korvane::CreateTexture(const char* name, int32_t storage_format, int32_t sizing_mode, bool full_size,
                                 float priority) {
  zTexture* texture = new (std::nothrow) zTexture(this);
  if (!texture) return nullptr;
  if (!current_set_->textures.AddFront(texture)) {
    delete texture;
    return nullptr;
  }
  texture->owner = current_set_;
  texture->picture.name = (name && *name) ? name : "tx";
  texture->storage_format = storage_format;
  texture->sizing_mode = sizing_mode;
  if (full_size) texture->flags |= kTextureFullSize;
  texture->priority = priority;
  return texture;
}

zTexture* Korvane::CreateCanvasTexture(int32_t width, int32_t height) {
  zTexture* texture = CreateTexture(nullptr, kTextureRGBA8, 0, false, 0.5f);
  if (!texture) return nullptr;
  texture->flags |= kTextureKeepPixels | kTextureFullSize;
  if (!texture->picture.Allocate(width, height))
    ZLOG_ERROR("Korvane::CreateCanvasTexture") << "bad canvas size " << width << "x" << height << ".\n";
  SetupTexture(texture);
  return texture;
}

zTexture* Korvane::CreateSizedTexture(int32_t width, int32_t height, bool full_size) {
  zTexture* texture = CreateTexture(nullptr, kTextureRGBA8, 0, full_size, 0.5f);
  if (!texture) return nullptr;
  if (!texture->picture.Allocate(width, height))
    ZLOG_ERROR("Korvane::CreateSizedTexture") << "bad texture size " << width << "x" << height << ".\n";
  SetupTexture(texture);
  return texture;
}

void Korvane::DeleteTexture(zTexture* texture) { delete texture; }

// Unlike geometries and sounds, the file used for the existence check, the lookup and the content
// is the normalised key itself, not the caller's raw path. An empty path returns null before
// AfterLoad is reached.
zTexture* Korvane::LoadTexture(const zString& path, bool use_cache, bool keep_in_set, float priority,
                               bool defer_setup) {
  zActivityScope activity(kActivityScene3D);
  zEngineState& s = State();
  if (path.IsEmpty()) return nullptr;
  zString key = Normalised(path);
  zString file(key);
  zTexture* texture = nullptr;
  bool found = false;
  if (use_cache) {
    texture = FindTextureForLoad(file, key);
    found = texture != nullptr;
  }
  if (!found && !Exists(file) && s.locate_texture) {
    s.locate_texture(file);
    // Even a bypassing load takes a texture the hook's path already names.
    key = StripMountRoot(Normalised(file));
    texture = FindTexture(key);
    found = texture != nullptr;
  }
  if (found) {
    // A cached texture is passed to SetupTexture again on every non-deferred load while auto setup
    // is on.
    if (s.auto_setup && !defer_setup) SetupTexture(texture);
  } else {
    // The texture is created and kept even when its content cannot be read, because the result of
    // SetTextureContent is not checked.
    texture = CreateTexture(key.CStr(), kTextureRGBA8, 0, false, 0.5f);
    if (!texture) {
      ZLOG_ERROR("Korvane::LoadTexture") << "Could not allocate new texture.\n";
    } else {
      zString side_file = file.WithExtension(".zmd");
      if (Exists(side_file)) {
        zMetaFile attributes;
        if (attributes.Load(side_file)) {
          zLog << "Loading texture '" << key << "' engine attributes.\n";
          ApplyTextureAttributes(texture, attributes.Roots(), 0);
        }
      }
      SetTextureContent(texture, file);
      // Only a non-default priority overrides the side file. A .zmd Priority of 0.9 survives a
      // call with 0.5, but a call with 0.2 leaves 0.2.
      if (priority != 0.5f) texture->priority = priority;
      if (!keep_in_set) {
        current_set_->textures.RemoveValue(texture);
        texture->owner = nullptr;
      }
      if (s.auto_setup && !defer_setup) SetupTexture(texture);
    }
  }
  AfterLoad();
  return texture;
}

// Returns false for a null texture or for an empty or missing path. The picture reader is tried
// first. When it fails or is skipped (the "mpg" extension), the renderer's file loader is tried
// instead. The content hook fires only when one of them succeeds.
bool Korvane::SetTextureContent(zTexture* texture, const zString& path) {
  if (!texture || path.IsEmpty()) return false;
  if (!Exists(path)) return false;
  // Set before reading, so it stays set even when both readers fail.
  texture->picture.source_path = path;
  bool loaded = false;
  zString extension = path.Extension();
  if (extension == "mpg") {
    ZLOG_ERROR("Korvane::SetTextureContent") << "no video stream support for '" << path << "' in this build.\n";
  } else {
    zString name = texture->picture.name;  // the picture reader must not rename the texture
    loaded = texture->picture.Load(path);
    texture->picture.name = name;
    texture->picture.source_path = path;
  }
  if (!loaded && !renderer_->LoadTextureFile(texture, path)) return false;
  if (State().texture_content) State().texture_content(texture);
  return true;
}

// Follows the LoadGeometry path, but always uses the cache and always keeps the sound in the set.
// Setup depends only on auto_setup.
zSound* Korvane::LoadSound(const zString& path) {
  zActivityScope activity(kActivityMixer);
  zEngineState& s = State();
  if (path.IsEmpty()) return nullptr;
  zString key = Normalised(path);
  zString raw(path);
  zSound* sound = FindSound(key);
  if (!sound) {
    bool exists = Exists(raw);
    if (!exists && s.locate_sound) {
      s.locate_sound(raw);
      key = StripMountRoot(Normalised(raw));
      sound = FindSound(key);
    }
    if (!sound) {
      sound = new (std::nothrow) zSound(this);
      if (!sound || !current_set_->sounds.AddFront(sound)) {
        delete sound;
        sound = nullptr;
        ZLOG_ERROR("Korvane::LoadSound") << "Could not allocate new sound.\n";
      } else {
        sound->name = key;
        sound->owner = current_set_;
        zLog << "Loading sound '" << key << "'.\n";
        if (exists || Exists(raw)) {
          sound->source_path = raw;
          if (sound->Load(raw)) {
            if (s.sound_loaded) s.sound_loaded(sound);
          } else {
            ZLOG_ERROR("Korvane::LoadSound") << "Failed to load sound from '" << raw << "'.\n";
          }
        } else {
          ZLOG_ERROR("Korvane::LoadSound") << "Failed to locate '" << key << "', could not load sound.\n";
        }
        if (s.auto_setup) SetupSound(sound);
      }
    }
  }
  AfterLoad();
  return sound;
}

// Pictures are keyed by the path exactly as given, with no normalising and no locate hook. A
// failed read still yields a picture, which is kept when keep_in_set is true. The early returns
// skip AfterLoad.
zPicture* Korvane::LoadPicture(const zString& path, bool use_cache, bool keep_in_set) {
  zActivityScope activity(kActivityScene2D);
  if (path.IsEmpty()) return nullptr;
  if (use_cache) {
    for (auto* n = current_set_->pictures.First(); n; n = n->next)
      if (n->value->name == path) return n->value;
  }
  zPicture* picture = new (std::nothrow) zPicture;
  if (!picture) return nullptr;
  picture->name = path;
  if (picture->Load(path)) {
    if (State().picture_loaded) State().picture_loaded(picture);
  }
  // Reassigned after the read, so the cache key remains the caller's path whatever Load left in
  // name. The conversion below runs even when the read failed.
  picture->name = path;
  AfterLoad();
  picture->ConvertToDefaultFormat();
  if (keep_in_set) {
    if (!current_set_->pictures.AddFront(picture)) {
      delete picture;
      return nullptr;
    }
    picture->owner = current_set_;
  }
  return picture;
}

// Removes only the first (newest) picture with exactly this name. Uncached loads can leave several
// that share it, and each call removes one. Listeners hear of the deletion while the object still
// exists.
bool Korvane::UnloadPicture(const zString& path) {
  for (auto* n = current_set_->pictures.First(); n; n = n->next) {
    if (n->value->name == path) {
      zPicture* picture = n->value;
      current_set_->pictures.Remove(n);
      picture->owner = nullptr;
      NotifyListeners(kEngineEventPictureDeleted, picture);
      delete picture;
      return true;
    }
  }
  return false;
}
