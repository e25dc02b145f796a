// Metafile family: ZML documents and tags for scripts.
//
// Documents made by MetafileNew belong to their handle and are deleted when
// the machine collects it. Every tag handle carries the life record of its
// document: when the document is deleted (or reloaded, which deletes its
// tags) the record dies and the tag handles read as null handles, so no tag
// handle ever points into freed memory.
#include <new>
#include <unordered_map>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// Life records of the documents made by scripts. Never destroyed: a machine
// closed during process exit may still release documents.
std::unordered_map<zMetaFile*, zHandleLife*>& Lives() {
  // The map is keyed by document address and holds one record per document made by MetafileNew.
  // Documents made elsewhere have no entry, so their tags are pushed without a life record.
  static auto* lives = new std::unordered_map<zMetaFile*, zHandleLife*>();
  return *lives;
}

// A null result sends PushTag down its plain-handle branch. This happens for documents not made by
// scripts, and for documents whose record could not be renewed.
zHandleLife* LifeOf(zMetaFile* doc) {
  auto it = Lives().find(doc);
  return it == Lives().end() ? nullptr : it->second;
}

// The document's tags are about to go: kill the record, start a new one.
void RenewLife(zMetaFile* doc) {
  // The old record is marked dead before it is released, so every tag handle still sharing it
  // reads as null. A fresh record then takes its place for tags pushed later. If zHandleLifeNew
  // fails, the entry is erased, LifeOf answers null from then on, and later tags from this
  // document become plain handles.
  auto it = Lives().find(doc);
  if (it == Lives().end()) return;
  it->second->alive = false;
  zHandleLifeRelease(it->second);
  it->second = zHandleLifeNew();
  if (!it->second) Lives().erase(it);
}

// DeleteDocument is installed by OnRegister as the deleter for owned metafile handles and runs
// when such a handle is collected. The record is killed before the document is freed. The entry is
// erased first, so a later document at the same address starts clean with the record MetafileNew
// gives it.
void DeleteDocument(void* object) {
  zMetaFile* doc = static_cast<zMetaFile*>(object);
  auto it = Lives().find(doc);
  if (it != Lives().end()) {
    it->second->alive = false;
    zHandleLifeRelease(it->second);
    Lives().erase(it);
  }
  delete doc;
}

// A tag is tied to a record only when both are present. A null tag, or a missing record, goes to
// zBindPushHandle; a null tag there gives the script a null handle.
void PushTag(HSQUIRRELVM v, zMetaTag* tag, zHandleLife* life) {
  if (life && tag)
    zPushScriptHandleWithLife(v, kHandleMetatag, tag, life);
  else
    zBindPushHandle(v, kHandleMetatag, tag);
}

// Life record of the tag handle at idx (null for borrowed tags).
zHandleLife* HandleLife(HSQUIRRELVM v, SQInteger idx) {
  // The answer is null when zGetScriptHandle finds no handle at idx, or when the handle carries no
  // record.
  zScriptHandle* h = zGetScriptHandle(v, idx);
  return h ? h->life : nullptr;
}

// A new tag named name from the script value at idx; null (logged) for a
// value of another type.
zMetaTag* TagFromValue(HSQUIRRELVM v, const char* name, SQInteger idx) {
  // Booleans become integer tags holding 1 or 0, because no boolean tag type is used here. Script
  // integers are cast to int32_t, so values outside that range do not keep their full value. A
  // failed nothrow allocation also yields null, but without a log line.
  switch (sq_gettype(v, idx)) {
    case OT_NULL: return new (std::nothrow) zMetaTag(name);
    case OT_BOOL: return new (std::nothrow) zMetaTag(name, static_cast<int32_t>(zBindBool(v, idx) ? 1 : 0));
    case OT_INTEGER: return new (std::nothrow) zMetaTag(name, static_cast<int32_t>(zBindInteger(v, idx)));
    case OT_FLOAT: return new (std::nothrow) zMetaTag(name, zBindFloat(v, idx));
    case OT_STRING: return new (std::nothrow) zMetaTag(name, zBindString(v, idx));
    default:
      ZLOG_ERROR("CreateMetatagFromSquirrelStackEntry") << "Cannot convert input Squirrel type to metatag value.\n";
      return nullptr;
  }
}

SQInteger MetafileNew(HSQUIRRELVM v) {
  // If either the document or its record cannot be allocated, the script gets null; deleting a
  // null doc is a no-op. The record is registered before the handle is pushed, so tags taken from
  // the new document are tied to it at once.
  zMetaFile* doc = new (std::nothrow) zMetaFile();
  zHandleLife* life = doc ? zHandleLifeNew() : nullptr;
  if (!life) {
    delete doc;
    return zBindReturnNull(v);
  }
  Lives()[doc] = life;
  // Because the handle is owned, collecting it runs DeleteDocument.
  zBindPushOwnedHandle(v, kHandleMetafile, doc);
  return 1;
}

