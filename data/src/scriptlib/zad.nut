// Start-up library of the Brisquel demo: shared helpers for every scene.

::zad <- {
  version = "0.1"

  // Clamps v into [lo, hi].
  function Clamp(v, lo, hi) {
    return v < lo ? lo : (v > hi ? hi : v)
  }

  // Linear interpolation between a and b.
  function Lerp(a, b, t) {
    return a + (b - a) * t
  }
}

print("Brisquel demo start-up library " + ::zad.version + " loaded.\n")
