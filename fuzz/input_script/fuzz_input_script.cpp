// Feeds arbitrary text to the player input script reader, then plays what it
// accepted frame by frame and formats every event back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "applications/redoziz/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<zInputEvent> events;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!zParseInputScript(text, "fuzz", events)) return 0;
  for (const zInputEvent& e : events) {
    std::string line = zFormatInputEvent(e);
    zInputEvent again;
    std::string error;
    if (zParseInputLine(line.c_str(), again, error) != zInputLine::kEvent) __builtin_trap();
  }
  zPlayerInput input;
  input.Play(events);
  const int64_t last = input.LastFrame() < 1000 ? input.LastFrame() : 1000;
  for (int64_t frame = 1; frame <= last; ++frame) input.BeginFrame(frame, nullptr);
  return 0;
}
