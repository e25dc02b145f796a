// The engine's renderer as a Renderer handle, its output texture, and the
// geometry list of the current set.
local r = EngineGetRenderer(g_engine);
print(ObjectIsSame(r, g_renderer));                                                  // expect: true
local vp = RendererGetViewport(r);
print(vp.z + "x" + vp.w);                                                            // expect: 128x64

local target = EngineCreateCanvasTexture(g_engine, 32, 16);
RendererSetOutputTexture(r, target);
vp = RendererGetViewport(r);
print(vp.z + "x" + vp.w);                                                            // expect: 32x16
RendererSetOutputTexture(r, NullTexture);
vp = RendererGetViewport(r);
print(vp.z + "x" + vp.w);                                                            // expect: 128x64

// Deleting the output texture gives the output back to the window.
RendererSetOutputTexture(r, target);
EngineDeleteTexture(g_engine, target);
vp = RendererGetViewport(r);
print(vp.z + "x" + vp.w);                                                            // expect: 128x64
// So does deleting it with its set.
RendererSetOutputTexture(r, EngineCreateTexture(g_engine, 8, 2, false));
EngineDeleteAllResources(g_engine);
vp = RendererGetViewport(r);
print(vp.z + "x" + vp.w);                                                            // expect: 128x64

// Geometries, front to back; set-up reaches the renderer for each.
print(EngineGetManagerGeometryList(g_engine).len());                                 // expect: 0
local a = TestAddGeometry("a.zgm");
local b = TestAddGeometry("b.zgm");
local list = EngineGetManagerGeometryList(g_engine);
print(list.len() + " " + ObjectIsSame(list[0], b) + " " + ObjectIsSame(list[1], a)); // expect: 2 true true
TestTrace();
EngineSetupAllGeometries(g_engine);
print(TestTrace());                     // expect: renderer[setup-geometry,setup-geometry] mixer[]
