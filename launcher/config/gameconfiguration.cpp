/*
 * Loads, validates, repairs, edits and saves the player's settings, held as one zMetaFile
 * document. LoadConfiguration calls LoadOnce, which writes the defaults when the file is missing,
 * parses the file and checks IsValid. On failure it warns, and RepairConfiguration keeps the
 * damaged bytes in the .bad file and writes BuildRepairedDocument's merge of defaults and valid
 * settings; LoadOnce then runs once more. The setters, Binding and ControllerName read or change
 * tags of the held document in place, and SaveConfiguration writes it back through
 * SaveConfigurationText. Construction resets the shared controller-name list.
 */
#include "launcher/config/gameconfiguration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"
#include "framework/filesystem/zwholefile.h"
#include "launcher/config/configchoices.h"
#include "launcher/config/configlocation.h"
#include "launcher/config/controllernames.h"

namespace {

// Returned for out-of-range indexes or a non-integer tag, so that callers can tell these cases
// from the (0, 0) of an absent tag.
constexpr int32_t kBindingOfAnotherType = -999;  // code 64537, detail -1

struct DefaultBinding {
  int32_t code;
  int32_t detail;
};

// Four rows of eight (code, detail) pairs; a code of -1 leaves the action
// unbound (no tag is written).
// Every action has a key of its own, in its set and across the sets, so that
// several players can share one keyboard: Switch is Right Ctrl (3) beside
// the arrows, Space (13) for z/q/s/d, n below i/j/k/l and Numpad0 (44) under
// the numeric pad's arrows. Each set has a Menu key too, so that any player
// can pause: Escape (26), Tab (10) left of z/q/s/d, p beside i/j/k/l and
// the numeric pad's Enter (43).
const DefaultBinding kDefaultBindings[4][8] = {
    {{22, 0}, {23, 0}, {24, 0}, {25, 0}, {3, 0}, {15, 0}, {14, 0}, {26, 0}},
    {{54, 'z'}, {54, 's'}, {54, 'q'}, {54, 'd'}, {13, 0}, {-1, 0}, {-1, 0}, {10, 0}},
    {{54, 'i'}, {54, 'k'}, {54, 'j'}, {54, 'l'}, {54, 'n'}, {-1, 0}, {-1, 0}, {54, 'p'}},
    {{52, 0}, {49, 0}, {48, 0}, {50, 0}, {44, 0}, {-1, 0}, {-1, 0}, {43, 0}},
};

const char kCorruptedText[] = "The configuration file seems corrupted, it will be reverted to default";
const char kCannotSaveText[] = "Cannot save to configuration file.";

// Attaches tag under parent when one is given, else as a root of document. A null tag from a
// failed nothrow allocation gives false, and with neither parent nor document the tag is deleted
// here.
bool AddTag(zMetaTag* parent, zMetaFile* document, zMetaTag* tag) {
  if (!tag) return false;
  if (parent) return parent->AddChild(tag) != nullptr;
  if (!document) {
    delete tag;
    return false;
  }
  return document->AddRoot(tag) != nullptr;
}

// Builds a child lookup path: player 2 and "Up" give "Player2:Up;", the form the document lookups
// here use for a child of a Player tag.
zString PlayerPath(int32_t player, const char* child) {
  return zString::Format("Player%d:%s;", player, child);
}

}  // namespace

// Maps the name through zMetaMapConfigName and strips a leading "disc:", so that
// "disc:/x/brisquel.conf" is written as "/x/brisquel.conf".
bool SaveConfigurationText(const zString& file, const std::string& text) {
  zString path = zMetaMapConfigName(file);
  if (path.Length() >= 5 && std::strncmp(path.CStr(), "disc:", 5) == 0) path = zString(path.CStr() + 5);
  if (path.IsEmpty()) return false;
  // The user's configuration directory may not exist yet.
  const char* slash = std::strrchr(path.CStr(), '/');
  // A slash at the very start names the root, which is not created; a name with no slash is
  // written in the working directory.
  if (slash && slash != path.CStr() && !zMakeDirectories(std::string(path.CStr(), slash))) {
    ZLOG_ERROR("GameConfiguration::SaveConfiguration") << "Cannot create the directory of '" << path << "'.\n";
    return false;
  }
  return zWriteFileAtomic(path.CStr(), text.data(), text.size(), 0644, "GameConfiguration::SaveConfiguration");
}

