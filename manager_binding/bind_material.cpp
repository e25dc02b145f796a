// Material family: a geometry's materials edited from scripts (colours,
// render flags, stages and the channels they feed), the channel and render
// flag constants and the null handle. The row whose native is null is not
// registered yet: it gets its native with the shader map compiler.
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// A null colour pushes opaque black (0,0,0,1). A failed vector push leaves null on the stack
// instead, so the native always reports one value.
SQInteger PushColor(HSQUIRRELVM v, const zMaterialColor* c) {
  const zVector value = c ? zVector{c->r, c->g, c->b, c->a} : zVector{0.0f, 0.0f, 0.0f, 1.0f};
  if (!zBindPushVector(v, value)) sq_pushnull(v);
  return 1;
}

SQInteger MaterialUpdate(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  if (m) m->Update();
  return 0;
}

SQInteger MaterialBuildShaderTreeFromFixedFunction(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  if (m) m->BuildShaderTreeFromFixedFunction();
  return 0;
}

SQInteger MaterialGetName(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  // A null handle answers the literal name "NULL_Material" instead of failing.
  sq_pushstring(v, m ? m->name.CStr() : "NULL_Material", -1);
  return 1;
}

// Expands to a getter and setter pair for one colour field. The getter on a null material answers
// opaque black through PushColor. The setter copies all four components, so the script's w becomes
// the alpha.
#define KV_MATERIAL_COLOR(Getter, Setter, field)      \
  SQInteger Getter(HSQUIRRELVM v) {                   \
    KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial); \
    return PushColor(v, m ? &m->field : nullptr);     \
  }                                                   \
  SQInteger Setter(HSQUIRRELVM v) {                   \
    KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial); \
    KV_BIND_VECTOR(c, 3);                             \
    if (m) m->field = {c.x, c.y, c.z, c.w};           \
    return 0;                                         \
  }
// Each pair is registered under these same names in kFunctions.
KV_MATERIAL_COLOR(MaterialGetAmbient, MaterialSetAmbient, ambient)
KV_MATERIAL_COLOR(MaterialGetSpecular, MaterialSetSecular, specular)
KV_MATERIAL_COLOR(MaterialGetDiffuse, MaterialSetDiffuse, diffuse)
KV_MATERIAL_COLOR(MaterialGetSelfIllum, MaterialSetSelfIllum, self_illum)
#undef KV_MATERIAL_COLOR

SQInteger MaterialFlagSet(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  // The mask is read before the null check. It may hold several bits: a false argument 4 with flag
  // 24 (8 | 16) clears both double-sided and wire at once.
  const uint32_t flag = static_cast<uint32_t>(zBindInteger(v, 3));
  if (!m) return 0;
  if (zBindBool(v, 4))
    m->render_flags |= flag;
  else
    m->render_flags &= ~flag;
  return 0;
}

SQInteger MaterialFlagGet(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  const uint32_t flag = static_cast<uint32_t>(zBindInteger(v, 3));
  // True when any bit of the mask is set. For example, mask 3 against render_flags 2 answers true.
  return zBindReturnBool(v, m && (m->render_flags & flag) != 0);
}

SQInteger MaterialStageSetChannel(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  const SQInteger stage = zBindInteger(v, 3);
  // Only stages 0 to kMaterialStageCount - 1 are accepted. The channel number itself is stored
  // unchecked, and the channel table is rebuilt after every change.
  if (!m || stage < 0 || stage >= kMaterialStageCount) return 0;
  m->stages[stage].channel = static_cast<int32_t>(zBindInteger(v, 4));
  m->RebuildChannelTable();
  return 0;
}

SQInteger MaterialStageGetChannel(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  const SQInteger stage = zBindInteger(v, 3);
  // An out-of-range stage or null material answers 0, the value of ChannelNone.
  return zBindReturnInteger(v, (m && stage >= 0 && stage < kMaterialStageCount) ? m->stages[stage].channel : 0);
}

