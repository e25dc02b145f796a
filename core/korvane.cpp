/*
 * Implements the engine object: a nested frame bracket around a renderer and a mixer, resource
 * sets of textures, pictures, sounds and geometries, listener callbacks, and a tick clock. Draw
 * depth, clock stamps, scale, fixed delta and the progress and end-of-frame hooks live in one
 * file-scope zEngineState reached through State(), so every Korvane instance shares them until
 * ResetState. Setup and statistics calls act on the current set, which falls back to the default
 * set. BeginDraw and EndDraw must be paired; the outermost EndDraw presents the frame and then
 * advances the clock with UpdateClock.
 */
#include "core/korvane.h"

#include <new>

#include "core/ztexturestream.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetavalues.h"
#include "framework/system/zrandom.h"
#include "framework/system/ztime.h"

namespace {
// Shared by all Korvane instances; ResetState overwrites it with a default-constructed value,
// discarding draw depth, clock stamps and hooks.
zEngineState g_state;
}  // namespace

zEngineState& Korvane::State() { return g_state; }
void Korvane::ResetState() { g_state = zEngineState(); }

Korvane::Korvane() {
  null_renderer_ = new zNullRenderer(this, true);
  null_mixer_ = new zNullMixer(this, true);
  UpdateClock();  // records the first stamp only
  zSystemRandom().Seed(77);
}

Korvane::~Korvane() {
  // The depth is shared state, so an unbalanced bracket from any instance triggers this warning.
  if (State().draw_depth != 0)
    ZLOG_WARNING("Korvane::~Korvane") << "Not all BeginDraw() were closed by calling EndDraw().\n";
  // Every set is released, not only the current one: the resources of sets
  // that are not current would otherwise outlive the engine they point to.
  for (auto* n = sets_.First(); n; n = n->next) DeleteSetResources(n->value);
  // The default set is a member, so only its contents are deleted here, never the set object
  // itself.
  DeleteSetResources(&default_set_);
  for (auto* n = sets_.First(); n; n = n->next) delete n->value;
  sets_.Clear();
  // Points back at the member set so current_set_ never refers to a freed set.
  current_set_ = &default_set_;

  // A real device still installed outlives us: cut its link to the engine.
  if (renderer_ && renderer_ != null_renderer_) {
    ZLOG_WARNING("Korvane::~Korvane") << "renderer '" << renderer_->Name() << "' still installed.\n";
    renderer_->engine_ = nullptr;
  }
  if (mixer_ && mixer_ != null_mixer_) {
    ZLOG_WARNING("Korvane::~Korvane") << "mixer still installed.\n";
    mixer_->engine_ = nullptr;
  }
  renderer_ = null_renderer_;
  mixer_ = null_mixer_;
  // Both null devices are owned here; renderer_ and mixer_ are cleared too so no member refers to
  // a freed device.
  delete null_renderer_;
  delete null_mixer_;
  null_renderer_ = nullptr;
  null_mixer_ = nullptr;
  renderer_ = nullptr;
  mixer_ = nullptr;
  // Listeners hear of the deletion last and the list is cleared right after, so no callback can be
  // reached later.
  NotifyListeners(kEngineEventEngineDeleted, this);
  listeners_.Clear();
}

// --- frame bracket ---------------------------------------------------------------------

void Korvane::BeginDraw(bool update_textures, bool restart_meter) {
  zEngineState& s = State();
  // Only the outermost BeginDraw starts a renderer frame; nested calls only raise the depth.
  if (s.draw_depth == 0) renderer_->BeginFrame();
  ++s.draw_depth;
  if (update_textures) {
    // Streams of the current set move by the last frame_delta; a stream in state 1 is skipped, and
    // an ended stream is rewound instead of advanced.
    for (auto* n = current_set_->textures.First(); n; n = n->next) {
      TextureStreamInterface* stream = n->value->stream;
      if (!stream || stream->state == 1) continue;
      if (stream->Ended()) stream->Rewind();
      else stream->Advance(s.frame_delta);
    }
  }
  if (restart_meter) {
    frame_meter_.Stop();
    frame_meter_.Start();
  }
}

void Korvane::EndDraw(bool force, bool keep_queue, bool update_clock) {
  zEngineState& s = State();
  bool was_zero = s.draw_depth == 0;
  if (s.draw_depth > 0) --s.draw_depth;
  // A frame ends when the depth reaches zero, on an unbalanced call at depth zero, or when forced.
  // Example: depth 2, EndDraw() gives depth 1 and nothing else; the next EndDraw() gives 0 and
  // presents. Forcing at depth 2 presents while depth becomes 1.
  if (was_zero || s.draw_depth == 0 || force) {
    renderer_->EndFrame();
    mixer_->Update();
    renderer_->Present();
    if (s.end_of_frame) s.end_of_frame();
    // The clock advances after Present, so the next frame_delta spans from this stamp to the next
    // one.
    if (update_clock) UpdateClock();
  }
  // Runs on every call, nested ones included, unless the caller keeps the queue.
  if (!keep_queue) renderer_->EmptyItemStack();
}