GameConfiguration::GameConfiguration() { ControllerNames().Reset(); }

// Empties the names of the shared list; Reset in the next constructor restores the Keyboard entry.
GameConfiguration::~GameConfiguration() {
  ControllerNameList& names = ControllerNames();
  for (zString& entry : names.entries) entry.Clear();
}

// Every message is logged; it reaches the screen only when a UI was set with SetUi.
void GameConfiguration::Message(const char* caption, const char* text, ConfigurationUi::Icon icon,
                                bool parent_frame) {
  ZLOG_WARNING("GameConfiguration") << caption << ": " << text << "\n";
  if (ui_) ui_->ShowMessage(caption, text, icon, parent_frame);
}

zMetaFile* GameConfiguration::BuildDefaultDocument() {
  zMetaFile* document = new (std::nothrow) zMetaFile();
  if (!document) return nullptr;
  // The && chain stops at the first failed allocation or insertion, because a null tag from
  // nothrow new makes AddTag return false.
  bool ok = AddTag(nullptr, document, new (std::nothrow) zMetaTag("Width", int32_t(800))) &&
            AddTag(nullptr, document, new (std::nothrow) zMetaTag("Height", int32_t(600))) &&
            AddTag(nullptr, document, new (std::nothrow) zMetaTag("DetailLevel", "MEDIUM")) &&
            AddTag(nullptr, document, new (std::nothrow) zMetaTag("Fullscreen", int32_t(0))) &&
            AddTag(nullptr, document, new (std::nothrow) zMetaTag("Langage", "EN")) &&
            AddTag(nullptr, document, new (std::nothrow) zMetaTag("Sound", int32_t(0)));
  for (int32_t player = 0; ok && player < kPlayerCount; ++player) {
    zMetaTag* tag = new (std::nothrow) zMetaTag(zString::Format("Player%d", player).CStr());
    // The Controller child is added before any binding, so it is the first child, which
    // BuildRepairedDocument relies on.
    ok = AddTag(nullptr, document, tag) && AddTag(tag, nullptr, new (std::nothrow) zMetaTag("Controller", "Keyboard"));
    for (int32_t action = 0; ok && action < kActionCount; ++action) {
      const DefaultBinding& binding = kDefaultBindings[player][action];
      // An unbound action gets no tag, so Binding later reads (0, 0) for it and SetBinding cannot
      // store a value there.
      if (binding.code == -1) continue;
      // Packs detail into the high 16 bits and code into the low 16. For player 1's Up, 54 | ('z'
      // << 16) gives 54 + 122 * 65536 = 7995446. Shifting as uint32_t keeps the shift of a
      // negative detail defined.
      const int32_t value = int32_t(uint32_t(binding.code) | (uint32_t(binding.detail) << 16));
      ok = AddTag(tag, nullptr, new (std::nothrow) zMetaTag(kActionNames[action], value));
    }
  }
  // Any failure discards the whole partial document, so callers get either every default tag or
  // null.
  if (!ok) {
    ZLOG_ERROR("GameConfiguration::WriteDefaultConfiguration") << "Out of memory.\n";
    delete document;
    return nullptr;
  }
  return document;
}

bool GameConfiguration::DefaultFileText(std::string& text) {
  zMetaFile* document = BuildDefaultDocument();
  if (!document) return false;
  const bool ok = document->SaveToText(text);
  delete document;
  return ok;
}

// Only the file changes; document_ keeps its contents until LoadOnce parses the file again.
bool GameConfiguration::WriteDefaultConfiguration() {
  std::string text;
  return DefaultFileText(text) && SaveConfigurationText(Path(), text);
}

const zString& GameConfiguration::Path() const { return GameConfigurationPath(); }

bool GameConfiguration::SaveConfiguration(bool close_on_failure) {
  std::string text;
  // A failure to serialise and a failure to write both lead to the same fatal message.
  if (document_.SaveToText(text) && SaveConfigurationText(Path(), text)) return true;
  Message("Fatal Error", kCannotSaveText, ConfigurationUi::kError, true);
  if (close_on_failure && ui_) ui_->CloseFrame();
  return false;
}

