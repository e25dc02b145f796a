// The clock scale in thousandths, fixed frames and the frame bracket.
print(EngineGetClockScale(g_engine));                                                // expect: 1
EngineSetClockScale(g_engine, 0.5);
print(EngineGetClockScale(g_engine));                                                // expect: 0.5
EngineSetClockScale(g_engine, 1.2345);  // truncated to thousandths
print(TestClock());                     // expect: scale=1234 fixed=-1 correction=-1 total=0 delta=0
print(EngineGetClockScale(g_engine));                                                // expect: 1.234
EngineSetClockScale(g_engine, -0.0009);
print(EngineGetClockScale(g_engine));                                                // expect: 0

// A scaled frame: 0.1 s at half speed advances the clock by 500 ticks.
EngineSetClockScale(g_engine, 0.5);
EngineResetClock(g_engine);
TestAdvance(100000);
EngineBeginDraw(g_engine);
EngineEndDraw(g_engine);
print(TestClock());                     // expect: scale=500 fixed=-1 correction=-1 total=500 delta=500

// Fixed frames of 1/60 s: 166 ticks at full scale; the correction adds the
// lost two thirds of a tick back as whole ticks (39 in 60 frames).
EngineSetClockScale(g_engine, 1.0);
EngineSetFixedFramerateCorrection(g_engine, 60);
EngineSetFixedDeltaFrame(g_engine, 1.0 / 60.0);  // switches the correction off
print(TestClock());                     // expect: scale=1000 fixed=166 correction=-1 total=500 delta=500
EngineSetFixedFramerateCorrection(g_engine, 60);
for (local i = 0; i < 60; i += 1) { EngineBeginDraw(g_engine); EngineEndDraw(g_engine); }
print(TestClock());                     // expect: scale=1000 fixed=166 correction=60 total=10499 delta=166
// expect-log: Applying clock correction of 1 units.
EngineSetFixedDeltaFrame(g_engine, -1.0);
print(TestClock());                     // expect: scale=1000 fixed=-1 correction=-1 total=10499 delta=166

// Nested brackets reach the renderer once.
TestTrace();
EngineBeginDraw(g_engine);
EngineBeginDraw(g_engine);
EngineEndDraw(g_engine);
print(TestTrace());                     // expect: renderer[begin] mixer[]
EngineEndDraw(g_engine);
print(TestTrace());                     // expect: renderer[end,present] mixer[update]

print(EngineGetToolMode(g_engine) + " " + NoTool);                                   // expect: 0 0
EngineEnableLoadCallback(g_engine, true);
print(TestLoadNotices());                                                            // expect: changes=1 last=true
EngineEnableLoadCallback(g_engine, false);
print(TestLoadNotices());                                                            // expect: changes=2 last=false
