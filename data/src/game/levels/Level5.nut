// Puzzle level 5: three swaps; the first two only move blocks into place.
::g_level_layout <- {
  moves = 3
  rows = [
    "..31..",
    "..14..",
    ".341..",
    "23422.",
  ]
}
