// A failed assertion stops further script runs but lets this call finish.
function Check() { __Assert(1 == 2, "one is two"); }
Check();
print("after");                                   // expect: after
// expect-running: 0
// expect-log: [|] Call stack (Assertion failed: "one is two"):
// expect-log: [|]   ->Check (assert_failed.nut:2)
// expect-log: [|]   ->main (assert_failed.nut:3)
