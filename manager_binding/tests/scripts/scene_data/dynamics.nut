// Scripts of the dynamics rig (dynamics.zms): the ball counts the steps it
// is told about, simulated and dropped, and the steps it slept through.
class Ball {
  steps = 0;
  dropped = 0;
  slept = 0;
  function OnPhysicStep(item, simulated) { if (simulated) ++steps; else ++dropped; }
  function OnPhysicSleepStep(item) { ++slept; }
}