bool GameConfiguration::LoadOnce() {
  // The result of this write is not checked; the read below decides the outcome.
  if (!zFileExists(Path())) WriteDefaultConfiguration();
  // Plain ZML whatever the name: a --config name ending in ".conf" is not a
  // compressed document.
  std::vector<uint8_t> bytes;
  if (zReadWholeFile(zMetaMapConfigName(Path()), bytes)) {
    // parsed_ later decides whether BuildRepairedDocument keeps unknown tags.
    parsed_ = document_.Parse(std::move(bytes), Path());
  } else {
    // With the document cleared, validation finds no tags and fails, which sends LoadConfiguration
    // into the repair path.
    document_.Clear();
    parsed_ = false;
  }
  // A file that parses can still fail validation: Width 800 with Height 700 matches no resolution
  // pair.
  return parsed_ && IsValid();
}

zMetaFile* GameConfiguration::BuildRepairedDocument() const {
  // The GetTag calls below dereference their results directly, relying on BuildDefaultDocument
  // having created every top-level tag.
  zMetaFile* repaired = BuildDefaultDocument();
  if (!repaired) return nullptr;
  // Each setting that reads and validates replaces its default.
  const int32_t resolution = ResolutionIndexOfDocument();
  // Width and height are taken together: Width 1024 with Height 600 is no table pair, so the
  // default 800x600 stays.
  if (resolution < kResolutionCount) {
    repaired->GetTag("Width;")->SetInteger(kResolutions[resolution].width);
    repaired->GetTag("Height;")->SetInteger(kResolutions[resolution].height);
  }
  if (DetailIndex() < kDetailLevelCount) repaired->GetTag("DetailLevel;")->SetString(kDetailLevels[DetailIndex()]);
  // Casting to uint32_t turns the -1 of an absent or non-integer tag into a large value, so one
  // comparison rejects it along with values above 1.
  if (uint32_t(IntegerSetting("Fullscreen")) <= 1u) repaired->GetTag("Fullscreen;")->SetInteger(IntegerSetting("Fullscreen"));
  if (LanguageIndex() < kLanguageCount) repaired->GetTag("Langage;")->SetString(kLanguages[LanguageIndex()].code);
  if (uint32_t(IntegerSetting("Sound")) <= 3u) repaired->GetTag("Sound;")->SetInteger(IntegerSetting("Sound"));
  for (int32_t player = 0; player < kPlayerCount; ++player) {
    zMetaTag* target = repaired->GetTag(zString::Format("Player%d;", player).CStr());
    if (!target) continue;
    // An absent controller reads as an empty name, which is neither Keyboard nor a joypad, so the
    // default Keyboard stays.
    const zString name = ControllerName(player);
    if (name == "Keyboard" || JoypadNumber(name.CStr()) != 0)
      target->Children().First()->SetString(name.CStr());  // Controller comes first
    for (int32_t action = 0; action < kActionCount; ++action) {
      // Each integer binding is copied on its own; a binding that is not an integer keeps its
      // default. An action with no default tag, such as player 1's Valid, gets a new tag.
      const zMetaTag* binding = document_.GetTypedTag(PlayerPath(player, kActionNames[action]).CStr(), TagType_Integer);
      if (!binding) continue;
      if (zMetaTag* existing = target->Children().Find(kActionNames[action]))
        existing->SetInteger(binding->Integer());
      else
        AddTag(target, nullptr, new (std::nothrow) zMetaTag(kActionNames[action], binding->Integer()));
    }
  }
  // Tags the launcher does not know stay, unless the file broke off: its
  // last tag may be cut short.
  static const char* const kKnown[] = {"Width",  "Height",  "DetailLevel", "Fullscreen", "Langage",
                                       "Sound",  "Player0", "Player1",     "Player2",    "Player3"};
  for (const zMetaTag* tag = document_.Roots().First(); tag; tag = tag->Next()) {
    bool known = false;
    for (const char* name : kKnown) known = known || tag->NameEquals(name);
    // Known tags are never cloned, because their validated values are already in place. After an
    // incomplete parse every unknown tag is dropped except AspectRatio, which must also be a real
    // to be kept.
    if (known || (!parsed_ && !tag->NameEquals("AspectRatio"))) continue;
    if (tag->NameEquals("AspectRatio") && !tag->Is(TagType_Real)) continue;
    AddTag(nullptr, repaired, tag->Clone(true));
  }
  return repaired;
}