// --- resource sets ------------------------------------------------------------------------

zResourceSet* Korvane::NewResourceSet() {
  // Returns nullptr if allocation or linking fails, deleting the unlinked set; the new set is not
  // made current.
  zResourceSet* set = new (std::nothrow) zResourceSet;
  if (!set) return nullptr;
  if (!sets_.AddFront(set)) {
    delete set;
    return nullptr;
  }
  return set;
}

zResourceSet* Korvane::SetResourceSet(zResourceSet* set) {
  zResourceSet* previous = current_set_;
  // nullptr selects the default set; the previous set is returned so a caller can restore it.
  current_set_ = set ? set : &default_set_;
  return previous;
}

void Korvane::DeleteSetResources(zResourceSet* set) {
  // Each resource unlinks itself from its set as it goes.
  while (auto* n = set->textures.First()) delete n->value;
  // Pictures are unlinked and orphaned by the engine, and listeners are told before the delete so
  // they still see a live record.
  while (auto* n = set->pictures.First()) {
    zPicture* picture = n->value;
    set->pictures.Remove(n);
    picture->owner = nullptr;
    NotifyListeners(kEngineEventPictureDeleted, picture);
    delete picture;
  }
  while (auto* n = set->sounds.First()) delete n->value;
  while (auto* n = set->geometries.First()) delete n->value;
}

// Empties the current set but leaves the set itself in sets_.
void Korvane::DeleteAllResources() { DeleteSetResources(current_set_); }

void Korvane::SetupResources() {
  for (auto* n = current_set_->textures.First(); n; n = n->next) SetupTexture(n->value);
  for (auto* n = current_set_->geometries.First(); n; n = n->next) SetupGeometry(n->value);
  for (auto* n = current_set_->sounds.First(); n; n = n->next) SetupSound(n->value);
}

void Korvane::DropResourceSets() {
  zLog << "Dropping " << sets_.Count() << " resource set(s)...\n";
  while (auto* n = sets_.First()) {
    zResourceSet* set = n->value;
    // Each set is made current while its resources are deleted, so code run during those deletes
    // sees that set as current.
    current_set_ = set;
    DeleteSetResources(set);
    sets_.Remove(n);
    delete set;
  }
  zLog << "Done.\n";
  // The default set is made current before its own resources are released.
  current_set_ = &default_set_;
  DeleteSetResources(&default_set_);
}

// --- set-up --------------------------------------------------------------------------------

bool Korvane::SetupTexture(zTexture* texture) {
  if (!texture) return false;
  // An already set-up texture returns true without the progress hook or a renderer call.
  if (texture->IsSetUp()) return true;
  if (State().setup_progress) State().setup_progress("Texture Setup");
  return renderer_->SetupTexture(texture);
}

bool Korvane::SetupGeometry(zGeometry* geometry) {
  if (!geometry) return false;
  if (geometry->IsSetUp()) return true;
  // Geometries set themselves up; the renderer is not involved.
  return geometry->Setup();
}

bool Korvane::SetupSound(zSound* sound) {
  if (!sound) return false;
  // No set-up check here: every call reaches the mixer and the progress hook.
  if (State().setup_progress) State().setup_progress("Sound Setup");
  return mixer_->SetupSound(sound);
}

void Korvane::SetupAllGeometries() {
  for (auto* n = current_set_->geometries.First(); n; n = n->next) SetupGeometry(n->value);
}

// --- load notification and listeners ---------------------------------------------------------

void Korvane::EnableLoadCallback(bool enabled) {
  load_notification_ = enabled;
  // The hook hears every call, even one that does not change the flag.
  if (notification_change_hook_) notification_change_hook_(enabled);
}

void Korvane::AfterLoad() {
  if (load_notification_ && load_hook_) load_hook_();
}

// Added at the front, so the newest listener is notified first.
void Korvane::AddListener(zListenerFn callback, void* user) { listeners_.AddFront(Listener{callback, user}); }

bool Korvane::RemoveListener(zListenerFn callback, void* user) { return listeners_.RemoveValue(Listener{callback, user}); }

void Korvane::NotifyListeners(int32_t event, void* record) {
  for (auto* n = listeners_.First(); n;) {
    auto* next = n->next;  // a callback may remove itself
    n->value.callback(event, record, n->value.user);
    n = next;
  }
}

// --- clock ------------------------------------------------------------------------------------

