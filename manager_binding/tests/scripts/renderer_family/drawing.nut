// Clears, viewport, debug lines, the queue, statistics and grabs reach the
// renderer with the arguments the family maps them to. Output 128 x 64.
RendererClearFrame(g_renderer, 1.0, 0.5, 0.25);
print(TestRendererTrace());                           // expect: clear(1,0.5,0.25,1,false)

// Viewport fractions of the output size, truncated; absurd values are bounded.
RendererSetViewport(g_renderer, 0.25, 0.5, 0.5, 0.25);
RendererSetViewport(g_renderer, 0.999, 0.999, 0.01, 0.01);
RendererSetViewport(g_renderer, 1e30, -1e30, 0.5, 0.5);
print(TestRendererTrace());  // expect: viewport(32,32,64,16) viewport(127,63,1,0) viewport(1048576,-1048576,64,32)
local vp = RendererGetViewport(g_renderer);
print(vp.x + "," + vp.y + "," + vp.z + "," + vp.w);   // expect: 0,0,128,64

// Lines: yellow is the device's default (no colour passed); crosses are white.
RendererDrawLine(g_renderer, Vector(1.0, 2.0, 3.0), Vector(4.0, 5.0, 6.0));
RendererDrawLineColored(g_renderer, Vector(), Vector(0.0, 1.0, 0.0), Vector(0.0, 0.0, 1.0, 0.5));
print(TestRendererTrace());          // expect: line(1,2,3>4,5,6;none) line(0,0,0>0,1,0;0,0,1,0.5)
RendererDrawCross(g_renderer, Vector(1.0, 2.0, 3.0));
print(TestRendererTrace());  // expect: line(0,2,3>2,2,3;1,1,1,1) line(1,1,3>1,3,3;1,1,1,1) line(1,2,2>1,2,4;1,1,1,1)
RendererDrawCrossColored(g_renderer, Vector(), Vector(1.0, 0.0, 0.0));
print(TestRendererTrace());  // expect: line(-1,0,0>1,0,0;1,0,0,1) line(0,-1,0>0,1,0;1,0,0,1) line(0,0,-1>0,0,1;1,0,0,1)

// The queue: drawing leaves the item stack; resetting empties it.
RendererRenderQueue(g_renderer);
print(TestRendererTrace() + " " + TestRendererState());  // expect: queue stack=1 stats=1,2,3,4,5,6 control=8 system=256 fog=off(0,0,0,1)
RendererRenderQueueReset(g_renderer);
print(TestRendererState());    // expect: stack=0 stats=1,2,3,4,5,6 control=8 system=256 fog=off(0,0,0,1)

// Statistics: three of the six counters are shown; reset zeroes all six.
local s = RendererGetStatistics(g_renderer);
print(s.object_sent + " " + s.object_drawn + " " + s.triangle_drawn + " " + s.len());  // expect: 3 4 5 3
RendererResetStatistics(g_renderer);
s = RendererGetStatistics(g_renderer);
print(s.object_sent + " " + s.object_drawn + " " + s.triangle_drawn);  // expect: 0 0 0
print(TestRendererState());    // expect: stack=0 stats=0,0,0,0,0,0 control=8 system=256 fog=off(0,0,0,1)

// Grabs: into the picture; a null picture is left alone.
RendererClearFrame(g_renderer, 1.0, 0.5, 0.0);
print(RendererGrabDisplayToPicture(g_renderer, g_no_picture));  // expect: false
print(TestPicture());                                           // expect: empty
print(RendererGrabDisplayToPicture(g_renderer, g_picture));     // expect: true
print(TestPicture());                                           // expect: 2x1 255,128,0,255
print(TestRendererTrace());                                     // expect: clear(1,0.5,0,1,false) grab

// The view item: a camera item's camera becomes the view camera (its
// viewport is (0.5, 0.25) + (0.5, 0.5) of the output); other items and a
// null item change nothing.
RendererSetViewItemAndApplyView(g_renderer, g_light_item);
RendererSetViewItemAndApplyView(g_renderer, NullItem);
print("[" + TestRendererTrace() + "]");                         // expect: []
RendererSetViewItemAndApplyView(g_renderer, g_camera_item);
print(TestRendererTrace());                                     // expect: view projection viewport(64,16,64,32)

// Masks: floats where the catalogue says 'f', vectors where it says 'x'.
function Try(f) { try { f(); print("no error"); } catch (e) { print(e); } }
Try(function() { RendererClearFrame(g_renderer, 1, 0, 0); });  // expect: parameter 2 has an invalid type 'integer' ; expected: 'float'
Try(function() { RendererDrawCross(g_renderer, Matrix3()); });  // expect: invalid instance type
Try(function() { RendererClearFrame(g_renderer, 1.0, 0.0); });  // expect: wrong number of parameters
print("[" + TestRendererTrace() + "]");                         // expect: []
