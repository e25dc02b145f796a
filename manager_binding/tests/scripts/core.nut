// Core family: numbers, validity tests, constants.
print(Pow(2.0, 10.0));                            // expect: 1024
print(Mod(-7, 3) + " " + Mod(7, -3) + " " + Mod(7, 3)); // expect: -1 1 1
print(AbsMod(-7, 3) + " " + AbsMod(7, -3) + " " + AbsMod(-6, 3)); // expect: 2 1 0
print(Mod(-9223372036854775807, -1));             // expect: 0
print(SystemClockFrequency);                      // expect: 10000
print(EngineTypeUndefined + " " + EngineTypeCThread + " " + EngineTypeResourceSet + " " + EngineTypeProjectLayer); // expect: 0 1 3 43
print(EngineTypeSceneRecord + " " + EngineTypeHID + " " + EngineTypeMetatag); // expect: 40 39 37
local doc = MetafileNew();
local none = MetafileGetTag(doc, "Missing;");
print(ObjectIsValid(doc) + " " + ObjectIsValid(none)); // expect: true false
print(MetatagIsValid(none) + " " + ItemIsValid(doc) + " " + WindowIsValid(none)); // expect: false true false
local a = MetafileAddRoot(doc, "A");
local a2 = MetafileGetTag(doc, "A;");
print(ObjectIsSame(a, a2) + " " + ObjectIsSame(a, doc) + " " + (a == a2)); // expect: true false false
print(typeof MetafileNew);                        // expect: function
__Assert(true, "never shown");
print(SystemGetPlatform() + " " + SystemGetLocale() + " " + SystemGetClockFrequency()); // expect: Win32 EN 10000
print(SystemRand(0));                             // expect: 0
SystemSeedRand(77);
local r1 = SystemRand(100); local r2 = SystemRand(100);
SystemSeedRand(77);
print(r1 == SystemRand(100) && r2 == SystemRand(100)); // expect: true
print(FileExists("no/such/file.nut"));            // expect: false
print(typeof SteamCanAccessOnlineStats() + " " + SteamStatsGetScore(9)); // expect: bool -
// expect-no-log: Assertion failed
