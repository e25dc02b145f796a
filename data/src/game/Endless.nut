// Endless: one player plays one board until it tops out; the score grows
// with every clear. The player's actions come from PlayerActionDown (the
// viewer's player input: keyboard set, joypad or input script).
Include("game/board.nut")

class Endless {
  player = 1
  board = null
  geometries = null  // the colours' geometries, from the template blocks
  blocks = null      // one object per cell
  held = null        // the actions held last frame
  frames = 0
  hud = null
  shown_score = -1

  function OnSetup(scene) {
    board = Board(function(n) { return SystemRand(n) })
    geometries = [null]
    for (local c = 1; c <= board.colours; c++) {
      local template = ItemCastToObject(SceneFindItem(scene, "colour_" + c))
      geometries.append(ObjectGetGeometry(template))
    }
    blocks = []
    for (local i = 0; i < board.cols * board.rows; i++) {
      local object = SceneAddObject(scene, "cell_" + i)
      local item = ObjectGetItem(object)
      ItemSetPosition(item, Vector((i % board.cols) * 2.2 - 5.5, (i / board.cols) * 2.2, 0.0))
      blocks.append({object = object, item = item, colour = -1})
    }
    held = array(8, false)
    if ("SceneGetUI" in getroottable()) {
      local ui = SceneGetUI(scene)
      local window = UIAddWindow(ui, 20, 10, 10, 300, 60)
      WindowSetBackgroundColor(window, 0x80000000)
      hud = UIAddStaticTextWidget(ui, 120, "Score 0", "")
      TextSetSize(hud, 28)
      WindowSetBaseWidget(window, hud)
    }
    print("Endless: player " + player + " starts")
    Draw()
  }

  // An action's press: down now, up the frame before.
  function Pressed(action, index) {
    local down = "PlayerActionDown" in getroottable() && PlayerActionDown(player, action)
    local pressed = down && !held[index]
    held[index] = down
    return pressed
  }

  function OnUpdate(scene) {
    frames++
    if (board.over) return
    if (Pressed("Up", 0)) board.MoveCursor(0, 1)
    if (Pressed("Down", 1)) board.MoveCursor(0, -1)
    if (Pressed("Left", 2)) board.MoveCursor(-1, 0)
    if (Pressed("Right", 3)) board.MoveCursor(1, 0)
    if (Pressed("Switch", 4)) {
      local chains = board.chains
      local won = board.Swap()
      if (board.chains > chains) print("Endless: chain of " + board.best_chain + " at frame " + frames)
    }
    Pressed("Valid", 5)
    board.Step(held[5])
    Draw()
    if (board.over) {
      print("Endless: game over at frame " + frames + ": score " + board.score + ", chains " + board.chains +
            ", best chain " + board.best_chain + ", combos " + board.combos + ", blocks cleared " + board.cleared)
      SceneEnd(scene)
    }
  }

  // The cells' objects follow the board: the colour's geometry, hidden when empty.
  function Draw() {
    foreach (i, block in blocks) {
      local c = board.cells[i]
      if (c == block.colour) continue
      block.colour = c
      if (c > 0) ObjectSetGeometry(block.object, geometries[c])
      ItemActivate(block.item, c > 0)
    }
    if (hud && board.score != shown_score) {
      shown_score = board.score
      TextSetText(hud, "Score " + board.score)
    }
  }

  function OnRenderUI(scene) {
    if ("SceneRender" in getroottable())
      SceneRender(scene, SceneRenderFlagClearViewport | SceneRenderFlagDisableScript)
  }
}