int64_t Korvane::SystemClock() { return zTimeNowMicroseconds() / (1000000 / kEngineClockFrequency); }

void Korvane::UpdateClock() {
  zEngineState& s = State();
  // Clearing last_stamp makes the first update after a pause a zero-delta frame, so the paused
  // span is never counted.
  if (s.clock_paused) {
    s.last_stamp = 0;
    s.frame_delta = 0;
    return;
  }
  // SystemClock is a microsecond count divided by 100, so the difference of two
  // stamps cannot overflow; the elapsed time that is scaled is bounded (a day),
  // the scale by the setters, so the product stays below 2^50.
  int64_t now = SystemClock();
  if (now == 0) now = 1;  // 0 is the "no previous frame" mark
  int64_t elapsed = now - s.last_stamp;
  if (elapsed > kEngineClockMaxElapsed) elapsed = kEngineClockMaxElapsed;
  if (elapsed < -kEngineClockMaxElapsed) elapsed = -kEngineClockMaxElapsed;
  int64_t scale = s.clock_scale;
  if (scale > kEngineClockScaleLimit) scale = kEngineClockScaleLimit;  // state written directly
  if (scale < -kEngineClockScaleLimit) scale = -kEngineClockScaleLimit;
  // Scale is in thousandths and truncates toward zero: elapsed 166 with scale 1000 gives 166, with
  // scale 500 gives 83.
  int64_t step = scale * elapsed / 1000;
  // A positive fixed delta replaces the measured time; zero or negative leaves measured timing on.
  if (s.fixed_frame_delta > 0) {
    int64_t fixed = s.fixed_frame_delta > kEngineFixedDeltaLimit ? kEngineFixedDeltaLimit : s.fixed_frame_delta;
    step = fixed * scale / 1000;  // |step| <= 10^8
    int32_t correction = s.fixed_framerate_correction;
    if (correction > kEngineCorrectionLimit) correction = kEngineCorrectionLimit;
    if (correction > 0) {
      if (s.correction_accumulator < kEngineCorrectionFloor) s.correction_accumulator = kEngineCorrectionFloor;
      // Adds the target frame length (10^9/correction) minus the step, both scaled by 10^5.
      // Example: correction 60, step 166: 16666666 - 16600000 = 66666 per frame; after two frames
      // 133332 exceeds 100000, so k = 1, 33332 stays and the step becomes 167.
      s.correction_accumulator += 1000000000 / correction - step * 100000;  // each term below 10^13
      // The floor bounds the deficit from oversized steps; only a surplus is ever applied, so the
      // step is never shortened.
      if (s.correction_accumulator < kEngineCorrectionFloor) s.correction_accumulator = kEngineCorrectionFloor;
      if (s.correction_accumulator > 100000) {
        int64_t k = s.correction_accumulator / 100000;
        zLog << "Applying clock correction of " << k << " units.\n";
        s.correction_accumulator -= k * 100000;
        step += k;
      }
    }
  }
  // With no previous stamp (start, pause, reset) the frame has zero delta and the total clock
  // stays put.
  if (s.last_stamp != 0) {
    // The total saturates instead of wrapping (reachable only with a forged time source).
    int64_t total = 0;
    if (__builtin_add_overflow(s.total_clock, step, &total)) total = step > 0 ? INT64_MAX : INT64_MIN;
    s.total_clock = total;
    s.raw_frame_delta = now - s.last_stamp;
    // A negative scale moves total_clock backwards, but frame_delta never goes below zero;
    // raw_frame_delta is the unscaled, unclamped stamp difference.
    s.frame_delta = step < 0 ? 0 : step;
  } else {
    s.raw_frame_delta = 0;
    s.frame_delta = 0;
  }
  s.last_stamp = now;
}

void Korvane::ResetClock() {
  int64_t now = SystemClock();
  State().last_stamp = now == 0 ? 1 : now;
  // Sets 166 ticks as the delta seen until the next UpdateClock.
  State().frame_delta = 166;
}

void Korvane::SetClockScale(int32_t thousandths) {
  int32_t scale = thousandths;
  if (scale > kEngineClockScaleLimit) scale = kEngineClockScaleLimit;
  if (scale < -kEngineClockScaleLimit) scale = -kEngineClockScaleLimit;
  // Warns only when clamping changed the value.
  if (scale != thousandths)
    ZLOG_WARNING("Korvane::SetClockScale") << "clock scale " << thousandths << " clamped to " << scale << ".\n";
  State().clock_scale = scale;
}

void Korvane::SetFixedDeltaFrame(int64_t ticks) {
  // Only the upper bound is enforced; zero or negative values are stored and turn fixed timing
  // off.
  if (ticks > kEngineFixedDeltaLimit) {
    ZLOG_WARNING("Korvane::SetFixedDeltaFrame")
        << "fixed frame delta " << ticks << " clamped to " << kEngineFixedDeltaLimit << ".\n";
    ticks = kEngineFixedDeltaLimit;
  }
  State().fixed_frame_delta = ticks;
}

