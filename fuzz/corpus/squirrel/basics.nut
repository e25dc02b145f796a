local a = [1, 2, 3]
foreach (i, v in a) print(i + v)
function f(x, y = 2, ...) { return x * y + vargv.len() }
return f(1, 2, 3)
