// Play: one configured round without menus (the scene file's parameters:
// mode, players, level, cpu, minutes; seed -1 takes the engine's generator,
// seeded by the viewer's --seed). At the round's end it prints one results
// line per player and ends the scene. With snapshot_frame > 0 the frame of
// that update is grabbed and written to snapshot_file (TGA) for pictures of
// the game.
Include("game/round.nut")

class Play {
  mode = "Versus"
  players = 2
  level = 1
  cpu = false
  minutes = 1
  seed = -1
  snapshot_frame = 0
  snapshot_file = ""
  round = null
  ended = false
  frames = 0

  function OnSetup(scene) {
    local setup = {mode = mode, players = players, level = level, cpu = cpu, minutes = minutes}
    if (seed >= 0) setup.seed <- seed
    round = GameStartRound(scene, setup)
  }

  function OnUpdate(scene) {
    if (ended) return
    frames++
    round.OnUpdate(scene)
    if (!round.over) return
    ended = true
    foreach (r in round.Results()) print("Play: " + round.ResultLine(r))
    SceneEnd(scene)
  }

  function OnRenderUI(scene) {
    round.OnRenderUI(scene)
    if (snapshot_frame <= 0 || frames != snapshot_frame || !("g_render" in getroottable())) return
    snapshot_frame = 0
    local picture = PictureNew()
    local saved = RendererGrabDisplayToPicture(g_render, picture) && PictureSaveTGA(picture, snapshot_file)
    print("Play: snapshot " + (saved ? "written to " : "failed for ") + snapshot_file)
  }
}
