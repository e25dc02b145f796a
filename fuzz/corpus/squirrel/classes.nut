class A { x = 1; constructor(v) { x = v } function _add(o) { return A(x + o.x) } }
class B extends A { function get() { return base.get ? x : -x } }
local b = B(3) + B(4)
print(typeof b + b.x)
