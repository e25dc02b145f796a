#include "launcher/app/gtkstyle.h"

#include <dlfcn.h>

#include <cstring>

#include "framework/data_structure/zlog.h"

namespace {

// Style rules for buttons, choice lists and the toolbar.
const char kStyle[] =
    "button, combobox button { min-height: 0; padding: 1px 6px; }\n"
    "combobox cellview { min-height: 0; }\n"
    "toolbar { padding: 0; }\n"
    "toolbar button { padding: 2px; }\n";

// The few GTK entry points needed, looked up in the toolkit already loaded
// (the launcher is built without the GTK headers).
using NewProviderFn = void* (*)();
using LoadFn = int (*)(void* provider, const char* data, long length, void** error);
using ScreenFn = void* (*)();
using AddFn = void (*)(void* screen, void* provider, unsigned priority);

constexpr unsigned kPriorityApplication = 600;

}  // namespace

void LauncherCompactStyle() {
  static bool done = false;
  if (done) return;
  done = true;
  auto new_provider = reinterpret_cast<NewProviderFn>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
  auto load = reinterpret_cast<LoadFn>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
  auto screen = reinterpret_cast<ScreenFn>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
  auto add = reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
  if (!new_provider || !load || !screen || !add) return;
  void* default_screen = screen();
  void* provider = new_provider();
  if (!default_screen || !provider) return;
  void* error = nullptr;
  if (!load(provider, kStyle, long(std::strlen(kStyle)), &error)) {
    ZLOG_WARNING("LauncherCompactStyle") << "The style sheet was refused.\n";
    return;
  }
  add(default_screen, provider, kPriorityApplication);
}