void Korvane::SetFixedFramerateCorrection(int32_t frames_per_second) {
  // Zero or negative values are stored and disable correction, which UpdateClock applies only
  // above zero.
  if (frames_per_second > kEngineCorrectionLimit) {
    ZLOG_WARNING("Korvane::SetFixedFramerateCorrection")
        << "frame-rate correction " << frames_per_second << " clamped to " << kEngineCorrectionLimit << ".\n";
    frames_per_second = kEngineCorrectionLimit;
  }
  State().fixed_framerate_correction = frames_per_second;
  // Old surplus is dropped so it cannot lengthen frames at the new rate.
  State().correction_accumulator = 0;
}

void Korvane::SetClockScaleReal(float scale) {
  // Truncated toward zero, then clamped; not a number counts as 0. The float is
  // bounded before the conversion so the cast itself is always defined.
  float t = scale * 1000.0f;
  // Example: 1.5 becomes 1500; 0.0019 gives about 1.9 and truncates to 1.
  if (!(t == t)) t = 0.0f;
  if (t > 2147483000.0f) t = 2147483000.0f;
  if (t < -2147483000.0f) t = -2147483000.0f;
  SetClockScale(static_cast<int32_t>(t));
}

void Korvane::SetFixedDeltaFrameSeconds(float seconds) {
  // Negative or NaN seconds turn fixed timing off; both branches also turn frame-rate correction
  // off.
  if (!(seconds >= 0.0f)) {
    State().fixed_frame_delta = -1;
  } else {
    float t = seconds * static_cast<float>(kEngineClockFrequency);
    // The 9e15 cap keeps the float-to-integer conversion defined before SetFixedDeltaFrame clamps
    // further.
    SetFixedDeltaFrame(t > 9.0e15f ? int64_t{9000000000000000} : static_cast<int64_t>(t));
  }
  State().fixed_framerate_correction = -1;
  State().correction_accumulator = 0;
}

// --- diagnostics --------------------------------------------------------------------------------

void Korvane::PrintResourceStatistics() const {
  int32_t materials = 0, vertices = 0, polygons = 0;
  for (auto* n = current_set_->geometries.First(); n; n = n->next) {
    vertices += n->value->VertexCount();
    polygons += n->value->PolygonCount();
    // Materials are counted only for geometries without the kGeometryBorrowedMaterials flag; all
    // counts cover the current set only.
    if (!(n->value->flags & kGeometryBorrowedMaterials)) materials += n->value->MaterialCount();
  }
  zLog << "\nDumping engine resource statistics:\n";
  zLog << "  - " << current_set_->geometries.Count() << " geometries,\n";
  zLog << "    (Total of " << materials << " material(s), " << vertices << " vertice and " << polygons
       << " polygon(s))\n";
  zLog << "  - " << current_set_->textures.Count() << " texture(s),\n";
  zLog << "  - " << current_set_->sounds.Count() << " sound(s).\n";
  zLog << "\n";
}

void Korvane::PrintMemoryLayout(bool core) const {
  // Sizes are printed as 32-bit values.
  auto size = [](const char* type, size_t bytes) {
    zLog << "    sizeof(" << type << ") = " << static_cast<uint32_t>(bytes) << "\n";
  };
  zLog << "Machine memory layout:\n\n";
  zLog << "    sizeof(bool) = " << static_cast<uint32_t>(sizeof(bool)) << "\n";
  zLog << "    sizeof(char) = " << static_cast<uint32_t>(sizeof(char)) << "\n";
  zLog << "    sizeof(short) = " << static_cast<uint32_t>(sizeof(short)) << "\n";
  zLog << "    sizeof(int) = " << static_cast<uint32_t>(sizeof(int)) << "\n";
  zLog << "    sizeof(float) = " << static_cast<uint32_t>(sizeof(float)) << "\n\n";
  if (core) {
    // Types of the engine that exist in this build.
    zLog << "Core memory layout:\n\n";
    size("zVector", sizeof(zVector));
    size("zMatrix3", sizeof(zMatrix3));
    size("zMatrix4", sizeof(zMatrix4));
    size("zMinMax", sizeof(zMinMax));
    zLog << "\n";
    size("Korvane", sizeof(Korvane));
    size("zTexture", sizeof(zTexture));
    size("zSound", sizeof(zSound));
    size("zGeometry", sizeof(zGeometry));
  }
  zLog << "\n";
  zLog << "Compiled with " << kTextureStages << " logical texture stage(s), " << kUVSets << " UV set(s).\n\n";
}
