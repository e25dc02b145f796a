#pragma once
// Activity category: a process-wide diagnostic marker that subsystems set
// around a piece of work (loaders, the script host) and restore afterwards.
// Nothing else depends on it.

#include <cstdint>

// id, name
#define ZACTIVITY_LIST(X) \
  X(Root, "root")         \
  X(Core, "core")         \
  X(Script, "script")     \
  X(Collision, "collision") \
  X(Physic, "physic")     \
  X(Renderer, "renderer") \
  X(Mixer, "mixer")       \
  X(Scene2D, "scene 2d")  \
  X(Scene3D, "scene 3d")

enum zActivity : int32_t {
#define ZACTIVITY_ENUM(id, name) kActivity##id,
  ZACTIVITY_LIST(ZACTIVITY_ENUM)
#undef ZACTIVITY_ENUM
  kActivityCount
};

// Current category (0, "root", at start).
int32_t zGetActivity();
// Sets the category; returns the previous one.
int32_t zSetActivity(int32_t activity);
// Name of a category; "Invalid" for any value outside the list.
const char* zActivityName(int32_t activity);

// Sets a category for its lifetime and restores the previous one.
class zActivityScope {
 public:
  explicit zActivityScope(int32_t activity) : previous_(zSetActivity(activity)) {}
  ~zActivityScope() { zSetActivity(previous_); }
  zActivityScope(const zActivityScope&) = delete;
  zActivityScope& operator=(const zActivityScope&) = delete;

 private:
  int32_t previous_;
};
