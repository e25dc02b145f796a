/*
 * Resolves ':'-separated tag paths against a tag list, one name at a time. Walk hashes each name
 * while scanning for its end, looks it up with the list's Find and descends into node children.
 * Shortcuts met mid-path go through ResolveShortcut, which re-walks the shortcut's own path from
 * the root list. The two functions pass one depth counter between them, so chains and
 * self-references stop at kMaxShortcutDepth.
 */
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Shortcut chains (a shortcut naming a shortcut) and shortcuts that name
// themselves are cut off at this depth.
constexpr int kMaxShortcutDepth = 32;

// Declared ahead because Walk and ResolveShortcut call each other.
zMetaTag* Walk(const zMetaTagList& list, const char* path, const zMetaTagList* root, bool warn, int depth);

zMetaTag* ResolveShortcut(zMetaTag* tag, const zMetaTagList* root, int depth) {
  while (tag && tag->Type() == TagType_Shortcut) {
    // With depth starting at 0, a chain of 32 shortcuts resolves and the 33rd step returns null;
    // nested walks start from the caller's depth.
    if (++depth > kMaxShortcutDepth) return nullptr;
    tag = Walk(*root, tag->Text(), root, false, depth);
  }
  return tag;
}

zMetaTag* Walk(const zMetaTagList& list, const char* path, const zMetaTagList* root, bool warn, int depth) {
  if (!path || !*path) return nullptr;
  const zMetaTagList* current = &list;
  const char* p = path;
  while (*p == ':') ++p;
  // A path made only of separators, such as "::;", names nothing.
  if (*p == ';') return nullptr;
  for (;;) {
    if (*p == 0) {
      if (warn) ZLOG_ERROR("zMetaTag::GetTagEx") << "unexpected end of path'" << path << "'.\n";
      return nullptr;
    }
    const char* q = p;
    uint32_t hash = 0;
    while (*q && *q != ':' && *q != ';') {
      // Bytes are widened through signed char, so bytes above 0x7f add negative amounts.
      hash = hash * 37u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*q)));
      ++q;
    }
    int length = static_cast<int>(q - p);
    // The low bit of the hash is forced on before the look-up, so an accumulated 36 is searched as
    // 37.
    zMetaTag* found = current->Find(p, length, hash | 1u);
    if (!found) {
      if (warn) zLog << "!! Error '" << zString(p, q) << "' in '" << path << "' not found.\n";
      return nullptr;
    }
    p = q;
    if (*p == ';') return found;
    // A last name without ';' is still returned, only with a warning.
    if (*p == 0) {
      if (warn) ZLOG_WARNING("zMetaTag::GetTagEx") << "incomplete path '" << path << "' (missing ';').\n";
      return found;
    }
    while (*p == ':') ++p;
    // Separators just before ';' are accepted, so "A:;" returns A, while "A:" fails below.
    if (*p == ';') return found;
    if (*p == 0) {
      if (warn) ZLOG_ERROR("zMetaTag::GetTagEx") << "unexpected end of path'" << path << "'.\n";
      return nullptr;
    }
    zMetaTag* node = found;
    if (found->Type() == TagType_Shortcut && root) {
      node = ResolveShortcut(found, root, depth);
      if (!node) {
        // Only the outermost walk logs this; walks started by ResolveShortcut run with depth above
        // 0, whatever warn says.
        if (depth == 0)
          ZLOG_ERROR("zMetaTag::GetTagEx") << "failed runtime ZML shortcut resolution '" << found->Text() << "'.\n";
        return nullptr;
      }
    }
    // Type 1 and scalar tags end the walk, so "Count:X;" on an integer fails.
    if (node->Type() != TagType_Node) {
      if (warn) ZLOG_WARNING("zMetaTag::GetTagEx") << "'" << path << "' is deeper than lowest tree node.\n";
      return nullptr;
    }
    current = &node->Children();
  }
}

}  // namespace

zMetaTag* zMetaGetTag(const zMetaTagList& list, const char* path, const zMetaTagList* shortcut_root, bool warn) {
  return Walk(list, path, shortcut_root, warn, 0);
}

zMetaTag* zMetaGetTypedTag(const zMetaTagList& list, const char* path, int32_t type,
                           const zMetaTagList* shortcut_root, bool warn) {
  zMetaTag* tag = Walk(list, path, shortcut_root, warn, 0);
  return tag && tag->Type() == type ? tag : nullptr;
}

zMetaTag* zMetaResolve(zMetaTag* tag, const zMetaTagList* root) {
  // Non-shortcuts, and calls without a root, come back unchanged.
  if (!tag || !root || tag->Type() != TagType_Shortcut) return tag;
  return ResolveShortcut(tag, root, 0);
}
