// Puzzle level 1: one swap makes a row of three.
::g_level_layout <- {
  moves = 1
  rows = [
    "11.1..",
  ]
}
