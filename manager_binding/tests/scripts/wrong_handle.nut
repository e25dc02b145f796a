// A handle of the wrong kind suspends the machine at that call.
local doc = MetafileNew();
print("before");                                  // expect: before
MetatagGetName(doc);
print("not reached");
// expect-state: suspended
// expect-running: 1