bool GameConfiguration::RepairConfiguration() {
  const std::string path = Path().CStr();
  // The damaged bytes are kept beside the file before anything is written.
  struct stat st;
  std::ifstream in;
  // Only a regular file is opened, so a missing path or a directory skips the backup.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) in.open(path, std::ios::binary);
  if (in) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string damaged = bytes.str();
    const std::string bad = GameConfigurationBadPath(path);
    // The result of the backup only decides whether the log line is written; the repair goes on
    // either way.
    if (zWriteFileAtomic(bad, damaged.data(), damaged.size(), 0644, "GameConfiguration::LoadConfiguration"))
      zLog << "The damaged settings file was kept as '" << bad << "'.\n";
  }
  zMetaFile* repaired = BuildRepairedDocument();
  std::string text;
  // A null repaired document, a failed serialisation or a failed write each give false.
  const bool ok = repaired && repaired->SaveToText(text) && SaveConfigurationText(Path(), text);
  delete repaired;
  return ok;
}

bool GameConfiguration::LoadConfiguration() {
  if (LoadOnce()) return true;
  // The warning is shown for an unreadable file and for an invalid one alike, before any repair is
  // written.
  Message("Warning", kCorruptedText, ConfigurationUi::kWarning, false);
  if (!RepairConfiguration()) return false;
  // One more try: a file that still fails right after the defaults were
  // written cannot be repaired here.
  if (LoadOnce()) return true;
  ZLOG_ERROR("GameConfiguration::LoadConfiguration") << "The default configuration could not be read back.\n";
  return false;
}

int32_t GameConfiguration::IntegerSetting(const char* name) const {
  // Appends ';' to form a top-level path, so "Sound" looks up "Sound;", with -1 as the fallback.
  return document_.GetInteger(zString::Format("%s;", name).CStr(), -1);
}

bool GameConfiguration::IsValid() const {
  // Checks stop at the first failure. A missing Controller tag reads as empty and so fails the
  // controller check.
  if (ResolutionIndexOfDocument() == kResolutionCount) return false;
  if (DetailIndex() == kDetailLevelCount) return false;
  if (uint32_t(IntegerSetting("Fullscreen")) > 1u) return false;
  if (LanguageIndex() == kLanguageCount) return false;
  for (int32_t player = 0; player < kPlayerCount; ++player) {
    const zString name = ControllerName(player);
    if (name != "Keyboard" && JoypadNumber(name.CStr()) == 0) return false;
  }
  if (uint32_t(IntegerSetting("Sound")) > 3u) return false;
  return true;
}

int32_t GameConfiguration::ResolutionIndexOfDocument() const {
  const zMetaTag* width = document_.GetTypedTag("Width;", TagType_Integer);
  const zMetaTag* height = document_.GetTypedTag("Height;", TagType_Integer);
  if (!width || !height) return kResolutionCount;
  // Every pair in the table is distinct, so at most one entry matches both integers.
  for (int32_t i = 0; i < kResolutionCount; ++i)
    if (kResolutions[i].width == width->Integer() && kResolutions[i].height == height->Integer()) return i;
  return kResolutionCount;
}

int32_t GameConfiguration::DetailIndex() const {
  const zMetaTag* tag = document_.GetTypedTag("DetailLevel;", TagType_String);
  if (!tag) return kDetailLevelCount;
  for (int32_t i = 0; i < kDetailLevelCount; ++i)
    if (std::strcmp(tag->Text(), kDetailLevels[i]) == 0 && tag->TextLength() == int32_t(std::strlen(kDetailLevels[i])))
      return i;
  return kDetailLevelCount;
}

int32_t GameConfiguration::LanguageIndex() const {
  const zMetaTag* tag = document_.GetTypedTag("Langage;", TagType_String);
  if (!tag) return kLanguageCount;
  for (int32_t i = 0; i < kLanguageCount; ++i)
    if (std::strcmp(tag->Text(), kLanguages[i].code) == 0 && tag->TextLength() == int32_t(std::strlen(kLanguages[i].code)))
      return i;
  return kLanguageCount;
}

void GameConfiguration::SetResolution(int32_t index) {
  // The cast to uint32_t turns negative indexes into large values, so one test rejects both ends.
  // resolution_index_ is updated even when the Width or Height tag is missing.
  if (uint32_t(index) >= uint32_t(kResolutionCount)) return;
  resolution_index_ = index;
  if (zMetaTag* width = document_.GetTag("Width;")) width->SetInteger(kResolutions[index].width);
  if (zMetaTag* height = document_.GetTag("Height;")) height->SetInteger(kResolutions[index].height);
}

