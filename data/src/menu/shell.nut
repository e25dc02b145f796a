// The game around a round: title, mode menu, Puzzle level pick, player
// count, ready-up, pause, results and options, over the start scene. Every
// player drives the menus (MenuInput); the pages are window-system windows
// (MenuPage). A round comes from GameStartRound (game/round.nut) when the game
// has it; without it only Endless can be played, through the Endless class
// (which the title's Play always uses).
//
// The shell logs its steps as "Menu: ..." lines.
Include("menu/ui.nut")
Include("menu/feedback.nut")
if ("FileExists" in getroottable() && FileExists("game/round.nut")) Include("game/round.nut")
Include("game/Endless.nut")

g_mode_names <- ["Endless", "Puzzle", "Versus", "Coop"]
g_mode_labels <- {Endless = "Endless", Puzzle = "Puzzle", Versus = "Versus", Coop = "Co-op"}

// The Endless class (game/Endless.nut, the round of game/Endless.zms) seen
// as a round with the same members as GameStartRound's: the title's Play
// starts it, so that a Play from the title replays game/Endless.zms exactly
// from the same seed and inputs. Its end of the scene at game over is kept
// from ending the game: the results follow. It reports the events it can
// tell from the board's counters: clears, chains (a new chain counts as long
// as the best one when that grew, else as a chain of two), the top-out.
class EndlessRound {
  game = null
  over = false
  seen = null

  constructor(scene) {
    game = Endless()
    game.OnSetup(scene)
    seen = {cleared = 0, chains = 0, best_chain = 0}
    ::GameEvent("round_start", 1, "Endless")
  }
  function OnUpdate(scene) {
    local root = getroottable()
    local scene_end = "SceneEnd" in root ? root.SceneEnd : null
    root.SceneEnd <- function(scene) {}
    game.OnUpdate(scene)
    if (scene_end) root.SceneEnd <- scene_end
    local b = game.board
    if (b.cleared > seen.cleared) ::GameEvent("clear", 1, b.cleared - seen.cleared)
    if (b.chains > seen.chains) ::GameEvent("chain", 1, b.best_chain > seen.best_chain ? b.best_chain : 2)
    if (b.over && !over) {
      ::GameEvent("out", 1, true)
      ::GameEvent("round_end", 1, "Endless")
    }
    seen = {cleared = b.cleared, chains = b.chains, best_chain = b.best_chain}
    over = b.over
  }
  function OnRenderUI(scene) { game.OnRenderUI(scene) }
  function Results() {
    local b = game.board
    return [{player = 1, score = b.score, chains = b.chains, best_chain = b.best_chain, combos = b.combos,
             cleared = b.cleared, won = false, out = b.over}]
  }
  function Destroy(scene) {
    foreach (block in game.blocks) ItemActivate(block.item, false)
    if (game.hud) WidgetSetHidden(game.hud, true)
  }
}

class GameShell {
  scene = null
  host = null       // the start scene's script: ShowSet(on), CameraForRound()
  input = null
  feedback = null
  pages = null      // name -> MenuPage
  page = ""         // the page shown ("" while a round plays)
  options_from = "" // the page the options return to
  round = null
  paused = false
  touched = false   // a player pressed something this frame
  frame = 0         // frames run by the shell
  setup = null      // the next round's set-up
  ready = null      // ready[p - 1] for the ready-up page
  max_level = 1
  music = 8         // volumes in tenths
  effects = 10

  constructor(scene_handle, host_script) {
    scene = scene_handle
    host = host_script
    input = MenuInput()
    feedback = GameFeedback()
    ::g_feedback = feedback
    setup = {mode = "Endless", players = 1, level = 1, cpu = false, seed = 0}
    ready = [false, false, false, false]
    if ("g_game_volumes" in getroottable()) {
      music = ::g_game_volumes.music
      effects = ::g_game_volumes.effects
    }
    feedback.SetVolumes(music / 10.0, effects / 10.0)
    pages = {}
    if ("SceneGetUI" in getroottable()) BuildPages(SceneGetUI(scene))
    Show("title")
    feedback.Music("menu")
  }

  function Item(label, choose, adjust = null) {
    return {label = label, choose = choose ? choose.bindenv(this) : null, adjust = adjust ? adjust.bindenv(this) : null}
  }

