// The "Environment" ZML form of a project.
//
//   <Environment=
//     <Name="Game">
//     <ScriptUnit=<Script="project.nut"><Class="Game">>
//     <Scenes=<URI="a.zms"> <Scene=<URI="hud.zml"><Folder="ui"><Type="2d">>>
//     <Folders=<Folder="levels">>
//     <Include=<URI="lib.nut">>
//     <SearchPaths=<Path="extra/">>>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "project/zproject.h"

namespace {

// The string value of a tag (shortcuts resolved), or null.
const char* StringOf(zMetaTag* tag, const zMetaTagList* root) {
  // A null tag short-circuits to null, so callers can pass a `GetTag` result straight in without
  // checking it first.
  zMetaTag* t = tag ? zMetaResolve(tag, root) : nullptr;
  // Tags that resolve to anything but a string, such as `<Count=3>`, give null, and callers skip
  // the entry instead of storing text.
  return t && t->Is(TagType_String) ? t->Text() : nullptr;
}

// Appends unless the list is full (logged once per list and read).
void AppendBounded(std::vector<zString>& list, const char* value, const char* what, bool& warned) {
  // With n entries past `kMaxListEntries` in one list, the first `kMaxListEntries` are kept, the
  // rest are dropped, and one warning is logged for that list.
  if (list.size() < zProject::kMaxListEntries) {
    list.push_back(zString(value));
    return;
  }
  // The caller owns `warned` and keeps one flag per list for the whole read, so repeated
  // `<Folders>` tags add to the same list and share a single warning.
  if (!warned) ZLOG_WARNING("zProject::FromMetaTag") << "Too many entries in <" << what << ">, the rest is ignored.\n";
  warned = true;
}

}  // namespace

// A null tag or a wrong root name returns false before anything is cleared, so the project keeps
// its previous contents. Otherwise every field is emptied first, so a tag missing from the file
// leaves that field empty rather than holding the old value, and the result is always true.
bool zProject::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  if (!tag) return false;
  if (!tag->NameEquals("Environment")) {
    ZLOG_ERROR("zProject::FromMetaTag") << "Could not parse environment. Root tag id is incorrect ("
                                        << tag->NameString() << ").\n";
    return false;
  }
  const zMetaTagList* root = document ? &document->Roots() : nullptr;
  name_.Clear();
  folders_.clear();
  search_paths_.clear();
  ClearDeclarations();
  script_unit_.SetScriptFile(zString());
  script_unit_.SetClass(zString());
  includes_.clear();
  zLog << "Parsing ZML environment...\n";

  bool warned_folders = false, warned_includes = false, warned_paths = false;
  for (zMetaTag* child : tag->Children()) {
    // Names are tested on the unresolved child while content is read from the resolved tag `c`;
    // children that do not resolve are skipped.
    zMetaTag* c = zMetaResolve(child, root);
    if (!c) continue;
    if (child->NameEquals("Name")) {
      if (const char* text = StringOf(c, root)) name_ = text;
    } else if (child->NameEquals("Scenes")) {
      for (zMetaTag* entry : c->Children()) {
        zMetaTag* e = zMetaResolve(entry, root);
        if (!e) continue;
        if (entry->NameEquals("URI")) {
          // A bare `<URI>` entry is always declared as a 3D scene.
          if (const char* uri = StringOf(e, root)) Declare(zString(uri), kProjectScene3D);
        } else if (entry->NameEquals("Scene")) {
          const char* uri = StringOf(e->GetTag("URI;", root), root);
          // A `<Scene>` without a string URI is dropped entirely, even if it has `Folder` and
          // `Type`.
          if (!uri) continue;
          const char* folder = StringOf(e->GetTag("Folder;", root), root);
          const char* type = StringOf(e->GetTag("Type;", root), root);
          // The comparison is case-sensitive: only exactly "2d" makes a 2D scene, while "2D", any
          // other text or a missing `Type` gives 3D.
          bool is2d = type && zString(type) == "2d";
          zProjectSceneDeclaration* d = Declare(zString(uri), is2d ? kProjectScene2D : kProjectScene3D);
          // `Declare` may return null; in that case the folder is discarded.
          if (d && folder) d->folder = folder;
        }
      }
    } else if (child->NameEquals("Folders")) {
      for (zMetaTag* entry : c->Children()) {
        // Only `<Folders>` warns about unknown children; `<Include>` silently skips non-URI
        // children.
        if (!entry->NameEquals("Folder")) {
          ZLOG_WARNING("zProject::FromMetaTag") << "Unknown tag '" << entry->NameString() << "' in <Folders> tag.\n";
          continue;
        }
        if (const char* folder = StringOf(entry, root)) AppendBounded(folders_, folder, "Folders", warned_folders);
      }
    } else if (child->NameEquals("Include")) {
      for (zMetaTag* entry : c->Children())
        if (entry->NameEquals("URI"))
          if (const char* uri = StringOf(entry, root)) AppendBounded(includes_, uri, "Include", warned_includes);
    } else if (child->NameEquals("SearchPaths")) {
      // Any string-valued child is taken as a path whatever its name, so `<Dir="extra/">` counts
      // while `<Count=3>` is skipped as not a string.
      for (zMetaTag* entry : c->Children())
        if (const char* path = StringOf(entry, root)) AppendBounded(search_paths_, path, "SearchPaths", warned_paths);
    } else if (child->NameEquals("ScriptUnit")) {
      script_unit_.FromMetaTag(document, c);
    }
  }
  // Unknown top-level tags are ignored without any log line.
  return true;
}

