// An uncaught error logs the error and the call stack, and clears the running flag.
function Fail(x) {
  return x.missing;
}
print("before");                                  // expect: before
Fail({});
print("not reached");
// expect-result: 0
// expect-running: 0
// expect-log: [|] Error: the index 'missing' does not exist
// expect-log: [|] Call stack (CS):
// expect-log: [|]   ->Fail (runtime_error.nut:3)
// expect-log: [|]   ->main (runtime_error.nut:6)
