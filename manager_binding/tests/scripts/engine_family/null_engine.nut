// A null engine does nothing and answers neutral values.
print(ObjectIsValid(EngineNewResourceSet(g_no_engine)));                             // expect: false
print(ObjectIsValid(EngineGetResourceSet(g_no_engine)));                             // expect: false
print(ObjectIsValid(EngineSetResourceSet(g_no_engine, EngineNewResourceSet(g_engine)))); // expect: false
print(ObjectIsValid(EngineCreateCanvasTexture(g_no_engine, 4, 4)));                  // expect: false
print(ObjectIsValid(EngineCreateTexture(g_no_engine, 4, 4, true)));                  // expect: false
print(ObjectIsValid(EngineFindTexture(g_no_engine, "tx")));                          // expect: false
print(ObjectIsValid(EngineLoadSound(g_no_engine, g_tmp + "/tone.wav")));             // expect: false
print(ObjectIsValid(EngineGetRenderer(g_no_engine)));                                // expect: false
print(EngineGetManagerGeometryList(g_no_engine) == null);                            // expect: true
print(EngineUnloadPicture(g_no_engine, "a.tga"));                                    // expect: false
print(ObjectIsValid(EngineLoadTexture(g_no_engine, "a.tga")));                       // expect: false
print(ObjectIsValid(EngineLoadTextureBypassCache(g_no_engine, "a.tga")));            // expect: false
print(ObjectIsValid(EngineLoadPicture(g_no_engine, "a.tga")));                       // expect: false
print(EngineSetTextureContent(g_no_engine, NullTexture, "a.tga"));                   // expect: false
print(ObjectIsValid(EngineLoadGeometryThreaded(g_no_engine, "a.zgm")));              // expect: false
print(EngineGetClockScale(g_no_engine) + " " + EngineGetToolMode(g_no_engine));      // expect: 1 0
EngineSetClockScale(g_no_engine, 3.0);
EngineSetFixedDeltaFrame(g_no_engine, 0.5);
EngineSetFixedFramerateCorrection(g_no_engine, 30);
EngineBeginDraw(g_no_engine);
EngineEndDraw(g_no_engine);
EngineResetClock(g_no_engine);
EngineDeleteAllResources(g_no_engine);
EngineSetupResources(g_no_engine);
EngineSetupAllGeometries(g_no_engine);
EngineSetResourceAutoSetup(g_no_engine, false);
EngineEnableLoadCallback(g_no_engine, true);
EnginePrintResourceStatistics(g_no_engine);
EngineDeleteTexture(g_no_engine, NullTexture);
RendererSetOutputTexture(EngineGetRenderer(g_no_engine), EngineCreateCanvasTexture(g_engine, 2, 2));
TestTrace();
print(RendererGetViewport(g_renderer).z);                                            // expect: 128
print(TestClock());                     // expect: scale=1000 fixed=-1 correction=-1 total=0 delta=0
print(TestTrace());                     // expect: renderer[] mixer[]
print(TestSet());                       // expect: textures=1 sounds=0 geometries=0 pictures=0
print(TestLoadNotices());                                                            // expect: changes=0 last=false
// expect-no-log: Dumping engine resource statistics
