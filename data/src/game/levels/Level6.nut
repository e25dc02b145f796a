// Puzzle level 6: three swaps with the sixth colour, ending in a chain of four.
::g_level_layout <- {
  moves = 3
  rows = [
    ".....2",
    "...1.6",
    "..1361",
    "3.2326",
  ]
}
