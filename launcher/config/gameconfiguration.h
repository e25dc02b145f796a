#pragma once
// GameConfiguration: the player's settings, kept as the ZML document of
// "brisquel.conf" at GameConfigurationPath() (configlocation.h: the user's
// configuration directory in the launcher, the working directory by default).
//
// Top-level tags: Width, Height (integers, a pair of the resolution table),
// DetailLevel (string), Fullscreen (0/1), Langage (language code), Sound
// (0..3), Player0..Player3 (Controller string and eight integer bindings),
// and AspectRatio (real, read by the viewer, never written by default). Tags
// the configuration does not know are kept and written back.
//
// A binding packs an input code (low 16 bits) and a detail (high 16 bits).
// For the keyboard the code is a key code (0..53) or 54 with a character in
// the detail; for a joypad an input function code with an axis direction (1:
// right or down) or the expected sample.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetafile.h"

// Where the configuration's message boxes go (the launcher shows them
// modally; tests record them). Without one they only reach the log.
class ConfigurationUi {
 public:
  enum Icon { kWarning, kError };
  virtual ~ConfigurationUi() = default;
  // A message box with an OK button; parent_frame: owned by the launcher
  // frame (else no parent).
  virtual void ShowMessage(const char* caption, const char* text, Icon icon, bool parent_frame) = 0;
  // Closes the launcher frame (forced).
  virtual void CloseFrame() = 0;
};

struct ConfigBinding {
  int32_t code = 0;    // 0..65535
  int32_t detail = 0;  // -32768..32767
};

class GameConfiguration {
 public:
  static constexpr const char* kFileName = "brisquel.conf";

  // Also resets the process-wide controller-name list.
  GameConfiguration();
  ~GameConfiguration();
  GameConfiguration(const GameConfiguration&) = delete;
  GameConfiguration& operator=(const GameConfiguration&) = delete;

  void SetUi(ConfigurationUi* ui) { ui_ = ui; }

  // Loads "brisquel.conf", writing the defaults silently when it is missing;
  // a file that cannot be read or fails validation is reported with the
  // warning message and repaired: its bytes are kept as "brisquel.conf.bad",
  // and the file is rewritten with every setting that still reads and
  // validates (the resolution as a pair, each binding on its own) and the
  // defaults for the rest, then read once more. False when the repaired file
  // cannot be written (or still cannot be read back).
  bool LoadConfiguration();
  // Writes the default document to the settings file (the held document is
  // untouched). The save's result.
  bool WriteDefaultConfiguration();
  // Writes the held document to "brisquel.conf". On failure shows "Cannot
  // save to configuration file." and, with close_on_failure, closes the frame.
  bool SaveConfiguration(bool close_on_failure);
  // True when the held document passes validation.
  bool IsValid() const;
  // The settings file (GameConfigurationPath()).
  const zString& Path() const;
  // The default document with each valid setting of the held document in
  // place of its default, plus the held document's unknown tags (fresh,
  // caller owns it).
  zMetaFile* BuildRepairedDocument() const;

  // Indexes into the choice tables; one past the last when absent or unknown.
  int32_t ResolutionIndexOfDocument() const;  // 0..10, 11
  int32_t DetailIndex() const;                // 0..2, 3
  int32_t LanguageIndex() const;              // 0..5, 6
  // Integer setting with -1 when absent or not an integer.
  int32_t IntegerSetting(const char* name) const;

  // Setters used by the launcher's choices (out-of-range indexes ignored).
  void SetResolution(int32_t index);
  int32_t ResolutionIndex() const { return resolution_index_; }
  void SetDetail(int32_t index);
  void SetLanguage(int32_t index);
  void SetFullscreen(int32_t index);  // 0 or 1
  void SetSound(int32_t index);       // 0..3

  // Binding of action 0..7 of player 0..3: (0, 0) when absent, (64537, -1)
  // when the tag is not an integer or the indexes are out of range.
  ConfigBinding Binding(int32_t action, int32_t player) const;
  static ConfigBinding SplitBinding(int32_t value);
  // Writes a binding value into an existing tag (never creates one).
  void SetBinding(int32_t action, int32_t player, int32_t value);
  // Controller of a player; empty when absent or not a string.
  zString ControllerName(int32_t player) const;
  // Sets a player's controller. A joypad entry shown as "Joypad n (not
  // connected!)" is stored as its bare "Joypad n".
  void SetControllerName(int32_t player, const char* name);
  // i in 1..4 when name is exactly "Joypad i", else 0.
  static int32_t JoypadNumber(const char* name);

  zMetaFile& Document() { return document_; }
  const zMetaFile& Document() const { return document_; }

  // The default document (fresh, caller owns it).
  static zMetaFile* BuildDefaultDocument();
  // The exact bytes of the default file.
  static bool DefaultFileText(std::string& text);

 private:
  bool LoadOnce();
  bool RepairConfiguration();
  void Message(const char* caption, const char* text, ConfigurationUi::Icon icon, bool parent_frame);
  zMetaTag* PlayerTag(int32_t player) const;

  int32_t resolution_index_ = -1;
  zMetaFile document_;
  bool parsed_ = false;  // the last load parsed the whole file
  ConfigurationUi* ui_ = nullptr;
};

// Writes text to the configuration file so that it either keeps its old
// bytes or holds the new ones entirely: a temporary file beside it is
// written, flushed and renamed over it.
bool SaveConfigurationText(const zString& file, const std::string& text);
