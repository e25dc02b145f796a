// A round of the game: one to four boards (game/board.nut) in one scene,
// each read from its own player's actions, under one of four modes:
//   Endless  each board plays until it tops out; the score counts.
//   Versus   chains and combos drop grey rows on the other boards; the last
//            board standing wins (with one human, player 2 is the CPU).
//   Coop     the boards' scores add up toward a shared target before the
//            time runs out (1 to 3 minutes).
//   Puzzle   one board, a hand-made layout (game/levels/LevelN.nut) to
//            clear in a given number of swaps; its set is the scene file
//            game/levels/LevelN.zms.
// The round's clock is its update count (frames of 1/60 s): a frame without
// an update (a paused round) changes nothing. Its random blocks come from
// one seed (the setup's, or the engine's generator at round start): every
// board has a generator of its own started from it, so the boards of a
// Versus round are dealt the same rows.
Include("game/board.nut")
Include("game/cpu.nut")
Include("game/effects.nut")

const kRoundFps = 60
const kCountdownFrames = 180
const kGraceFrames = 90
const kOutroFrames = 90
const kBoardSpacing = 40.0
const kCellSize = 2.2

// A small deterministic generator: rand(n) answers 0..n-1.
class RoundRandom {
  state = 1
  constructor(seed) { state = (seed & 0x7fffffff) | 1 }
  function Next(n) {
    state = (state * 1103515245 + 12345) & 0x7fffffff
    return n > 0 ? (state >> 8) % n : 0
  }
}

// Number of Puzzle levels (game/levels/Level1..N).
function GameLevelCount() { return 6 }

// The level's layout and move count: game/levels/LevelN.nut sets g_level_layout.
function GameLoadLevel(level) {
  if (level < 1 || level > GameLevelCount()) return null
  ::g_level_layout <- null
  Include("game/levels/Level" + level + ".nut")
  return ::g_level_layout
}

// Calls the game's event hook when one is defined.
function GameSendEvent(name, player, value) {
  if ("GameEvent" in getroottable()) ::GameEvent(name, player, value)
}

function GameStartRound(scene, setup) {
  local round = GameRound()
  round.Start(scene, setup)
  return round
}

// One player's side of the round: the board, the cells' objects, the
// camera, the HUD and the actions held the frame before.
class RoundSide {
  player = 1
  board = null
  cpu = null       // the CPU's logic, or null for a human
  held = null
  origin = 0.0     // the board's x in the scene
  blocks = null
  cursor = null
  camera = null
  root = null      // the cells, panel and cursor hang from it (drawn per view)
  window = null
  text = null
  shown = ""
  danger = false
  won = false
  out = false
  out_frame = 0
}

class GameRound {
  mode = "Endless"
  players = 1     // humans
  level = 1
  cpu = false
  seed = 0
  sides = null
  over = false
  frames = 0      // updates since the start, countdown included
  playing = 0     // updates since the countdown ended
  decided = false // the result is known; `over` follows after the outro
  outro = 0
  time_limit = 0  // frames (Coop)
  target = 0      // shared score (Coop)
  group = null    // the level's set (Puzzle)
  effects = null  // its motions and bursts
  views = null    // the split screen's cameras (game/views/SplitN.zms)
  moves = 0       // the swaps allowed (Puzzle)
  added = null    // items the round added to the scene
  geometries = null
  windows = null