  function BuildPages(ui) {
    pages.title <- MenuPage(ui, "Brisquel", 1, [
      Item("Play", function(p) { StartRound({mode = "Endless", players = 1, level = 1, cpu = false, classic = true}) }),
      Item("Modes", function(p) { Show("modes") }),
      Item("Options", function(p) { OpenOptions("title") }),
      Item("Quit", function(p) { Quit() })])
    pages.title.SetLine(0, "Valid: play Endless")
    pages.modes <- MenuPage(ui, "Modes", 0, [
      Item("Endless", function(p) { Prepare("Endless", 1) }),
      Item("Puzzle", function(p) { OpenLevels() }),
      Item("Versus", function(p) { Prepare("Versus", 2) }),
      Item("Co-op", function(p) { Prepare("Coop", 2) }),
      Item("Back", function(p) { Show("title") })])
    pages.modes.on_back = function(p) { Show("title") }.bindenv(this)
    pages.levels <- MenuPage(ui, "Puzzle", 0, [
      Item("Level 1", function(p) { Prepare("Puzzle", 1) }, function(p, step) { SetLevel(setup.level + step) }),
      Item("Start", function(p) { Prepare("Puzzle", 1) }),
      Item("Back", function(p) { Show("modes") })])
    pages.levels.on_back = function(p) { Show("modes") }.bindenv(this)
    pages.players <- MenuPage(ui, "Players", 1, [
      Item("Players 2", function(p) { Show("ready") }, function(p, step) { SetPlayers(setup.players + step) }),
      Item("Next", function(p) { Show("ready") }),
      Item("Back", function(p) { Show("modes") })])
    pages.players.on_back = function(p) { Show("modes") }.bindenv(this)
    pages.ready <- MenuPage(ui, "Ready?", 5, [Item("Back", function(p) { ReadyBack() })])
    pages.pause <- MenuPage(ui, "Pause", 0, [
      Item("Resume", function(p) { Resume() }),
      Item("Options", function(p) { OpenOptions("pause") }),
      Item("Quit round", function(p) { EndRound() })])
    pages.pause.on_back = function(p) { Resume() }.bindenv(this)
    pages.results <- MenuPage(ui, "Results", 4, [
      Item("Again", function(p) { EndRound(); Show("ready") }),
      Item("Title", function(p) { EndRound() })], 640)
    pages.options <- MenuPage(ui, "Options", 0, [
      Item("Music", null, function(p, step) { SetVolumes(music + step, effects) }),
      Item("Effects", null, function(p, step) { SetVolumes(music, effects + step) }),
      Item("Back", function(p) { Show(options_from) })])
    pages.options.on_back = function(p) { Show(options_from) }.bindenv(this)
    local move = function() { feedback.Play("move") }.bindenv(this)
    foreach (page in pages) page.on_move = move
    SetVolumes(music, effects)
    if ("UISetCursor" in getroottable()) UISetCursor(ui, "ui/cursor.tga")
  }

  // Shows one page (none for ""), hiding the others.
  function Show(name) {
    if (name == "ready") ResetReady()
    foreach (key, value in pages) value.Show(key == name)
    if (page != name) print("Menu: " + (name.len() > 0 ? name : "round"))
    page = name
    input.Absorb()
  }

  // --- set-up --------------------------------------------------------------
  function Prepare(mode, players) {
    setup.mode = mode
    setup.cpu = false
    if (mode == "Endless" || mode == "Puzzle") {
      setup.players = 1
      Show("ready")
      return
    }
    SetPlayers(players)
    Show("players")
  }

  function SetPlayers(n) {
    local low = setup.mode == "Versus" ? 1 : 2
    setup.players = n < low ? low : (n > 4 ? 4 : n)
    local label = "Players " + setup.players
    if (setup.mode == "Versus" && setup.players == 1) label = "1 player and the CPU"
    if ("players" in pages) {
      pages.players.SetLabel(0, "< " + label + " >")
      pages.players.SetLine(0, ::g_mode_labels[setup.mode])
    }
  }

  function OpenLevels() {
    setup.mode = "Puzzle"
    local count = "GameLevelCount" in getroottable() ? GameLevelCount() : 1
    local cleared = feedback.LevelsCleared()
    max_level = cleared + 1 > count ? count : cleared + 1
    SetLevel(max_level)
    Show("levels")
  }

  function SetLevel(n) {
    setup.level = n < 1 ? 1 : (n > max_level ? max_level : n)
    if ("levels" in pages) pages.levels.SetLabel(0, "< Level " + setup.level + " of " + max_level + " >")
  }

  function SetVolumes(m, e) {
    music = m < 0 ? 0 : (m > 10 ? 10 : m)
    effects = e < 0 ? 0 : (e > 10 ? 10 : e)
    ::g_game_volumes <- {music = music, effects = effects}
    feedback.SetVolumes(music / 10.0, effects / 10.0)
    if ("options" in pages) {
      pages.options.SetLabel(0, "< Music " + music + " >")
      pages.options.SetLabel(1, "< Effects " + effects + " >")
    }
  }

  function OpenOptions(from) {
    options_from = from
    Show("options")
  }