// The stage feeding the channel at argument 3, or null after the log line.
zTextureStage* ChannelStage(HSQUIRRELVM v, zMaterial* m, const char* function) {
  // Reads the channel from slot 3 and tags each log line with the caller's name. It answers null
  // for a null material, a channel outside 0 to kChannelCount - 1, or a channel the material gives
  // no stage.
  if (!m) {
    ZLOG_ERROR(function) << "Cannot edit NullMaterial properties.\n";
    return nullptr;
  }
  const SQInteger channel = zBindInteger(v, 3);
  zTextureStage* s = (channel >= 0 && channel < kChannelCount) ? m->ChannelStage(static_cast<int32_t>(channel))
                                                                : nullptr;
  if (!s)
    ZLOG_ERROR(function) << "Could not fetch texture stage (" << static_cast<int64_t>(channel)
                         << ") from material '" << m->name << "'.\n";
  return s;
}

SQInteger MaterialChannelGetUVMatrix(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  zTextureStage* s = ChannelStage(v, m, "MaterialChannelGetUVMatrix");
  // With no stage, a default zMatrix4 is pushed; if the push fails, null is pushed.
  if (!zBindPushMatrix4(v, s ? s->uv_matrix : zMatrix4())) sq_pushnull(v);
  return 1;
}

SQInteger MaterialChannelSetUVMatrix(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  // The matrix is bound from slot 4 before the lookup, because ChannelStage reads the channel from
  // slot 3.
  KV_BIND_MATRIX4(matrix, 4);
  if (zTextureStage* s = ChannelStage(v, m, "MaterialChannelSetUVMatrix")) s->uv_matrix = matrix;
  return 0;
}

SQInteger MaterialChannelGetActive(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  zTextureStage* s = ChannelStage(v, m, "MaterialChannelGetActive");
  return zBindReturnBool(v, s && s->active);
}

SQInteger MaterialChannelSetActive(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  zTextureStage* s = ChannelStage(v, m, "MaterialChannelSetActive");
  if (!s) return 0;
  s->active = zBindBool(v, 4);
  // Update runs after the flag changes so the material reflects the new active state.
  m->Update();
  return 0;
}

SQInteger MaterialChannelSetUVIndex(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  zTextureStage* s = ChannelStage(v, m, "MaterialChannelSetUVIndex");
  if (!s) return 0;
  // Anything but a valid UV set is kept as 25, which the update rejects.
  const SQInteger index = zBindInteger(v, 4);
  // For example, index -1 or kMaterialUVSetCount is stored as 25, while 0 is kept as 0.
  s->uv_index = static_cast<uint8_t>((index >= 0 && index < kMaterialUVSetCount) ? index : 25);
  m->Update();
  return 0;
}

SQInteger MaterialChannelGetUVIndex(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  zTextureStage* s = ChannelStage(v, m, "MaterialChannelGetUVIndex");
  // Answers -1 when no stage could be found, after ChannelStage has logged.
  return zBindReturnInteger(v, s ? static_cast<SQInteger>(s->uv_index) : -1);
}

// MaterialChannelSetTexture (material, texture, channel).
SQInteger MaterialChannelSetTexture(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  KV_BIND_HANDLE(texture, zTexture, 3, kHandleTexture);
  if (!m) {
    ZLOG_ERROR("MaterialChannelSetTexture") << "Cannot edit NullMaterial properties.\n";
    return 0;
  }
  // The channel sits in slot 4 here, behind the texture, so ChannelStage, which reads slot 3,
  // cannot be used. Its checks and log text are repeated instead.
  const SQInteger channel = zBindInteger(v, 4);
  zTextureStage* s = (channel >= 0 && channel < kChannelCount) ? m->ChannelStage(static_cast<int32_t>(channel))
                                                                : nullptr;
  if (!s) {
    ZLOG_ERROR("MaterialChannelSetTexture") << "Could not fetch texture stage (" << static_cast<int64_t>(channel)
                                            << ") from material '" << m->name << "'.\n";
    return 0;
  }
  s->texture = texture;
  // A null texture switches the stage off, and any texture switches it on.
  s->active = texture != nullptr;
  m->Update();
  return 0;
}

