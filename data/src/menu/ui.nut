// The menus' building blocks: the players' presses (every player drives the
// menus with Up/Down/Left/Right/Valid/Back/Menu; Switch counts as Valid so
// that a set without a Valid key can still choose) and a menu page: a window
// with a heading, a few lines of text and a column of items, one of them
// focused. The mouse focuses an item by pointing at it and chooses it with a
// click.

const kMenuPlayers = 4
g_menu_actions <- ["Up", "Down", "Left", "Right", "Switch", "Valid", "Back", "Menu"]

// Each player's actions held last frame; Pressed answers the presses of this
// frame (down now, up the frame before), as { player, action } tables.
class MenuInput {
  held = null

  constructor() {
    held = []
    for (local p = 0; p < kMenuPlayers; p++) held.append(array(::g_menu_actions.len(), false))
  }

  function Presses() {
    local found = []
    if (!("PlayerActionDown" in getroottable())) return found
    for (local p = 1; p <= kMenuPlayers; p++)
      foreach (a, action in ::g_menu_actions) {
        local down = PlayerActionDown(p, action)
        if (down && !held[p - 1][a]) found.append({player = p, action = action == "Switch" ? "Valid" : action})
        held[p - 1][a] = down
      }
    return found
  }

  // Forgets what is held, so that a page shown next acts only on fresh presses.
  function Absorb() {
    if (!("PlayerActionDown" in getroottable())) return
    for (local p = 1; p <= kMenuPlayers; p++)
      foreach (a, action in ::g_menu_actions) held[p - 1][a] = PlayerActionDown(p, action)
  }
}

// The widget ids of the menus' windows (the window system wants one per widget).
g_menu_next_id <- 2000
function MenuId() {
  return ::g_menu_next_id++
}

// A menu page. items: array of { label, choose = function(player), adjust =
// function(player, step) (optional: Left/Right change a value) }. Labels may
// change: SetLabel. lines: texts shown above the items (SetLine).
class MenuPage {
  ui = null
  window = null
  title = ""
  items = null
  widgets = null
  lines = null
  focus = 0
  on_back = null   // function(player), or null: Back does nothing
  on_move = null   // function(): the focus moved (a sound)
  shown = false

  constructor(ui_handle, title_text, line_count, item_list, width = 520) {
    ui = ui_handle
    title = title_text
    items = item_list
    widgets = []
    lines = []
    local height = 110 + line_count * 34 + items.len() * 46
    window = UIAddWindow(ui, MenuId(), 0, 0, width, height)
    WindowSetTitle(window, title)
    WindowSetBackgroundColor(window, 0xE0503C28)
    local column = UIAddVerticalSizerWidget(ui, MenuId())
    local heading = UIAddStaticTextWidget(ui, MenuId(), "~~Color(255,210,90,255)" + title, "")
    TextSetSize(heading, 40)
    TextSetAlignment(heading, TextAlignCenter)
    SizerAddWidget(column, heading)
    for (local i = 0; i < line_count; i++) {
      local line = UIAddStaticTextWidget(ui, MenuId(), " ", "")
      TextSetSize(line, 24)
      TextSetAlignment(line, TextAlignCenter)
      SizerAddWidget(column, line)
      lines.append(line)
    }
    foreach (i, item in items) {
      local text = UIAddStaticTextWidget(ui, MenuId(), item.label, "")
      TextSetSize(text, 30)
      TextSetAlignment(text, TextAlignCenter)
      WidgetSetEventHandlerWithContext(text, EventLeftMouseClick, {page = this, index = i}, function(event, info) {
        page.Focus(index)
        page.Choose(1)
      })
      WidgetSetEventHandlerWithContext(text, EventMouseEnter, {page = this, index = i}, function(event, info) {
        page.Focus(index)
      })
      SizerAddWidget(column, text)
      widgets.append(text)
    }
    WindowSetBaseWidget(window, column)
    WindowCentre(window)
    WindowShow(window, false)
    Paint()
  }

  function Show(on) {
    shown = on
    WindowShow(window, on)
    if (on) WindowMoveToFront(window)
  }

  function SetLine(i, text) {
    if (i >= 0 && i < lines.len()) TextSetText(lines[i], text.len() > 0 ? text : " ")
  }

  function SetLabel(i, text) {
    if (i < 0 || i >= items.len()) return
    items[i].label = text
    TextSetText(widgets[i], text)
  }

  function Focus(i) {
    if (i < 0 || i >= items.len() || i == focus) return
    focus = i
    Paint()
    if (on_move) on_move()
  }

  function Paint() {
    foreach (i, text in widgets) {
      if (i == focus) TextSetColor(text, 255, 210, 90, 255)
      else TextSetColor(text, 200, 200, 210, 255)
    }
  }

  function Choose(player) {
    if (focus < items.len() && "choose" in items[focus] && items[focus].choose) items[focus].choose(player)
  }

  // One press of a player; answers whether the page used it.
  function Press(press) {
    local n = items.len()
    switch (press.action) {
      case "Up":
        if (n > 0) Focus((focus + n - 1) % n)
        return true
      case "Down":
        if (n > 0) Focus((focus + 1) % n)
        return true
      case "Left":
      case "Right":
        if (focus < n && "adjust" in items[focus] && items[focus].adjust) {
          items[focus].adjust(press.player, press.action == "Left" ? -1 : 1)
          if (on_move) on_move()
        }
        return true
      case "Valid":
        Choose(press.player)
        return true
      case "Back":
        if (on_back) on_back(press.player)
        return true
    }
    return false
  }
}
