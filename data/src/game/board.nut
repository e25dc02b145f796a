// The rules of one player's board, free of the engine: a grid of coloured
// blocks, a two-block cursor, swaps, clears, gravity, chains, combos, score,
// rising rows and the end at the top. The board asks its random numbers of
// the function it is given (rand(n): a whole number from 0 to n - 1), so a
// round replays exactly from the generator's seed and the same inputs.
//
// Cells are numbered from the bottom row up: cell(x, y) with x in 0..cols-1,
// y in 0..rows-1; 0 is empty, 1..colours a block's colour, grey (9) a
// garbage block: it never matches, and turns into a colour when a clear
// touches it.
class Board {
  cols = 6
  rows = 12
  colours = 5
  cells = null
  rand = null

  cursor_x = 2  // the left cell of the cursor
  cursor_y = 3
  score = 0
  chains = 0       // clears that came from a fall (a chain of two or more)
  best_chain = 0   // the longest chain so far
  combos = 0       // clears of more than three blocks at once
  cleared = 0      // blocks cleared in all
  over = false
  rise_every = 600     // frames between rising rows
  rise_count = 0
  rising = true        // false: the board never rises (puzzles)
  grace = 0            // frames a full column may wait at the top before the end
  waited = 0           // frames waited so far at the top
  moves = 0            // swaps that moved something
  grey = 9
  // The last settle: its chain length, the blocks it cleared, its largest
  // single clear and the grey blocks it turned into colours.
  last_link = 0
  last_cleared = 0
  last_largest = 0
  last_thawed = 0
  last_found = null    // [cell, colour] of every block the last settle cleared

  constructor(rand_function, colour_count = 5, filled_rows = 5) {
    rand = rand_function
    colours = colour_count
    cells = array(cols * rows, 0)
    for (local y = 0; y < filled_rows && y < rows; y++)
      for (local x = 0; x < cols; x++)
        Set(x, y, FreshColour(x, y))
  }

  function Get(x, y) {
    if (x < 0 || x >= cols || y < 0 || y >= rows) return 0
    return cells[y * cols + x]
  }
  function Set(x, y, c) { cells[y * cols + x] = c }

  // A colour that does not complete three in a row with the blocks to the
  // left and below.
  function FreshColour(x, y) {
    for (local tries = 0; ; tries++) {
      local c = 1 + rand(colours)
      if (tries > 8) return c
      if (x >= 2 && Get(x - 1, y) == c && Get(x - 2, y) == c) continue
      if (y >= 2 && Get(x, y - 1) == c && Get(x, y - 2) == c) continue
      return c
    }
  }

  function MoveCursor(dx, dy) {
    if (over) return
    cursor_x = Clamp(cursor_x + dx, 0, cols - 2)
    cursor_y = Clamp(cursor_y + dy, 0, rows - 1)
  }

  // Swaps the two cells under the cursor (a block with an empty cell too),
  // then settles the board. Answers the points won.
  function Swap() {
    if (over) return 0
    local a = Get(cursor_x, cursor_y), b = Get(cursor_x + 1, cursor_y)
    if (a == b || a == grey || b == grey) return 0
    moves++
    Set(cursor_x, cursor_y, b)
    Set(cursor_x + 1, cursor_y, a)
    return Settle()
  }

  // Falls and clears until the board rests: every clear after the first is
  // a link of the chain; a clear of more than three blocks is a combo.
  function Settle() {
    local won = 0
    local link = 0
    last_cleared = 0
    last_largest = 0
    last_thawed = 0
    last_found = []
    Fall()
    for (;;) {
      local found = Matches()
      if (found.len() == 0) break
      link++
      foreach (i in found) {
        last_found.append([i, cells[i]])
        cells[i] = 0
      }
      Thaw(found)
      cleared += found.len()
      last_cleared += found.len()
      if (found.len() > last_largest) last_largest = found.len()
      local points = found.len() * 10 * link
      if (found.len() > 3) {
        combos++
        points += (found.len() - 3) * 20
      }
      won += points
      Fall()
    }
    last_link = link
    if (link >= 2) {
      chains++
      if (link > best_chain) best_chain = link
    }
    score += won
    return won
  }

