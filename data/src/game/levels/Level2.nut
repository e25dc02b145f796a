// Puzzle level 2: one swap, and the fall finishes the board (a chain).
::g_level_layout <- {
  moves = 1
  rows = [
    "..2...",
    "11212.",
  ]
}