  // The setup's values are checked: a value of another type, or a mode
  // that does not exist, takes the default (and is logged).
  function Start(scene, setup) {
    mode = Setting(setup, "mode", "string", "Endless")
    if (mode != "Endless" && mode != "Puzzle" && mode != "Versus" && mode != "Coop") {
      print("Round: unknown mode '" + mode + "', playing Endless")
      mode = "Endless"
    }
    players = Clamp(Setting(setup, "players", "integer", 1), 1, 4)
    level = Clamp(Setting(setup, "level", "integer", 1), 1, 99)
    cpu = Setting(setup, "cpu", "bool", false) || Setting(setup, "cpu", "integer", 0) != 0
    if (mode == "Puzzle") players = 1
    if (mode == "Versus" && players == 1) cpu = true
    if (mode != "Versus" || players > 1) cpu = false
    seed = Setting(setup, "seed", "integer", -1)
    if (seed < 0) seed = SystemRand(1000000)
    local master = RoundRandom(seed)
    local shared_seed = master.Next(1 << 30)
    added = []
    windows = []
    LoadGeometries()

    local count = cpu ? 2 : players
    local colours = 5
    local layout = null
    if (mode == "Puzzle") {
      layout = GameLoadLevel(level)
      if (!layout) {
        print("Round: no Puzzle level " + level + ", playing level 1")
        level = 1
        layout = GameLoadLevel(1)
      }
      moves = layout.moves
      if ("SceneFromFileStoreGroup" in getroottable())
        group = SceneFromFileStoreGroup(scene, "game/levels/Level" + level + ".zms",
                                        FlagLoadObject | FlagLoadLight | FlagLoadTrigger | FlagLoadGlobals |
                                        FlagLoadMotion | FlagLoadCollision | FlagLoadPhysic)
      if (group) effects = GameEffects(scene, group)
    } else if (level >= 3) {
      colours = 6
    }
    sides = []
    for (local i = 0; i < count; i++) {
      local side = RoundSide()
      side.player = i + 1
      local random = RoundRandom(shared_seed)
      side.board = Board(function(n) { return random.Next(n) }, colours, layout ? 0 : 5)
      side.board.grace = kGraceFrames
      if (layout) {
        LayOut(side.board, layout.rows)
        side.board.rising = false
      } else if (level >= 2) {
        side.board.rise_every = 600 - level * 60
      }
      if (cpu && i == 1) side.cpu = GameCpu(side.board, level)
      side.held = array(8, false)
      side.origin = i * kBoardSpacing
      sides.append(side)
    }
    if (mode == "Coop") {
      local minutes = Clamp(Setting(setup, "minutes", "integer", 2), 1, 3)
      time_limit = minutes * 60 * kRoundFps
      target = 300 * count * minutes
    }
    if ("SceneFromFileStoreGroup" in getroottable())
      views = SceneFromFileStoreGroup(scene, "game/views/Split" + count + ".zms", FlagLoadCamera)
    foreach (side in sides) BuildSide(scene, side)
    // The scene updates (motions, bodies) only with a current camera.
    SceneSetCurrentCamera(scene, ItemCastToCamera(sides[0].camera))
    BuildHUD(scene)
    print("Round: " + mode + " starts: " + count + " board(s), level " + level + ", seed " + seed +
          (cpu ? ", player 2 is the CPU" : "") + (mode == "Coop" ? ", target " + target : "") +
          (mode == "Puzzle" ? ", " + moves + " move(s)" : ""))
    GameSendEvent("round_start", 0, mode)
    Draw()
  }

  // Rows of the layout from the top; "." is empty, 1-6 a colour, "g" grey.
  function LayOut(board, rows) {
    local height = rows.len() < board.rows ? rows.len() : board.rows
    for (local r = 0; r < height; r++) {
      local text = rows[r]
      local y = height - 1 - r
      for (local x = 0; x < board.cols && x < text.len(); x++) {
        local c = text[x]
        if (c >= '1' && c <= '6') board.Set(x, y, c - '0')
        else if (c == 'g') board.Set(x, y, board.grey)
      }
    }
  }

  function LoadGeometries() {
    geometries = {}
    if (!("EngineLoadGeometry" in getroottable()) || !("g_engine" in getroottable())) return
    for (local c = 1; c <= 6; c++) geometries[c] <- EngineLoadGeometry(g_engine, "mesh/block_" + c + ".zml")
    geometries[9] <- EngineLoadGeometry(g_engine, "mesh/block_grey.zml")
    geometries["cursor"] <- EngineLoadGeometry(g_engine, "mesh/cursor.zml")
    geometries["panel"] <- EngineLoadGeometry(g_engine, "mesh/panel.zml")
  }

