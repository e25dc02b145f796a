#pragma once
// The timed command list of a window, a sprite or a 2D scene, as the window
// system drives it: the frame advances every list by the frame time. The
// lists themselves (parsing, steps, the window command set) are made by the
// scene layer above and handed over through SetCommandList.

class zUICommandList {
 public:
  virtual ~zUICommandList() = default;
  // Runs dt seconds of the list.
  virtual void Advance(float dt) = 0;
  // True when no step is left (an empty list is done).
  virtual bool IsDone() const = 0;
};
