// Control and system words: bits set and cleared, any-bit answers; fog
// distances with their guards. The renderer starts with control word 8
// (bloom), system word 256 and fog off at 0, 0.
print(RendererGetControlFlag(g_renderer, RenderBloom));                      // expect: true
print(RendererGetControlWord(g_renderer, RenderBloom | RenderMotionBlur));   // expect: true
print(RendererGetControlFlag(g_renderer, RenderMotionBlur));                 // expect: false
RendererSetControlFlag(g_renderer, RenderMotionBlur | RenderDepthOfField, true);
RendererSetControlWord(g_renderer, RenderBloom | RenderMotionBlur, false);
print(RendererGetControlFlag(g_renderer, RenderBloom | RenderMotionBlur));   // expect: false
print(RendererGetControlWord(g_renderer, RenderDepthOfField));               // expect: true
RendererSetControlWord(g_renderer, RenderVSync | RenderShadowMapping, true);
RendererSetSystemWord(g_renderer, 16 | 2, true);
RendererSetSystemWord(g_renderer, 256 | 1, false);
print(RendererGetSystemWord(g_renderer, 256));                               // expect: false
print(RendererGetSystemWord(g_renderer, 2));                                 // expect: true
print(RendererGetSystemWord(g_renderer, 0));                                 // expect: false
print(TestRendererState());   // expect: stack=1 stats=1,2,3,4,5,6 control=2082 system=18 fog=off(0,0,0,1)

print(RendererGetFogNear(g_renderer) + " " + RendererGetFogFar(g_renderer));  // expect: 0 0
RendererSetFog(g_renderer, true, Vector(0.5, 0.25, 1.0, 0.75), 10.0, 100.0);
print(RendererGetFogNear(g_renderer) + " " + RendererGetFogFar(g_renderer));  // expect: 10 100
print(TestRendererState());   // expect: stack=1 stats=1,2,3,4,5,6 control=2082 system=18 fog=on(0.5,0.25,1,0.75)
// A near distance below 0.001 keeps the one in force.
RendererSetFog(g_renderer, true, Vector(), 0.0, 50.0);
print(RendererGetFogNear(g_renderer) + " " + RendererGetFogFar(g_renderer));  // expect: 10 50
RendererSetFog(g_renderer, true, Vector(), 0.0005, 60.0);
print(RendererGetFogNear(g_renderer) + " " + RendererGetFogFar(g_renderer));  // expect: 10 60
// A far distance below near becomes near + 0.001.
RendererSetFog(g_renderer, false, Vector(1.0, 1.0, 1.0), 20.0, 5.0);
print(RendererGetFogNear(g_renderer) + " " + RendererGetFogFar(g_renderer));  // expect: 20 20.001
print(TestRendererState());   // expect: stack=1 stats=1,2,3,4,5,6 control=2082 system=18 fog=off(1,1,1,1)