  // The cells' objects, the cursor and the camera of one board.
  function BuildSide(scene, side) {
    local board = side.board
    side.blocks = []
    local prefix = "round_" + side.player + "_"
    // An empty object at the origin: the board's items keep their scene
    // positions, and one call hides or shows the whole board.
    side.root = ObjectGetItem(SceneAddObject(scene, prefix + "board"))
    ItemActivate(side.root, false)
    added.append(side.root)
    for (local i = 0; i < board.cols * board.rows; i++) {
      local object = SceneAddObject(scene, prefix + "cell_" + i)
      local item = ObjectGetItem(object)
      ItemSetParent(item, side.root)
      ItemSetPosition(item, CellPosition(side, i % board.cols, i / board.cols))
      ItemActivate(item, false)
      side.blocks.append({object = object, item = item, colour = 0})
      added.append(item)
    }
    local panel = SceneAddObject(scene, prefix + "panel")
    if ("panel" in geometries) ObjectSetGeometry(panel, geometries["panel"])
    local panel_item = ObjectGetItem(panel)
    ItemSetParent(panel_item, side.root)
    ItemSetPosition(panel_item, Vector(side.origin, 12.0, 3.0))
    ItemSetScale(panel_item, Vector(7.4, 14.0, 0.4))
    // A Puzzle level's set brings its own panel.
    ItemActivate(panel_item, group == null)
    added.append(panel_item)
    local cursor = SceneAddObject(scene, prefix + "cursor")
    if ("cursor" in geometries) ObjectSetGeometry(cursor, geometries["cursor"])
    side.cursor = ObjectGetItem(cursor)
    ItemSetParent(side.cursor, side.root)
    ItemSetScale(side.cursor, Vector(2.3, 1.2, 0.2))
    added.append(side.cursor)
    side.camera = views ? GroupFindItem(views, "view_" + side.player) : null
    if (!side.camera) {
      local camera = SceneAddCamera(scene, prefix + "camera")
      side.camera = CameraGetItem(camera)
      CameraSetFov(camera, 0.85)  // a zoom of 2.2: the board and its danger line fill the height
      added.append(side.camera)
    }
    ItemSetPosition(side.camera, Vector(side.origin, 12.5, -40.0))
  }

  function CellPosition(side, x, y) {
    return Vector(side.origin + (x - 2.5) * kCellSize, y * kCellSize, 0.0)
  }

  // A HUD window per board, placed in its viewport's top left corner.
  function BuildHUD(scene) {
    if (!("SceneGetUI" in getroottable())) return
    local ui = SceneGetUI(scene)
    local size = UIGetInternalResolution(ui)
    if (!size || size.x <= 0 || size.y <= 0) size = Vector(800.0, 600.0, 0.0)
    foreach (i, side in sides) {
      local view = Viewport(i)
      local window = UIAddWindow(ui, 700 + i * 2, view[0] * size.x + 8, view[1] * size.y + 8, 250, 76)
      WindowAddStyle(window, StyleNoTitleBar)
      WindowSetBackgroundColor(window, 0x80000000)
      side.text = UIAddStaticTextWidget(ui, 701 + i * 2, "", "")
      TextSetSize(side.text, 20)
      WindowSetBaseWidget(window, side.text)
      side.window = window
      windows.append(window)
    }
  }

  // The part of the screen of board i (fractions x, y, width, height), as
  // game/views/SplitN.zms gives it to the cameras: one board fills the
  // screen, two and three sit side by side, four make a 2x2 grid.
  function Viewport(i) {
    local n = sides.len()
    if (n == 4) return [(i % 2) * 0.5, (i / 2) * 0.5, 0.5, 0.5]
    return [i.tofloat() / n, 0.0, 1.0 / n, 1.0]
  }

  // An action's press: down now, up the frame before.
  function Pressed(side, action, index) {
    local down = side.cpu ? side.cpu.Down(action)
                          : ("PlayerActionDown" in getroottable() && PlayerActionDown(side.player, action))
    local pressed = down && !side.held[index]
    side.held[index] = down
    return pressed
  }

  function OnUpdate(scene) {
    if (over) return
    frames++
    if (decided) {
      if (effects) effects.Update()
      if (++outro >= kOutroFrames) over = true
      return
    }
    if (frames <= kCountdownFrames) {
      if ((frames - 1) % kRoundFps == 0)
        GameSendEvent("countdown", 0, (kCountdownFrames - frames + 1) / kRoundFps)
      if (frames == kCountdownFrames) print("Round: go at frame " + frames)
      Draw()
      return
    }
    playing++
    if (effects) effects.Update()
    foreach (side in sides) PlaySide(side)
    Judge()
    Draw()
  }

  function PlaySide(side) {
    local board = side.board
    if (side.out) return
    if (side.cpu) side.cpu.Think(playing)
    if (Pressed(side, "Up", 0)) board.MoveCursor(0, 1)
    if (Pressed(side, "Down", 1)) board.MoveCursor(0, -1)
    if (Pressed(side, "Left", 2)) board.MoveCursor(-1, 0)
    if (Pressed(side, "Right", 3)) board.MoveCursor(1, 0)
    if (Pressed(side, "Switch", 4)) {
      local before = board.moves
      board.Swap()
      if (board.moves != before) {
        GameSendEvent("swap", side.player, board.moves)
        Cleared(side)
      }
    }
    Pressed(side, "Valid", 5)
    local height = board.Height()
    board.Step(side.held[5] && mode != "Puzzle")
    if (board.Height() > height && board.last_cleared > 0) Cleared(side)
    local danger = board.InDanger()
    if (danger != side.danger) {
      side.danger = danger
      GameSendEvent("danger", side.player, danger)
    }
    if (board.over) {
      side.out = true
      side.out_frame = playing
      print("Round: player " + side.player + " out at frame " + playing + " with score " + board.score)
      // The Endless summary line of the single-board Endless scene (game/Endless.nut).
      if (mode == "Endless")
        print("Endless: game over at frame " + frames + ": score " + board.score + ", chains " + board.chains +
              ", best chain " + board.best_chain + ", combos " + board.combos + ", blocks cleared " + board.cleared)
      GameSendEvent("out", side.player, playing)
    }
  }

