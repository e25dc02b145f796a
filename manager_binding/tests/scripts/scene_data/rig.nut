// Scripts of the scene-family rig (rig.zms). Every callback prints, so the
// scripts' expectations show the order of the calls.

// Item script: its name comes from the scene file's parameter.
class Walker {
  name = ""
  function OnSetup(item) { print(name + ": setup") }
  function OnReset(item) { print(name + ": reset") }
  function OnActivate(item, on) { print(name + ": activate " + on) }
  function OnUpdate(item) { print(name + ": update") }
  function OnDelete(item) { print(name + ": delete") }
}

// Scene script: counts frames; the test sets `plan` to a function that
// runs inside OnUpdate.
class Stage {
  frames = 0
  plan = null
  render_calls = 0
  function OnSetup(scene) { print("stage: setup") }
  function OnReset(scene) { print("stage: reset") }
  function OnUpdate(scene) {
    frames++
    print("stage: update " + frames)
    if (plan) plan(scene)
  }
  function OnRenderDone(scene) {
    print("stage: render done")
    // Drawing again from inside the drawing runs no callback a second time.
    SceneRender(scene, SceneRenderFlagDefault)
    SceneRenderToQueue(scene)
  }
  function OnRenderUI(scene) {
    print("stage: render ui")
    SceneRender(scene, SceneRenderFlagDefault)
    SceneRenderUI(scene)
  }
  function OnDelete(scene) {
    print("stage: delete")
    SceneDeleteContent(scene)  // asked again from its own callback: ignored
  }
}
