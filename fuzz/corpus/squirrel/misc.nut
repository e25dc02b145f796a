local t = { a = 1, "b": 2, [3] = 4 }.setdelegate({ _get = function(k) { throw null } })
try { t.zz } catch (e) print(e)
delete t.a
switch (t.len()) { case 2: print("two"); break; default: print("?") }
enum E { a, b = 5, c }
const K = -1.5e3
print(E.c + K + 0x1F + 017 + 'c')