  // After a settle that cleared: events, and grey rows for the others.
  function Cleared(side) {
    local board = side.board
    if (board.last_cleared == 0) {
      GameSendEvent("land", side.player, 0)
      return
    }
    GameSendEvent("clear", side.player, board.last_cleared)
    if (effects && side.player == 1) {
      foreach (k, found in board.last_found) {
        local cell = found[0]
        local at = CellPosition(side, cell % board.cols, cell / board.cols)
        effects.Burst(Vector(at.x, at.y, -1.5), found[1] in geometries ? geometries[found[1]] : null, k % 2 ? 1.0 : -1.0)
      }
    }
    if (board.last_link >= 2) {
      print("Round: player " + side.player + " chain of " + board.last_link + " at frame " + playing)
      if (mode == "Endless") print("Endless: chain of " + board.best_chain + " at frame " + frames)
      GameSendEvent("chain", side.player, board.last_link)
    }
    if (board.last_largest > 3) GameSendEvent("combo", side.player, board.last_largest)
    if (mode == "Versus") {
      local rows = (board.last_link - 1) + (board.last_largest > 3 ? (board.last_largest - 2) / 2 : 0)
      if (rows > 0) SendGarbage(side, rows)
    }
    if (mode == "Endless" && board.colours == 5 && board.score >= 3000) {
      board.colours = 6
      print("Round: player " + side.player + " reaches the sixth colour")
    }
  }

  // Grey rows to every other board still playing.
  function SendGarbage(from, rows) {
    GameSendEvent("garbage", from.player, rows)
    foreach (side in sides) {
      if (side == from || side.out) continue
      local landed = side.board.AddGarbage(rows)
      print("Round: player " + from.player + " sends " + rows + " grey row(s) to player " + side.player +
            " (" + landed + " landed)")
    }
  }

  function Alive() {
    local n = 0
    foreach (side in sides) if (!side.out) n++
    return n
  }

  function Score() {
    local total = 0
    foreach (side in sides) total += side.board.score
    return total
  }

  // Has the round ended? Who won?
  function Judge() {
    local alive = Alive()
    if (mode == "Versus") {
      if (alive == 1) {
        foreach (side in sides) side.won = !side.out
        End("last board standing")
      } else if (alive == 0) {
        // The last boards topped out together: the best score among them wins.
        local best = -1
        foreach (side in sides)
          if (side.out_frame == playing && side.board.score > best) best = side.board.score
        foreach (side in sides) side.won = side.out_frame == playing && side.board.score == best
        End("the last boards out together, the best score wins")
      }
    } else if (mode == "Coop") {
      if (Score() >= target) {
        foreach (side in sides) side.won = true
        End("target " + target + " reached")
      } else if (playing >= time_limit || alive == 0) {
        End(alive == 0 ? "every board out" : "time is up")
      }
    } else if (mode == "Puzzle") {
      local side = sides[0]
      if (side.board.IsEmpty()) {
        side.won = true
        print("Round: level " + level + " cleared in " + side.board.moves + " move(s)")
        GameSendEvent("level_clear", side.player, level)
        End("board cleared")
      } else if (side.board.moves >= moves) {
        End("no moves left")
      }
    } else if (alive == 0) {
      End("every board out")
    }
  }

  function End(why) {
    decided = true
    print("Round: " + mode + " over at frame " + playing + ": " + why + ", score " + Score())
    foreach (side in sides) if (side.won) GameSendEvent("win", side.player, side.board.score)
    GameSendEvent("round_end", 0, mode)
  }

  function Results() {
    local answer = []
    foreach (side in sides) {
      local b = side.board
      answer.append({player = side.player, score = b.score, chains = b.chains, best_chain = b.best_chain,
                     combos = b.combos, cleared = b.cleared, won = side.won, out = side.out, cpu = side.cpu != null})
    }
    return answer
  }

