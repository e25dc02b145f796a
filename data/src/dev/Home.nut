// Home: the demo's start scene script. It logs its set-up and a few frames,
// then asks the scene to end (when the scene functions are available).
class Home {
  end_after = 120  // frames before the scene ends (a scene file parameter)
  frames = 0

  function OnSetup(scene) {
    print("Home: setup")
    // The blocks' geometry (mesh/block.zml) comes with the scene file.
    if ("ItemGetGeometry" in getroottable() && "GeometryGetMaterialCount" in getroottable()) {
      local block = ItemGetGeometry(SceneFindItem(scene, "block_a"))
      print("Home: block with " + GeometryGetMaterialCount(block) + " material(s)")
    }
  }

  function OnReset(scene) {
    frames = 0
    print("Home: reset")
  }

  // The runtime does not queue a single scene itself: the scene draws
  // itself (clear, camera, objects through the render queue) every frame.
  function OnRenderUI(scene) {
    if ("SceneRender" in getroottable())
      SceneRender(scene, SceneRenderFlagClearViewport | SceneRenderFlagDisableScript)
  }

  function OnUpdate(scene) {
    frames++
    if (frames == 1 || frames % 60 == 0)
      print("Home: frame " + frames)
    if (frames == end_after) {
      print("Home: ending after " + frames + " frames")
      if ("SceneEnd" in getroottable())
        SceneEnd(scene)
    }
  }
}

// The lamp's item script: only says hello.
class Lamp {
  name = ""

  function OnSetup(item) {
    print(name + ": setup")
  }
}
