// Puzzle level 3: two swaps, three colours.
::g_level_layout <- {
  moves = 2
  rows = [
    "...3..",
    ".2.2..",
    "112133",
  ]
}