void GameConfiguration::SetDetail(int32_t index) {
  if (uint32_t(index) >= uint32_t(kDetailLevelCount)) return;
  if (zMetaTag* tag = document_.GetTag("DetailLevel;")) tag->SetString(kDetailLevels[index]);
}

void GameConfiguration::SetLanguage(int32_t index) {
  if (uint32_t(index) >= uint32_t(kLanguageCount)) return;
  if (zMetaTag* tag = document_.GetTag("Langage;")) tag->SetString(kLanguages[index].code);
}

void GameConfiguration::SetFullscreen(int32_t index) {
  if (uint32_t(index) >= uint32_t(kFullscreenChoiceCount)) return;
  if (zMetaTag* tag = document_.GetTag("Fullscreen;")) tag->SetInteger(index);
}

void GameConfiguration::SetSound(int32_t index) {
  if (uint32_t(index) >= uint32_t(kSoundModeCount)) return;
  if (zMetaTag* tag = document_.GetTag("Sound;")) tag->SetInteger(index);
}

ConfigBinding GameConfiguration::SplitBinding(int32_t value) {
  ConfigBinding binding;
  // The low half is masked to 0..65535, and the signed right shift keeps the sign of the high
  // half: 7995446 splits into code 54 and detail 122, and -999 splits into 64537 and -1.
  binding.code = value & 0xFFFF;
  binding.detail = value >> 16;
  return binding;
}

ConfigBinding GameConfiguration::Binding(int32_t action, int32_t player) const {
  if (uint32_t(action) >= uint32_t(kActionCount) || uint32_t(player) >= uint32_t(kPlayerCount))
    return SplitBinding(kBindingOfAnotherType);
  const zMetaTag* tag = document_.GetTag(PlayerPath(player, kActionNames[action]).CStr());
  // An absent tag gives (0, 0), distinct from the marker returned for a non-integer tag.
  if (!tag) return ConfigBinding{};
  if (!tag->Is(TagType_Integer)) return SplitBinding(kBindingOfAnotherType);
  return SplitBinding(tag->Integer());
}

void GameConfiguration::SetBinding(int32_t action, int32_t player, int32_t value) {
  if (uint32_t(action) >= uint32_t(kActionCount) || uint32_t(player) >= uint32_t(kPlayerCount)) return;
  // A binding with no tag, such as an action the defaults leave unbound, is not stored.
  if (zMetaTag* tag = document_.GetTag(PlayerPath(player, kActionNames[action]).CStr())) tag->SetInteger(value);
}

zMetaTag* GameConfiguration::PlayerTag(int32_t player) const {
  if (uint32_t(player) >= uint32_t(kPlayerCount)) return nullptr;
  return document_.GetTag(zString::Format("Player%d;", player).CStr());
}

zString GameConfiguration::ControllerName(int32_t player) const {
  if (uint32_t(player) >= uint32_t(kPlayerCount)) return zString();
  const zMetaTag* tag = document_.GetTypedTag(PlayerPath(player, "Controller").CStr(), TagType_String);
  if (!tag) return zString();
  // Copies exactly TextLength bytes rather than stopping at the first NUL.
  return zString(tag->Text(), tag->Text() + tag->TextLength());
}

void GameConfiguration::SetControllerName(int32_t player, const char* name) {
  if (uint32_t(player) >= uint32_t(kPlayerCount) || !name) return;
  zMetaTag* tag = document_.GetTag(PlayerPath(player, "Controller").CStr());
  if (!tag) return;
  // A list entry for a joypad that is not attached carries a decoration after
  // its name; the file keeps the bare name, which is what validation accepts.
  for (int32_t i = 1; i <= 4; ++i) {
    const zString bare = zString::Format("Joypad %d", i);
    // Accepts "Joypad n" only when a space follows, so "Joypad 2 (not connected!)" is stored as
    // "Joypad 2", while "Joypad 23" fails the space test and is stored unchanged.
    if (std::strncmp(name, bare.CStr(), size_t(bare.Length())) == 0 && name[bare.Length()] == ' ') {
      tag->SetString(bare.CStr());
      return;
    }
  }
  tag->SetString(name);
}

int32_t GameConfiguration::JoypadNumber(const char* name) {
  if (!name) return 0;
  for (int32_t i = 1; i <= 4; ++i)
    if (zString::Format("Joypad %d", i) == name) return i;
  return 0;
}
