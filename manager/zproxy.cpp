// Proxy items: an item that stands for a whole scene file, instantiated into
// its own scene when the scene is set up.
#include "framework/data_structure/zlinkedlist.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager/zgroup.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"

namespace {

// Copies by name: for each source parameter, AddParameter gives the target entry, whose kind and
// all three value fields are overwritten. A null from AddParameter skips that parameter.
void CopyParameters(const zScriptUnit& from, zScriptUnit& to) {
  for (zLinkedList::Iterator it(from.Parameters()); it.Valid(); it.Advance()) {
    auto* p = static_cast<zScriptParameter*>(it.Current());
    zScriptParameter* q = to.AddParameter(p->name);
    if (!q) continue;
    q->kind = p->kind;
    q->integer = p->integer;
    q->real = p->real;
    q->text = p->text;
  }
}

}  // namespace

bool zMItem::DoProxy() {
  zScene* scene = Scene();
  // Resolution happens at most once per item: proxy_resolved is set before any load is tried, so a
  // failed load or a depth refusal is not tried again.
  if (!scene || !is_proxy || proxy_resolved || proxy_uri.IsEmpty()) return false;
  proxy_resolved = true;
  // With no group name given, the new group takes the proxy item's name.
  if (proxy_group.IsEmpty()) proxy_group = Name();
  // Files that name each other as proxies would instantiate without end.
  if (proxy_depth + 1 > kSceneMaxProxyDepth) {
    ZLOG_ERROR("zMItem::DoProxy") << "Proxy item '" << Name() << "' not instantiating '" << proxy_uri
                                  << "': proxies nested more than " << kSceneMaxProxyDepth << " deep.\n";
    return false;
  }
  ZLOG_HEADING() << "Item '" << Name() << "' instantiating '" << proxy_uri << "'.\n\n";

  zMetaFile document;
  // Only the first root tag is used, and it must be a Scene tag.
  zMetaTag* root = document.Load(proxy_uri) ? document.Resolve(document.Roots().First()) : nullptr;
  if (!root || !root->NameEquals("Scene")) {
    ZLOG_ERROR("zMItem::DoProxy") << "Proxy item could not spawn '" << proxy_uri << "', failed to load file.\n";
    return false;
  }
  zGroup* group = nullptr;
  // The depth passed is one deeper, so proxies inside the loaded file are checked against the
  // limit at their own nesting level.
  if (!zSceneFromMetaTagStoreGroup(*scene, &document, root, true, proxy_load_flags, proxy_depth + 1, &group) ||
      !group)
    return false;

  group->SetName(proxy_group);
  // The loaded items are placed relative to the proxy item's world transform.
  group->OffsetMatrix(Core()->WorldMatrix());
  // Set-up runs before the reset, so the reset syncs collision and physics to items that are
  // already set up.
  scene->GroupSetup(group);
  scene->GroupReset(group);

  // The proxy item's own script parameters are handed to the named item of the loaded group, so
  // one proxy can configure its instance.
  if (!proxy_parameter_item.IsEmpty()) {
    zMItem* target = group->Find(proxy_parameter_item);
    if (!target) {
      ZLOG_ERROR("zMItem::DoProxy") << "'" << Name() << "' cannot root script parameters to item '"
                                    << proxy_parameter_item << "' as it does not exist.\n";
    } else {
      if (target->Script().ScriptFile().IsEmpty())
        ZLOG_WARNING("zMItem::DoProxy") << "'" << Name() << "' rooting script parameters to non-scripted item '"
                                        << proxy_parameter_item << "'.\n";
      CopyParameters(Script(), target->Script());
    }
  }

  // Every other group that holds the proxy item also gets the new members and constraints, so
  // operations on those groups reach the instantiated items.
  for (zGroup* g : scene->Groups()) {
    if (!g || g == group || !g->IsMember(this)) continue;
    for (zMItem* m : group->Members()) g->Add(m);
    for (TauConstraint* c : group->Constraints()) g->AddConstraint(c);
  }
  return true;
}
