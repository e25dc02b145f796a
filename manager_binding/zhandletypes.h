/*
 * Declares the handle type codes from one X-macro list, KV_HANDLE_TYPES, where each entry pairs a
 * numeric code with an identifier and a display name. The zHandleType enum is built by expanding
 * that list with a local macro, so each kHandle<Id> constant equals the code listed beside it. Any
 * other expansion of the same list reads the same entries, so codes, identifiers and names cannot
 * drift apart. zHandleTypeName maps a code back to its display name. kHandleTypeCount is not
 * produced by the list and is written by hand.
 */
#pragma once
// The handle type codes, declared once: the enum, the names and the
// "EngineType<Name>" script constants all expand from this list.

#include <cstdint>

// Each entry is (code, identifier, display name). The codes run contiguously from 0 to 43, and the
// identifier becomes the suffix of the enum constant. An entry added here does not change
// kHandleTypeCount, which stays 44, one past the highest code, unless it is edited alongside.
#define KV_HANDLE_TYPES(X)                                                                 \
  X(0, Undefined, "Undefined")                                                             \
  X(1, CThread, "C Thread")                                                                \
  X(2, Engine, "Engine")                                                                   \
  X(3, ResourceSet, "Resource Set")                                                        \
  X(4, Project, "Project")                                                                 \
  X(5, Renderer, "Renderer")                                                               \
  X(6, Raytracer, "Raytracer")                                                             \
  X(7, Mixer, "Mixer")                                                                     \
  X(8, Scene, "Scene")                                                                     \
  X(9, TruetypeFont, "Truetype Font")                                                      \
  X(10, RasterFont, "Raster Font")                                                         \
  X(11, WindowSystem, "Window System")                                                     \
  X(12, Window, "Window")                                                                  \
  X(13, Widget, "Widget")                                                                  \
  X(14, BaseSizer, "Base Sizer")                                                           \
  X(15, ContainerWidget, "Container Widget")                                               \
  X(16, SpacerWidget, "Spacer Widget")                                                     \
  X(17, CanvasWidget, "Canvas Widget")                                                     \
  X(18, TextWidget, "Text Widget")                                                         \
  X(19, BitmapWidget, "Bitmap Widget")                                                     \
  X(20, CheckWidget, "Check Widget")                                                       \
  X(21, Picture, "Picture")                                                                \
  X(22, SceneGroup, "Scene Group")                                                         \
  X(23, Item, "Item")                                                                      \
  X(24, Camera, "Camera")                                                                  \
  X(25, Object, "Object")                                                                  \
  X(26, Light, "Light")                                                                    \
  X(27, Motion, "Motion")                                                                  \
  X(28, Trigger, "Trigger")                                                                \
  X(29, Path, "Path")                                                                      \
  X(30, Sound, "Sound")                                                                    \
  X(31, Texture, "Texture")                                                                \
  X(32, Geometry, "Geometry")                                                              \
  X(33, Material, "Material")                                                              \
  X(34, CollisionShape, "Collision Shape")                                                 \
  X(35, PhysicConstraint, "Physic Constraint")                                             \
  X(36, Metafile, "Metafile")                                                              \
  X(37, Metatag, "Metatag")                                                                \
  X(38, Joypad, "Joypad")                                                                  \
  X(39, HID, "HID")                                                                        \
  X(40, SceneRecord, "Scene Record")                                                       \
  X(41, EditorPlugin, "Editor Plugin")                                                     \
  X(42, ProjectScene, "Project Scene")                                                     \
  X(43, ProjectLayer, "Project Layer")

// The underlying type is fixed at int32_t, so each code has a known width wherever the enum is
// stored or passed.
enum zHandleType : int32_t {
// For example, X(21, Picture, "Picture") expands to kHandlePicture = 21, the code that
// zBindPictureTextRender passes to KV_BIND_HANDLE. The macro is undefined right after its one use,
// so its name stays free for other expansions.
#define KV_HANDLE_ENUM(code, id, name) kHandle##id = code,
  KV_HANDLE_TYPES(KV_HANDLE_ENUM)
#undef KV_HANDLE_ENUM
      kHandleTypeCount = 44
};

// The type's name ("Resource Set"); "Unknown" (and the error "No matching
// description string for type" from SqSafePtrTypeToString::c_str) outside
// the table.
const char* zHandleTypeName(int32_t code);
