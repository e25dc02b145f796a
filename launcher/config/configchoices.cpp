/*
 * Defines the fixed choice tables declared in configchoices.h. Each array's order is the order its
 * list shows and the index the configuration code matches, so reordering entries changes which
 * entry a stored index means.
 */
#include "launcher/config/configchoices.h"

const ResolutionChoice kResolutions[kResolutionCount] = {
    {"LOW - 320x240", 320, 240},         {"LOW - 512x384", 512, 384},
    {"LOW - 640x480", 640, 480},         {"MEDIUM - 800x600", 800, 600},
    {"MEDIUM - 1024x768", 1024, 768},    {"HIGH - 1200 x 900", 1200, 900},
    {"HIGH - 1280 x 1024", 1280, 1024},  {"HIGH - 1360 x 768", 1360, 768},
    {"HIGH - 1400 x 1050", 1400, 1050},  {"HIGH - 1440 x 900", 1440, 900},
    {"HIGH - 1600 x 1200", 1600, 1200},
};

const char* const kDetailLevels[kDetailLevelCount] = {"LOW", "MEDIUM", "HIGH"};

const LanguageChoice kLanguages[kLanguageCount] = {
    {"EN", "English"}, {"FR", "Fran\xc3\xa7" "ais"}, {"ES", "Espa\xc3\xb1" "ol"},
    {"DE", "Deutsch"}, {"IT", "Italiano"},           {"NL", "Nederlands"},
};

const char* const kSoundModes[kSoundModeCount] = {"ON", "SOUNDS ONLY", "MUSIC ONLY", "OFF"};

const char* const kFullscreenChoices[kFullscreenChoiceCount] = {"OFF", "ON"};

// Only two of the eight slots are set. The other six are value-initialised to null, and the first
// null ends the list.
const char* const kConfigRequiredDataFiles[kRequiredDataFileSlots] = {"data/brisquel.zac", "data/brisquel.idx"};

const char* const kActionNames[kActionCount] = {"Up", "Down", "Left", "Right", "Switch", "Valid", "Back", "Menu"};