  // --- ready-up: each player of the round presses Valid on their own controls
  function ResetReady() {
    for (local p = 0; p < 4; p++) ready[p] = false
    if (!("ready" in pages)) return
    local humans = setup.players
    pages.ready.SetLine(0, ::g_mode_labels[setup.mode] + (setup.mode == "Puzzle" ? " level " + setup.level : ""))
    for (local p = 1; p <= 4; p++)
      pages.ready.SetLine(p, p <= humans ? "Player " + p + ": press Valid" : "")
  }

  function ReadyBack() {
    Show(setup.mode == "Endless" ? "modes" : (setup.mode == "Puzzle" ? "levels" : "players"))
  }

  function ReadyPress(press) {
    if (press.action == "Back") {
      ReadyBack()
      return
    }
    if (press.action != "Valid" || press.player > setup.players || ready[press.player - 1]) return
    ready[press.player - 1] = true
    feedback.Play("select")
    print("Menu: player " + press.player + " ready")
    pages.ready.SetLine(press.player, "Player " + press.player + ": READY")
    for (local p = 0; p < setup.players; p++) if (!ready[p]) return
    StartRound(setup)
  }

  // --- rounds --------------------------------------------------------------
  function StartRound(wanted) {
    if (round) return
    local classic = "classic" in wanted && wanted.classic
    local contract = "GameStartRound" in getroottable() && !classic
    // The seed comes from the engine's generator (seeded by the viewer), so
    // a round replays from the same inputs; the Endless class draws its own.
    local s = {mode = wanted.mode, players = wanted.players, level = wanted.level,
               seed = contract ? SystemRand(2147483647) : 0, cpu = wanted.mode == "Versus" && wanted.players == 1}
    if (s.cpu) s.players = 2
    if (s.mode != "Endless" && !("GameStartRound" in getroottable())) {
      print("Menu: " + s.mode + " is not available")
      return
    }
    print("Home: start")
    feedback.mode = s.mode
    feedback.players = s.players
    feedback.cpu = s.cpu
    setup = {mode = s.mode, players = wanted.players, level = s.level, cpu = false, seed = s.seed}
    Show("")
    host.ShowSet(false)
    if (contract) {
      round = GameStartRound(scene, s)
    } else {
      host.CameraForRound()
      round = EndlessRound(scene)
    }
    paused = false
    feedback.Music("round")
    print("Menu: " + s.mode + " round for " + s.players + " player(s)")
  }

  function Pause() {
    paused = true
    feedback.Play("select")
    Show("pause")
  }

  function Resume() {
    paused = false
    Show("")
  }

  // The round ended: results, scores to the statistics service.
  function Finish() {
    print("Menu: round over at frame " + frame)
    local results = round.Results()
    local best = 0
    local lines = []
    foreach (r in results) {
      if (r.score > best) best = r.score
      local name = setup.mode == "Versus" && setup.cpu && r.player == 2 ? "CPU" : "Player " + r.player
      local line = name + ": " + r.score + " points, best chain " + r.best_chain + (r.won ? ", WINNER" : "")
      lines.append(line)
      print("Menu: result " + line)
    }
    if (setup.mode == "Puzzle") {
      foreach (r in results) if (r.won) feedback.SendScore("Puzzle", setup.level)
    } else {
      feedback.SendScore(setup.mode, best)
    }
    for (local i = 0; i < 4; i++) pages.results.SetLine(i, i < lines.len() ? lines[i] : "")
    feedback.Music("menu")
    Show("results")
  }

  function EndRound() {
    if (round) round.Destroy(scene)
    round = null
    paused = false
    host.ShowSet(true)
    feedback.Music("menu")
    Show("title")
  }

  function Quit() {
    print("Home: quit")
    feedback.StopMusic()
    SceneEnd(scene)
  }

  // --- frames --------------------------------------------------------------
  function OnUpdate() {
    frame++
    feedback.Step()
    local presses = input.Presses()
    touched = presses.len() > 0
    if (round && page == "") {
      foreach (press in presses)
        if (press.action == "Menu") {
          Pause()
          return
        }
      round.OnUpdate(scene)
      if (round.over) Finish()
      return
    }
    foreach (press in presses) {
      if (page == "ready") ReadyPress(press)
      else if (page == "pause" && press.action == "Menu") Resume()
      else if (page in pages) {
        if (press.action == "Valid") feedback.Play("select")
        pages[page].Press(press)
      }
      if (round && page == "") break  // a round started: its frames read the actions
    }
  }

  // The round draws its boards (also while paused or showing the results).
  function OnRenderUI() {
    if (round) {
      round.OnRenderUI(scene)
      return true
    }
    return false
  }

  function Playing() { return round != null }
}
