// The CPU player of a Versus round: script logic on its own board only,
// with no randomness (the same board and frame always give the same
// choice). Every few frames it looks for the swap that clears the most
// blocks (a move that also starts a chain counts double); with none in
// reach it evens the stack out by moving a block of the highest column
// toward a lower neighbour. It then walks the cursor there one step at a
// time and swaps, pressing its actions like a player would.
class GameCpu {
  board = null
  pace = 12      // frames between two presses (faster at higher levels)
  target = null  // [x, y] of the swap it walks to
  press = ""     // the action held this frame
  wait = 0

  constructor(cpu_board, level) {
    board = cpu_board
    pace = level >= 3 ? 6 : (level == 2 ? 9 : 12)
  }

  function Down(action) { return press == action }

  // One frame: release, or the next press toward the target.
  function Think(frame) {
    if (press != "") {
      press = ""
      return
    }
    if (++wait < pace) return
    wait = 0
    if (!target) target = Choose()
    if (!target) return
    local x = board.cursor_x, y = board.cursor_y
    if (y < target[1]) press = "Up"
    else if (y > target[1]) press = "Down"
    else if (x < target[0]) press = "Right"
    else if (x > target[0]) press = "Left"
    else {
      press = "Switch"
      target = null
    }
  }

  function Choose() {
    local best = null, best_value = 0
    for (local y = 0; y < board.rows; y++)
      for (local x = 0; x < board.cols - 1; x++) {
        local value = Value(x, y)
        // Ties go to the lowest row, then the leftmost swap.
        if (value > best_value) {
          best_value = value
          best = [x, y]
        }
      }
    return best ? best : Level()
  }

  // Blocks cleared by the swap at (x, y) on a copy of the board.
  function Value(x, y) {
    local a = board.Get(x, y), b = board.Get(x + 1, y)
    if (a == b || a == board.grey || b == board.grey) return 0
    local saved = clone board.cells
    board.Set(x, y, b)
    board.Set(x + 1, y, a)
    board.Fall()
    local found = board.Matches().len()
    local value = 0
    if (found > 0) {
      value = found * 2
      foreach (i in board.Matches()) board.cells[i] = 0
      board.Fall()
      if (board.Matches().len() > 0) value *= 2
    }
    board.cells = saved
    return value
  }

  // The top block of the highest column moves toward a lower neighbour.
  function Level() {
    local heights = []
    for (local x = 0; x < board.cols; x++) {
      local h = 0
      for (local y = 0; y < board.rows; y++)
        if (board.Get(x, y) != 0) h = y + 1
      heights.append(h)
    }
    local best = null, best_drop = 1
    for (local x = 0; x < board.cols - 1; x++) {
      local drop = heights[x] - heights[x + 1]
      if (drop < 0) drop = -drop
      if (drop <= best_drop) continue
      local y = (heights[x] > heights[x + 1] ? heights[x] : heights[x + 1]) - 1
      if (board.Get(x, y) == board.grey || board.Get(x + 1, y) == board.grey) continue
      best_drop = drop
      best = [x, y]
    }
    return best
  }
}
