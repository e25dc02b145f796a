/*
 * Holds one owned zMotion pointer per bone index and converts the table to and from a ZML tag
 * tree. Reading clears the table and resolves each child through the document's roots. It sizes
 * the table from "Count" and fills slots from "Entry" children, so an entry seen before a valid
 * count is rejected as out of bound. Writing rebuilds the same shape, leaves out empty slots, and
 * answers either a complete tag or null.
 */
#include "manager/zhierarchymotion.h"

#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Without a document zMetaResolve gets no root list.
zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}

}  // namespace

zMotion* zHierarchyMotion::At(int32_t index) const {
  return (index >= 0 && index < Count()) ? motions_[index] : nullptr;
}

bool zHierarchyMotion::SetCount(int32_t count) {
  if (count < 0 || count > kHierarchyMotionMaxCount) return false;
  // Motions past the new size are deleted before resize drops their slots, and growing fills new
  // slots with null. For example, shrinking from 4 to 2 deletes the motions in slots 2 and 3.
  for (int32_t i = count; i < Count(); ++i) delete motions_[i];
  motions_.resize(static_cast<size_t>(count), nullptr);
  return true;
}

bool zHierarchyMotion::Set(int32_t index, zMotion* motion) {
  if (index < 0 || index >= Count()) return false;
  // The replaced motion is deleted, so each slot owns at most one motion.
  delete motions_[index];
  motions_[index] = motion;
  return true;
}

void zHierarchyMotion::Clear() {
  for (zMotion* m : motions_) delete m;
  motions_.clear();
}

bool zHierarchyMotion::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  Clear();
  name_.Clear();
  if (!tag) return false;
  bool has_id = false, has_count = false;
  for (zMetaTag* child : tag->Children()) {
    // The tag name is tested on the unresolved child, while values are read from the resolved tag
    // c.
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Id")) {
      if (c->Is(TagType_String)) name_ = zString(c->Text(), c->Text() + c->TextLength()), has_id = true;
    } else if (child->NameEquals("Count")) {
      // Each "Count" resizes the table and overwrites has_count. A later invalid count therefore
      // makes the whole read fail at the end, even after entries were stored.
      has_count = c->Is(TagType_Integer) && SetCount(c->Integer());
    } else if (child->NameEquals("Entry")) {
      zMetaTag* index_tag = c->Children().Find("Index");
      zMetaTag* motion_tag = c->Children().Find("Motion");
      index_tag = index_tag ? Resolve(index_tag, document) : nullptr;
      motion_tag = motion_tag ? Resolve(motion_tag, document) : nullptr;
      if (!index_tag || !index_tag->Is(TagType_Integer) || !motion_tag) {
        ZLOG_ERROR("zHierarchyMotion::FromMetaTag") << "Incomplete hierarchy entry tag.\n";
        continue;
      }
      const int32_t index = index_tag->Integer();
      // With Count 3, indices 0 to 2 are stored and index 3 is skipped.
      if (!has_count || index < 0 || index >= Count()) {
        ZLOG_ERROR("zHierarchyMotion::FromMetaTag") << "Motion index out of bound.\n";
        continue;
      }
      zMotion* motion = new (std::nothrow) zMotion;
      if (!motion) {
        ZLOG_ERROR("zHierarchyMotion::FromMetaTag") << "Failed to allocate new motion.\n";
        continue;
      }
      motion->FromMetaTag(document, motion_tag);
      // Set deletes any motion an earlier entry stored at the same index, so the last entry for an
      // index wins.
      Set(index, motion);
    } else {
      ZLOG_WARNING("zHierarchyMotion::FromMetaTag") << "Unknown tag '" << child->NameString()
                                                    << "' in <HierarchyMotion>.\n";
    }
  }
  if (!has_id) ZLOG_WARNING("zHierarchyMotion::FromMetaTag") << "Motion has no id.\n";
  if (!has_count) {
    ZLOG_ERROR("zHierarchyMotion::FromMetaTag") << "Incomplete hierarchy motion tag, no valid <Count>.\n";
    // Without a valid count everything read so far is discarded, stored motions included.
    Clear();
    return false;
  }
  return true;
}

zMetaTag* zHierarchyMotion::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("HierarchyMotion");
  if (!tag) return nullptr;
  // "Id" is always written, from name_'s text even when empty. "Count" keeps the table size, so
  // empty slots come back as null when read.
  bool ok = tag->AddChild(new (std::nothrow) zMetaTag("Id", name_.CStr())) != nullptr;
  ok = ok && tag->AddChild(new (std::nothrow) zMetaTag("Count", Count())) != nullptr;
  for (int32_t i = 0; ok && i < Count(); ++i) {
    // Empty slots get no "Entry".
    if (!motions_[i]) continue;
    zMetaTag* entry = new (std::nothrow) zMetaTag("Entry");
    zMetaTag* motion = motions_[i]->AsMetaTag();
    // The && chain stops at the first failure. The entry is attached to tag before its children
    // are added, so once attached it is freed together with tag.
    ok = entry && motion && tag->AddChild(entry) && entry->AddChild(new (std::nothrow) zMetaTag("Index", i)) &&
         entry->AddChild(motion);
    if (!ok) {
      // Only pieces not yet attached to a parent are deleted here; attached ones go when tag is
      // deleted below.
      if (entry && !entry->Parent()) delete entry;
      if (motion && !motion->Parent()) delete motion;
    }
  }
  if (!ok) {
    delete tag;
    return nullptr;
  }
  return tag;
}
