// Play: one configured round without menus (the scene file's parameters:
// mode, players, level, cpu, minutes; seed -1 takes the engine's generator,
// seeded by the viewer's --seed). At the round's end it prints one results
// line per player and ends the scene.
Include("game/round.nut")

class Play {
  mode = "Versus"
  players = 2
  level = 1
  cpu = false
  minutes = 1
  seed = -1
  round = null
  ended = false

  function OnSetup(scene) {
    local setup = {mode = mode, players = players, level = level, cpu = cpu, minutes = minutes}
    if (seed >= 0) setup.seed <- seed
    round = GameStartRound(scene, setup)
  }

  function OnUpdate(scene) {
    if (ended) return
    round.OnUpdate(scene)
    if (!round.over) return
    ended = true
    foreach (r in round.Results()) print("Play: " + round.ResultLine(r))
    SceneEnd(scene)
  }

  function OnRenderUI(scene) { round.OnRenderUI(scene) }
}
