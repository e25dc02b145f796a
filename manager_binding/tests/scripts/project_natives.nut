// Project family over the runner's project (opened outside project mode,
// no scene declared): globals, constants, null answers and failures.
print(typeof g_project + " " + ObjectIsValid(g_project) + " " + g_context_project); // expect: userdata true false
print(ObjectIsValid(g_engine) + " " + ObjectIsValid(g_render) + " " + ObjectIsValid(g_mixer)); // expect: true true true
print(g_dt_frame + " " + g_raw_dt_frame + " " + typeof g_clock + " " + typeof g_width); // expect: 0.0166667 0.0166667 float float
print(ProjectSceneTypeScene3d + " " + ProjectSceneTypeScene2d + " " + ProjectInstantiateLayerNone + " " +
      ProjectInstantiateLayerFront + " " + ProjectInstantiateLayerBack); // expect: 0 1 0 1 2
print(ObjectIsValid(NullItem));                   // expect: false

// Nothing is loaded: lookups answer null handles, and null handles answer
// neutral values.
local none = ProjectFindScene(g_project, "level.zms");
print(ObjectIsValid(none) + " " + ProjectSceneIsActive(g_project, none) + " " + ProjectIsSceneActive(g_project, none)); // expect: false false false
print(ProjectSceneGetType(none) + " " + ObjectIsValid(ProjectSceneGetInstance(none)) + " " + (ProjectSceneGetScriptInstance(none) == null)); // expect: -1 false true
print(ProjectGetSceneLayerList(g_project, none).len()); // expect: 0
local layer = ProjectAddLayer(g_project, none, ProjectInstantiateLayerFront);
print(ObjectIsValid(layer) + " " + ObjectIsValid(ProjectLayerGetScene(layer))); // expect: false false
ProjectSceneActivate(g_project, none, true);
ProjectActivateScene(g_project, none, false);
ProjectSceneSetGlobal(none);
ProjectUnloadScene(g_project, none);
ProjectSetAll2DLayerOffset(g_project, 10, 20.5);
print(ProjectGetScriptInstance(g_project) == null); // expect: true

print(ObjectIsValid(ProjectInstantiateScene(g_project, "level.zms", ProjectInstantiateLayerFront))); // expect: false
// expect-log: [!] ProjectInstantiateScene
// expect-log: Scene 'level.zms' does not exist in project.
ProjectLayerMoveToFront(g_project, layer);
// expect-log: [!] ProjectLayerMoveToFront
ProjectLayerMoveToBack(g_project, layer);
// expect-log: [!] ProjectLayerMoveToBack
// expect-log: Failed to locate layer in project.

// A scene made for the script belongs to its handle.
local scene = ProjectNewScene(g_project);
print(ObjectIsValid(scene));                      // expect: true
scene = null;
// expect-log: [|] Garbage collected: Scene.

// The clock globals follow the engine clock; a frame drawn from the
// script with nothing layered draws nothing and does not fail.
ProjectUpdateScriptClock(g_project);
print(typeof g_dt_frame + " " + (g_dt_frame >= 0) + " " + typeof g_clock); // expect: float true float
ProjectRender(g_project);
ProjectEnd(g_project);

// The machine checks the argument count and types before the native runs.
try { ProjectEnd(); } catch (e) { print(e); }     // expect: wrong number of parameters
try { ProjectFindScene(g_project, 3); } catch (e) { print("type"); } // expect: type
