// The game around the rounds: menus, sounds, rumble and statistics.
if ("Include" in getroottable())
  Include("menu/shell.nut")

// Home: the demo's start scene script. It logs its set-up and a few idle
// frames; the title stays until a player chooses Quit (a positive end_after
// ends the scene after that many idle frames, for unattended runs). A
// player uses the menus (the title's first item, chosen with
// player 1's Valid or Switch, starts a round of Endless at once). Rounds
// play in this scene; the shell (menu/shell.nut) shows the pages around
// them.
class Home {
  end_after = 0  // idle frames on the title before the scene ends, 0: never (a scene file parameter)
  frames = 0

  scene = null
  shell = null
  camera = null
  turn = 0  // frames of the title camera's turn around the blocks

  function OnSetup(scene) {
    this.scene = scene
    print("Home: setup")
    // The blocks' geometry (mesh/block.zml) comes with the scene file.
    if ("ItemGetGeometry" in getroottable() && "GeometryGetMaterialCount" in getroottable()) {
      local block = ItemGetGeometry(SceneFindItem(scene, "block_a"))
      print("Home: block with " + GeometryGetMaterialCount(block) + " material(s)")
    }
    if ("GameShell" in getroottable())
      shell = GameShell(scene, this)
    if ("SceneFindItem" in getroottable())
      camera = SceneFindItem(scene, "camera")
  }

  // The title camera circles the blocks slowly, always looking at them from
  // the same height (a turn in about 50 seconds).
  function TurnCamera() {
    if (!camera || !("ItemSetPosition" in getroottable())) return
    turn++
    local a = turn * 0.002
    ItemSetPosition(camera, Vector(-16.0 * sin(a), 5.0, -16.0 * cos(a)))
    ItemSetRotation(camera, Vector(0.3, a, 0.0))
  }

  // The show blocks stand while the menus are up, seen through the scene's
  // own camera (a round may have drawn through cameras of its own).
  function ShowSet(on) {
    foreach (name in ["block_a", "block_b", "block_c", "block_d"])
      ItemActivate(SceneFindItem(scene, name), on)
    if (on && camera && "SceneSetCurrentCamera" in getroottable())
      SceneSetCurrentCamera(scene, ItemCastToCamera(camera))
  }

  // The camera frames a single board.
  function CameraForRound() {
    local camera = SceneFindItem(scene, "camera")
    ItemSetPosition(camera, Vector(0.0, 11.0, -40.0))
    ItemSetRotation(camera, Vector(0.0, 0.0, 0.0))
  }

  function OnReset(scene) {
    frames = 0
    print("Home: reset")
  }

  // The runtime does not queue a single scene itself: the scene draws
  // itself (clear, camera, objects through the render queue) every frame,
  // or the round draws its boards. The window system drew its windows
  // before this call; they are drawn again over the scene.
  function OnRenderUI(scene) {
    if (!shell || !shell.OnRenderUI()) {
      if ("SceneRender" in getroottable())
        SceneRender(scene, SceneRenderFlagClearViewport | SceneRenderFlagDisableScript)
    }
    if ("UIRender" in getroottable() && "SceneGetUI" in getroottable())
      UIRender(SceneGetUI(scene))
  }

  function OnUpdate(scene) {
    local idle = true
    if (!shell || !shell.Playing()) TurnCamera()
    if (shell) {
      local page = shell.page
      shell.OnUpdate()
      idle = !shell.Playing() && !shell.touched && shell.page == "title" && page == "title"
    }
    if (!idle) {
      frames = 0
      return
    }
    frames++
    if (frames == 1 || frames % 60 == 0)
      print("Home: frame " + frames)
    if (end_after > 0 && frames == end_after) {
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