SQInteger MetafileDelete(HSQUIRRELVM v) {
  // MetafileDelete only reads its argument. The document lives until its owned handle is collected
  // and DeleteDocument runs.
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  (void)doc;
  return 0;
}

SQInteger MetafileLoad(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  const char* file = zBindString(v, 3);
  if (!doc || !file) return zBindReturnBool(v, false);
  // RenewLife runs before Load because loading deletes the document's tags. Killing the record
  // first turns handles to the old tags null. The record is renewed even when Load then fails.
  RenewLife(doc);
  return zBindReturnBool(v, doc->Load(file));
}

SQInteger MetafileSave(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  const char* file = zBindString(v, 3);
  // Short-circuiting means Save is called only when both the document and the file name are
  // present.
  return zBindReturnBool(v, doc && file && doc->Save(file));
}

SQInteger MetafileGetRoots(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  // The array is pushed before the null check, so a null document still returns an empty array
  // rather than null.
  sq_newarray(v, 0);
  if (!doc) return 1;
  zHandleLife* life = LifeOf(doc);
  for (zMetaTag* tag : doc->Roots()) {
    // Each root goes through Resolve before it is pushed. Every pushed root shares the document's
    // single record.
    PushTag(v, doc->Resolve(tag), life);
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger MetafileAddRoot(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  const char* name = zBindString(v, 3);
  // When the name is missing or allocation fails, nothing is added and the script receives a null
  // tag handle.
  zMetaTag* tag = (doc && name) ? new (std::nothrow) zMetaTag(name) : nullptr;
  if (tag) doc->AddRoot(tag);
  PushTag(v, tag, doc ? LifeOf(doc) : nullptr);
  return 1;
}

SQInteger MetafileAddRootWithValue(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  const char* name = zBindString(v, 3);
  // The value comes from stack slot 4. An unsupported value type makes TagFromValue return null,
  // so no root is added.
  zMetaTag* tag = (doc && name) ? TagFromValue(v, name, 4) : nullptr;
  if (tag) doc->AddRoot(tag);
  PushTag(v, tag, doc ? LifeOf(doc) : nullptr);
  return 1;
}

SQInteger MetafileGetTag(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  const char* path = zBindString(v, 3);
  PushTag(v, (doc && path) ? doc->GetTag(path, false) : nullptr, doc ? LifeOf(doc) : nullptr);
  return 1;
}

SQInteger MetafileGetTypedTag(HSQUIRRELVM v) {
  KV_BIND_HANDLE(doc, zMetaFile, 2, kHandleMetafile);
  const char* path = zBindString(v, 3);
  int32_t type = static_cast<int32_t>(zBindInteger(v, 4));
  PushTag(v, (doc && path) ? doc->GetTypedTag(path, type, false) : nullptr, doc ? LifeOf(doc) : nullptr);
  return 1;
}

SQInteger MetatagGetName(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  if (!tag) {
    // A null tag answers with a placeholder string instead of null, so scripts always get a string
    // back.
    sq_pushstring(v, "[Invalid Tag Pointer]", -1);
  } else {
    sq_pushstring(v, tag->Name(), tag->NameLength());
  }
  return 1;
}

SQInteger MetatagGetType(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  // For a null tag this answers 0, the same number exported as TagType_None.
  return zBindReturnInteger(v, tag ? tag->Type() : 0);
}

SQInteger MetatagGetValue(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  if (!tag) {
    // Two failure codes are used: -2 means a null tag handle, and -1 (pushed below) means a tag
    // whose type has no script value, such as a node.
    return zBindReturnInteger(v, -2);
  }
  switch (tag->Type()) {
    case TagType_Integer: sq_pushinteger(v, tag->Integer()); break;
    case TagType_Real: sq_pushfloat(v, tag->Real()); break;
    case TagType_String: sq_pushstring(v, tag->Text(), tag->TextLength()); break;
    default:
      ZLOG_ERROR("MetatagGetValue") << "Cannot get value from tag '" << tag->NameString() << "'. Unsupported type.\n";
      sq_pushinteger(v, -1);
      break;
  }
  return 1;
}

SQInteger MetatagSetValue(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  if (!tag) {
    ZLOG_ERROR("MetatagSetValue") << "Cannot set NULL metatag value.\n";
    return 0;
  }
  // Booleans are stored as integers 1 or 0. A null or other unsupported value is logged and leaves
  // the tag unchanged. The script gets no result either way.
  switch (sq_gettype(v, 3)) {
    case OT_BOOL: tag->SetInteger(zBindBool(v, 3) ? 1 : 0); break;
    case OT_INTEGER: tag->SetInteger(static_cast<int32_t>(zBindInteger(v, 3))); break;
    case OT_FLOAT: tag->SetReal(zBindFloat(v, 3)); break;
    case OT_STRING: tag->SetString(zBindString(v, 3)); break;
    default:
      ZLOG_ERROR("MetatagSetValue") << "Cannot convert input Squirrel type to metatag value.\n";
      break;
  }
  return 0;
}

// Appends child to parent; deletes it when the parent cannot take children.
zMetaTag* Adopt(zMetaTag* parent, zMetaTag* child) {
  // Adopt owns child in every case: it is deleted whenever it is not attached. Callers can
  // therefore pass a fresh allocation straight in. A null child, from failed allocation or an
  // unsupported value, simply yields null.
  if (!parent || !child) {
    delete child;
    return nullptr;
  }
  if (!parent->AddChild(child)) {
    delete child;
    return nullptr;
  }
  return child;
}

SQInteger MetatagAddChild(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  const char* name = zBindString(v, 3);
  zMetaTag* child = (tag && name) ? Adopt(tag, new (std::nothrow) zMetaTag(name)) : nullptr;
  // The child takes the record of the parent's handle, so it dies with the same document. A
  // borrowed parent, which has no record, gives a borrowed child.
  PushTag(v, child, HandleLife(v, 2));
  return 1;
}

SQInteger MetatagAddChildWithValue(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  const char* name = zBindString(v, 3);
  // Here the child's value comes from slot 4. Adopt deletes it if the parent refuses it.
  zMetaTag* child = (tag && name) ? Adopt(tag, TagFromValue(v, name, 4)) : nullptr;
  PushTag(v, child, HandleLife(v, 2));
  return 1;
}

SQInteger MetatagGetTag(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  const char* path = zBindString(v, 3);
  // A found tag inherits the record of the handle it was searched from.
  PushTag(v, (tag && path) ? tag->GetTag(path, nullptr, false) : nullptr, HandleLife(v, 2));
  return 1;
}

SQInteger MetatagGetTypedTag(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  const char* path = zBindString(v, 3);
  int32_t type = static_cast<int32_t>(zBindInteger(v, 4));
  PushTag(v, (tag && path) ? tag->GetTypedTag(path, type, nullptr, false) : nullptr, HandleLife(v, 2));
  return 1;
}

SQInteger MetatagGetChildren(HSQUIRRELVM v) {
  KV_BIND_HANDLE(tag, zMetaTag, 2, kHandleMetatag);
  // The record is read from absolute slot 2, which pushing the array does not move. A null tag
  // answers an empty array.
  zHandleLife* life = HandleLife(v, 2);
  sq_newarray(v, 0);
  if (!tag) return 1;
  for (zMetaTag* child : tag->Children()) {
    PushTag(v, child, life);
    sq_arrayappend(v, -2);
  }
  return 1;
}

// Each entry pairs a script name with a Squirrel type mask and the native. In the mask, "."
// accepts any value, "u" a userdata handle, "s" a string and "i" an integer.
const zBindFunction kFunctions[] = {
    {"MetafileNew", ".", MetafileNew},
    {"MetafileDelete", ".u", MetafileDelete},
    {"MetafileLoad", ".us", MetafileLoad},
    {"MetafileSave", ".us", MetafileSave},
    {"MetafileGetRoots", ".u", MetafileGetRoots},
    {"MetatagGetName", ".u", MetatagGetName},
    {"MetatagGetType", ".u", MetatagGetType},
    {"MetatagGetValue", ".u", MetatagGetValue},
    {"MetatagSetValue", ".u.", MetatagSetValue},
    {"MetafileAddRoot", ".us", MetafileAddRoot},
    {"MetatagAddChild", ".us", MetatagAddChild},
    {"MetafileAddRootWithValue", ".us.", MetafileAddRootWithValue},
    {"MetatagAddChildWithValue", ".us.", MetatagAddChildWithValue},
    {"MetafileGetTag", ".us", MetafileGetTag},
    {"MetafileGetTypedTag", ".usi", MetafileGetTypedTag},
    {"MetatagGetTag", ".us", MetatagGetTag},
    {"MetatagGetTypedTag", ".usi", MetatagGetTypedTag},
    {"MetatagGetChildren", ".u", MetatagGetChildren},
};

// These are the numbers scripts compare MetatagGetType results against and pass to the typed-tag
// getters.
const zBindConstant kConstants[] = {
    {"TagType_Binary", 6}, {"TagType_Integer", 3}, {"TagType_Node", 2}, {"TagType_None", 0},
    {"TagType_Real", 4},   {"TagType_Shortcut", 7}, {"TagType_String", 5}, {"TagType_Tag", 1},
};

// DeleteDocument, not a plain delete, must run for collected documents, so that the document's
// record is killed and its map entry removed.
void OnRegister(HSQUIRRELVM) { zBindSetOwnedDeleter(kHandleMetafile, DeleteDocument); }

}  // namespace

const zBindFamily kBindMetafileFamily = {"Metafile", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
                                         kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0,
                                         OnRegister};
