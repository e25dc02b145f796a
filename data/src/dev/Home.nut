// The game's rounds (with the engine's script functions only).
if ("Include" in getroottable())
  Include("game/Endless.nut")

// The text area of a button face (the picture functions read sx, sy, ex, ey).
class ButtonArea {
  sx = 0; sy = 14; ex = 260; ey = 56
}

// Home: the demo's start scene script. It logs its set-up and a few frames,
// then asks the scene to end (when the scene functions are available),
// unless a round of Endless starts: the Start button, or player 1's Valid
// or Switch. The round plays in this scene and ends the run at game over.
class Home {
  end_after = 120  // frames before the scene ends (a scene file parameter)
  frames = 0

  menu = null  // the main menu window
  scene = null
  game = null  // the Endless round, once started

  function OnSetup(scene) {
    this.scene = scene
    print("Home: setup")
    // The blocks' geometry (mesh/block.zml) comes with the scene file.
    if ("ItemGetGeometry" in getroottable() && "GeometryGetMaterialCount" in getroottable()) {
      local block = ItemGetGeometry(SceneFindItem(scene, "block_a"))
      print("Home: block with " + GeometryGetMaterialCount(block) + " material(s)")
    }
    if ("SceneGetUI" in getroottable())
      BuildMenu(scene)
  }

  // The main menu: a window over the start scene with three buttons.
  function BuildMenu(scene) {
    local ui = SceneGetUI(scene)
    menu = UIAddWindow(ui, 1, 0, 0, 480, 420)
    WindowSetTitle(menu, "Brisquel")
    WindowSetBackgroundColor(menu, 0xE0503C28)
    WindowCentre(menu)
    local column = UIAddVerticalSizerWidget(ui, 100)
    local heading = UIAddStaticTextWidget(ui, 101, "~~Color(255,210,90,255)Brisquel", "")
    TextSetSize(heading, 40)
    TextSetAlignment(heading, TextAlignCenter)
    SizerAddWidget(column, heading)
    local names = ["Start", "Options", "Quit"]
    local handlers = [OnStart, OnOptions, OnQuit]
    foreach (i, name in names) {
      local button = MakeButton(ui, 110 + i, name)
      WidgetSetEventHandlerWithContext(button, EventLeftMouseClick, this, handlers[i])
      SizerAddWidget(column, button)
    }
    WindowSetBaseWidget(menu, column)
    UISetCursor(ui, "ui/cursor.tga")
  }

  // A button is a canvas painted once with its label.
  function MakeButton(ui, id, label) {
    local button = UIAddCanvasWidget(ui, id, 260, 56)
    local face = CanvasWidgetLock(button)
    PictureFill(face, Vector(0.15, 0.45, 0.85, 1.0))
    PictureTextRender(face, ButtonArea(), label, "", {size = 24, align = "center"})
    CanvasWidgetUnlock(button)
    return button
  }

  function OnStart(event, info) {
    print("Home: start")
    WindowShow(menu, false)
    StartEndless()
  }

  // The round takes over the scene: the show blocks go, the camera frames
  // the board.
  function StartEndless() {
    if (game || !("Endless" in getroottable())) return
    foreach (name in ["block_a", "block_b", "block_c", "block_d"])
      ItemActivate(SceneFindItem(scene, name), false)
    local camera = SceneFindItem(scene, "camera")
    ItemSetPosition(camera, Vector(0.0, 11.0, -40.0))
    ItemSetRotation(camera, Vector(0.0, 0.0, 0.0))
    game = Endless()
    game.OnSetup(scene)
  }

  function OnOptions(event, info) {
    print("Home: options")
  }

  function OnQuit(event, info) {
    print("Home: quit")
    SceneEnd(g_scene)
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
    if (game) {
      game.OnUpdate(scene)
      return
    }
    if ("PlayerActionDown" in getroottable() && (PlayerActionDown(1, "Valid") || PlayerActionDown(1, "Switch"))) {
      print("Home: start")
      if (menu) WindowShow(menu, false)
      StartEndless()
      return
    }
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
