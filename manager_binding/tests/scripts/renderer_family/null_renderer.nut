// A null renderer handle does nothing and answers neutral values.
print(RendererGetFogNear(g_no_renderer) + " " + RendererGetFogFar(g_no_renderer));  // expect: -1 -1
print(RendererGetControlFlag(g_no_renderer, 0xffff));           // expect: false
print(RendererGetSystemWord(g_no_renderer, 0xffff));            // expect: false
local vp = RendererGetViewport(g_no_renderer);
print(vp.x + "," + vp.y + "," + vp.z + "," + vp.w);             // expect: 0,0,0,0
local s = RendererGetStatistics(g_no_renderer);
print(s.object_sent + " " + s.object_drawn + " " + s.triangle_drawn);  // expect: 0 0 0
print(RendererGrabDisplayToPicture(g_no_renderer, g_picture));  // expect: false
RendererClearFrame(g_no_renderer, 1.0, 1.0, 1.0);
RendererSetViewport(g_no_renderer, 0.0, 0.0, 1.0, 1.0);
RendererSetFog(g_no_renderer, true, Vector(), 1.0, 2.0);
RendererSetControlFlag(g_no_renderer, 8, false);
RendererSetSystemWord(g_no_renderer, 256, false);
RendererDrawCross(g_no_renderer, Vector());
RendererDrawLineColored(g_no_renderer, Vector(), Vector(), Vector());
RendererRenderQueue(g_no_renderer);
RendererRenderQueueReset(g_no_renderer);
RendererResetStatistics(g_no_renderer);
RendererSetViewItemAndApplyView(g_no_renderer, g_camera_item);
print("[" + TestRendererTrace() + "]");                         // expect: []
print(TestRendererState());    // expect: stack=1 stats=1,2,3,4,5,6 control=8 system=256 fog=off(0,0,0,1)
print(TestPicture());                                           // expect: empty
