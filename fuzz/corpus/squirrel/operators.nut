local w = {}.weakref(); local s = @"verbatim ""q"" \n"
local f = @(x) x ? x * 2 : null
print(s.len() + f(3) + (1 <=> 2) + (3 >>> 1) + (5 & 3 | 8 ^ 2))
local c = clone [1, [2]]; c[1].append(3)