  // Grey blocks next to the cleared cells become colours.
  function Thaw(found) {
    foreach (i in found) {
      local x = i % cols, y = i / cols
      foreach (d in [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        if (Get(x + d[0], y + d[1]) != grey) continue
        Set(x + d[0], y + d[1], 1 + rand(colours))
        last_thawed++
      }
    }
  }

  // Grey rows land on the highest block; a row that finds no room is lost
  // (the board is then full to the top). Answers the rows that landed.
  function AddGarbage(count) {
    if (over) return 0
    local landed = 0
    for (local n = 0; n < count; n++) {
      local top = Height()
      if (top >= rows) break
      for (local x = 0; x < cols; x++) Set(x, top, grey)
      landed++
    }
    return landed
  }

  // The number of rows up to the highest block.
  function Height() {
    for (local y = rows - 1; y >= 0; y--)
      for (local x = 0; x < cols; x++)
        if (Get(x, y) != 0) return y + 1
    return 0
  }

  function IsEmpty() { return Height() == 0 }

  // Blocks drop into the empty cells below them.
  function Fall() {
    for (local x = 0; x < cols; x++) {
      local to = 0
      for (local y = 0; y < rows; y++) {
        local c = Get(x, y)
        if (c == 0) continue
        if (to != y) {
          Set(x, to, c)
          Set(x, y, 0)
        }
        to++
      }
    }
  }

  // The cells in runs of three or more of one colour, in rows and columns,
  // each once.
  function Matches() {
    local marked = array(cols * rows, false)
    for (local y = 0; y < rows; y++)
      for (local x = 0; x < cols; x++) {
        local c = Get(x, y)
        if (c == 0 || c == grey) continue
        if (x + 2 < cols && Get(x + 1, y) == c && Get(x + 2, y) == c) {
          local e = x
          while (e < cols && Get(e, y) == c) marked[y * cols + e++] = true
        }
        if (y + 2 < rows && Get(x, y + 1) == c && Get(x, y + 2) == c) {
          local e = y
          while (e < rows && Get(x, e) == c) marked[e++ * cols + x] = true
        }
      }
    local found = []
    foreach (i, m in marked)
      if (m) found.append(i)
    return found
  }

  // One frame of play: the board rises every rise_every frames (faster
  // while raise is held). A board whose top row holds a block when it must
  // rise waits up to grace frames for the player to clear it, then is over.
  function Step(raise) {
    if (over || !rising) return
    rise_count += raise ? 10 : 1
    if (rise_count < rise_every) return
    if (grace > 0 && Height() >= rows) {
      rise_count = rise_every
      if (++waited >= grace) over = true
      return
    }
    waited = 0
    rise_count = 0
    Rise()
  }

  // A block in the two top rows.
  function InDanger() { return Height() >= rows - 1 }

  function Rise() {
    for (local x = 0; x < cols; x++)
      if (Get(x, rows - 1) != 0) {
        over = true
        return
      }
    for (local y = rows - 1; y > 0; y--)
      for (local x = 0; x < cols; x++) Set(x, y, Get(x, y - 1))
    for (local x = 0; x < cols; x++) Set(x, 0, 0)
    for (local x = 0; x < cols; x++) Set(x, 0, FreshColour(x, 0))
    if (cursor_y < rows - 1) cursor_y++
    // The new row may complete runs above it.
    Settle()
    // Faster and faster: a row every 10 s at first, every 2 s at the least.
    if (rise_every > 120) rise_every -= 20
  }

  function Clamp(v, lo, hi) { return v < lo ? lo : (v > hi ? hi : v) }
}
