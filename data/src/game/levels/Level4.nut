// Puzzle level 4: two swaps on a tower of four colours.
::g_level_layout <- {
  moves = 2
  rows = [
    ".....3",
    "...2.4",
    "...221",
    "...313",
    "...441",
  ]
}