// Children are written in the fixed order Name, ScriptUnit, Scenes, Folders, Include, SearchPaths,
// and the caller takes the returned tree.
zMetaTag* zProject::AsMetaTag(zMetaFile* document) {
  zMetaTag* env = new (std::nothrow) zMetaTag("Environment");
  if (!env) {
    ZLOG_ERROR("zProject::AsMetaTag") << "Could not create environment root tag to serialize.\n";
    return nullptr;
  }
  // The name is written even when empty.
  env->AddChild(new zMetaTag("Name", name_.CStr()));
  // The script unit is left out when its own serializer returns null.
  if (zMetaTag* unit = script_unit_.AsMetaTag(document)) env->AddChild(unit);
  // Container tags are written even when empty, so reading the result back yields empty lists.
  zMetaTag* scenes = env->AddChild(new zMetaTag("Scenes"));
  for (const zProjectSceneDeclaration* d : declarations_) {
    zMetaTag* scene = scenes->AddChild(new zMetaTag("Scene"));
    scene->AddChild(new zMetaTag("URI", d->uri.CStr()));
    // An empty folder is omitted; reading it back leaves the declaration's folder empty, so the
    // round trip still matches.
    if (!d->folder.IsEmpty()) scene->AddChild(new zMetaTag("Folder", d->folder.CStr()));
    // Every scene is written in the long form with an explicit type, so a bare `a.zms` read as 3D
    // comes back as `<Scene=...<Type="3d">>`.
    scene->AddChild(new zMetaTag("Type", d->type == kProjectScene2D ? "2d" : "3d"));
  }
  zMetaTag* folders = env->AddChild(new zMetaTag("Folders"));
  for (const zString& folder : folders_) folders->AddChild(new zMetaTag("Folder", folder.CStr()));
  zMetaTag* includes = env->AddChild(new zMetaTag("Include"));
  for (const zString& uri : includes_) includes->AddChild(new zMetaTag("URI", uri.CStr()));
  zMetaTag* paths = env->AddChild(new zMetaTag("SearchPaths"));
  for (const zString& path : search_paths_) paths->AddChild(new zMetaTag("Path", path.CStr()));
  return env;
}