  // One line per player, for logs and tests.
  function ResultLine(r) {
    return "player " + r.player + (r.cpu ? " (cpu)" : "") + ": score " + r.score + ", chains " + r.chains +
           ", best chain " + r.best_chain + ", combos " + r.combos + ", cleared " + r.cleared + ", " +
           (r.won ? "won" : "lost") + (r.out ? ", out" : "")
  }

  // The objects follow the boards: a cell's colour geometry, hidden when
  // empty; the cursor; the HUD text when it changes.
  function Draw() {
    foreach (side in sides) {
      local board = side.board
      foreach (i, block in side.blocks) {
        local c = board.cells[i]
        if (c == block.colour) continue
        block.colour = c
        if (c > 0 && c in geometries) ObjectSetGeometry(block.object, geometries[c])
        ItemActivate(block.item, c > 0)
      }
      local at = CellPosition(side, board.cursor_x, board.cursor_y)
      ItemSetPosition(side.cursor, Vector(at.x + kCellSize * 0.5, at.y, 1.1))
      if (side.text) {
        local text = "P" + side.player + (side.cpu ? " CPU" : "") + "  Score " + board.score +
                     "\nChain " + board.last_link + "  Best " + board.best_chain + "\n" + Clock(side)
        if (text != side.shown) {
          side.shown = text
          TextSetText(side.text, text)
        }
      }
    }
  }

  function Clock(side) {
    if (frames <= kCountdownFrames) return "Ready " + ((kCountdownFrames - frames) / kRoundFps + 1)
    if (side.out) return "Out"
    if (mode == "Puzzle") return "Moves " + (moves - side.board.moves)
    local seconds = mode == "Coop" ? (time_limit - playing) / kRoundFps : playing / kRoundFps
    if (seconds < 0) seconds = 0
    local s = seconds % 60
    return (seconds / 60) + ":" + (s < 10 ? "0" : "") + s + (mode == "Coop" ? "  Team " + Score() + "/" + target : "")
  }

  // Each board through its own camera (its part of the screen), then the
  // windows (the HUD, and any menu over the round) once more: the window
  // system drew them before this callback, under the boards.
  function OnRenderUI(scene) {
    if (!("SceneRender" in getroottable())) return
    local renderer = "g_render" in getroottable() ? g_render : null
    local aspect = 0.75  // the output's height / width
    if (renderer) {
      RendererSetViewport(renderer, 0.0, 0.0, 1.0, 1.0)
      local full = RendererGetViewport(renderer)
      if (full.z > 0 && full.w > 0) aspect = full.w.tofloat() / full.z
    }
    // With several boards each view queues its own board only.
    local split = sides.len() > 1
    foreach (i, side in sides) {
      local camera = ItemCastToCamera(side.camera)
      local view = Viewport(i)
      CameraSetAspectRatio(camera, aspect * view[3] / view[2])  // height / width of its part
      SceneSetCurrentCamera(scene, camera)
      SceneRenderSetup(scene, i == 0 ? SceneRenderFlagClearViewport : SceneRenderFlagNone)
      if (renderer) RendererSetViewport(renderer, view[0], view[1], view[2], view[3])
      if (split) foreach (j, other in sides) ItemHierarchySetInvisible(other.root, j != i)
      SceneRenderToQueue(scene)
      if (renderer) RendererRenderQueue(renderer)
    }
    if (split) foreach (other in sides) ItemHierarchySetInvisible(other.root, false)
    if (renderer) RendererSetViewport(renderer, 0.0, 0.0, 1.0, 1.0)
    if (windows.len() > 0) UIRender(SceneGetUI(scene))
  }

  function Destroy(scene) {
    if (added) foreach (item in added) SceneDeleteItem(scene, item)
    added = []
    if (windows && "SceneGetUI" in getroottable()) {
      local ui = SceneGetUI(scene)
      foreach (window in windows) UIDeleteWindow(ui, window)
    }
    windows = []
    if (group) SceneDeleteGroup(scene, group)
    group = null
    if (views) SceneDeleteGroup(scene, views)
    views = null
    effects = null
  }

  function Clamp(v, lo, hi) { return v < lo ? lo : (v > hi ? hi : v) }

  function Setting(setup, name, type, fallback) {
    if (typeof setup != "table" || !(name in setup) || setup[name] == null) return fallback
    if (typeof setup[name] == type) return setup[name]
    if (type != "bool" && !(type == "integer" && typeof setup[name] == "bool"))
      print("Round: setup '" + name + "' has the wrong type, taking " + fallback)
    return fallback
  }
}
