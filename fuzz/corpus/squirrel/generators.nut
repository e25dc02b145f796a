function gen(n) { for (local i = 0; i < n; i++) yield i; return "done" }
local g = gen(3); local s = 0
foreach (x in gen(5)) s += x
local t = newthread(function(a) { local r = suspend(a); return r * 2 })
print(t.call(1) + t.wakeup(4) + s)