SQInteger MaterialChannelGetTexture(HSQUIRRELVM v) {
  KV_BIND_HANDLE(m, zMaterial, 2, kHandleMaterial);
  zTextureStage* s = ChannelStage(v, m, "MaterialChannelGetTexture");
  // The texture handle is pushed even when it is null, so a missing stage answers a null texture
  // handle.
  zBindPushHandle(v, kHandleTexture, s ? s->texture : nullptr);
  return 1;
}

// Each row pairs a script name with a Squirrel typemask and its native. The leading '.' accepts
// any value in slot 1, and then each character checks one argument: u userdata, x instance, i
// integer, b bool.
const zBindFunction kFunctions[] = {
    {"MaterialUpdate", ".u", MaterialUpdate},
    {"MaterialGetName", ".u", MaterialGetName},
    {"MaterialGetAmbient", ".u", MaterialGetAmbient},
    {"MaterialSetAmbient", ".ux", MaterialSetAmbient},
    {"MaterialGetSpecular", ".u", MaterialGetSpecular},
    {"MaterialSetSecular", ".ux", MaterialSetSecular},
    {"MaterialGetDiffuse", ".u", MaterialGetDiffuse},
    {"MaterialSetDiffuse", ".ux", MaterialSetDiffuse},
    {"MaterialGetSelfIllum", ".u", MaterialGetSelfIllum},
    {"MaterialSetSelfIllum", ".ux", MaterialSetSelfIllum},
    {"MaterialBuildShaderTreeFromFixedFunction", ".u", MaterialBuildShaderTreeFromFixedFunction},
    {"MaterialFlagSet", ".uib", MaterialFlagSet},
    {"MaterialFlagGet", ".ui", MaterialFlagGet},
    {"MaterialStageSetChannel", ".uii", MaterialStageSetChannel},
    {"MaterialStageGetChannel", ".ui", MaterialStageGetChannel},
    {"MaterialChannelGetUVMatrix", ".ui", MaterialChannelGetUVMatrix},
    {"MaterialChannelSetUVMatrix", ".uix", MaterialChannelSetUVMatrix},
    {"MaterialChannelGetActive", ".ui", MaterialChannelGetActive},
    {"MaterialChannelSetActive", ".uib", MaterialChannelSetActive},
    {"MaterialChannelSetUVIndex", ".uii", MaterialChannelSetUVIndex},
    {"MaterialChannelGetUVIndex", ".ui", MaterialChannelGetUVIndex},
    {"MaterialChannelSetTexture", ".uui", MaterialChannelSetTexture},
    {"MaterialChannelGetTexture", ".ui", MaterialChannelGetTexture},
};

// The render flags are single bits, so scripts can OR them into one mask for MaterialFlagSet and
// MaterialFlagGet. ChannelColor shares 9 with ChannelLight, and ChannelDetail shares 2 with
// ChannelDecal.
const zBindConstant kConstants[] = {
    {"ChannelNone", 0},
    {"ChannelDiffuse", 1},
    {"ChannelDecal", 2},
    {"ChannelOpacity", 3},
    {"ChannelSpecular", 4},
    {"ChannelGlossiness", 5},
    {"ChannelNormal", 6},
    {"ChannelReflection", 7},
    {"ChannelSelfIllum", 8},
    {"ChannelLight", 9},
    {"ChannelBlendRGB", 10},
    {"ChannelColor", 9},
    {"ChannelDetail", 2},
    {"MaterialRenderShadeless", 1},
    {"MaterialRenderSmooth", 2},
    {"MaterialRenderAdd", 4},
    {"MaterialRenderDoubleSided", 8},
    {"MaterialRenderWire", 16},
    {"MaterialRenderVertexColor", 32},
    {"MaterialRenderSub", 128},
    {"MaterialRenderVertexNormal", 256},
    {"MaterialRenderNormalMapTangent", 1024},
    {"MaterialRenderNoDepthWrite", 8192},
};

const zBindNullHandle kNullHandles[] = {
    {"NullMaterial", 33},
};

}  // namespace

// Lists the family name, then functions, constants and null handles, each with its element count,
// and ends with nullptr.
const zBindFamily kBindMaterialFamily = {"Material", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
