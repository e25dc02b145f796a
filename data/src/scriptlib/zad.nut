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

  // The viewer starts every detail level without shaders; at the HIGH level
  // a renderer that can draw them gets the deferred path (lights, shadows,
  // post effects) with shadow maps for the lights that cast them.
  // DisableShader is read when the video opens, after this library ran.
  // Answers whether the bit was cleared.
  function UseShadersForDetailLevel() {
    local root = getroottable()
    if (!("g_detail_level" in root) || !("g_render" in root) || !("RendererHasShaderSupport" in root)) return false
    if (::g_detail_level != "HIGH" || !RendererHasShaderSupport(::g_render)) return false
    RendererSetSystemWord(::g_render, 16, false)  // DisableShader
    if ("RenderShadowMapping" in root) RendererSetControlWord(::g_render, RenderShadowMapping, true)
    return true
  }
}

if (::zad.UseShadersForDetailLevel()) print("Brisquel demo: shaders on for the HIGH detail level.\n")

print("Brisquel demo start-up library " + ::zad.version + " loaded.\n")
