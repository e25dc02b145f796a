#pragma once
// The launcher's choice tables and the other fixed lists of the game
// configuration. Entry order is the list order shown and the index stored or
// matched in "brisquel.conf".

#include <cstdint>

struct ResolutionChoice {
  const char* text;
  int32_t width;
  int32_t height;
};

struct LanguageChoice {
  const char* code;  // stored in the file ("EN", ...)
  const char* name;  // shown (UTF-8)
};

constexpr int32_t kResolutionCount = 11;
constexpr int32_t kDetailLevelCount = 3;
constexpr int32_t kLanguageCount = 6;
constexpr int32_t kSoundModeCount = 4;
constexpr int32_t kFullscreenChoiceCount = 2;
constexpr int32_t kRequiredDataFileSlots = 8;

extern const ResolutionChoice kResolutions[kResolutionCount];
extern const char* const kDetailLevels[kDetailLevelCount];      // "LOW", "MEDIUM", "HIGH"
extern const LanguageChoice kLanguages[kLanguageCount];
extern const char* const kSoundModes[kSoundModeCount];          // "ON", "SOUNDS ONLY", ...
extern const char* const kFullscreenChoices[kFullscreenChoiceCount];  // "OFF", "ON"
// Files that must exist before a game starts; the list ends at the first null.
extern const char* const kConfigRequiredDataFiles[kRequiredDataFileSlots];

// The eight player actions, in binding order.
constexpr int32_t kActionCount = 8;
constexpr int32_t kPlayerCount = 4;
extern const char* const kActionNames[kActionCount];  // "Up", "Down", ..., "Menu"
