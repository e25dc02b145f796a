// Vector construction, keys, operators and methods.
function V(v) { return format("%.4f %.4f %.4f %.4f", v.x, v.y, v.z, v.w); }
print(V(Vector()));                           // expect: 0.0000 0.0000 0.0000 1.0000
print(V(Vector(1, 2)));                       // expect: 1.0000 2.0000 0.0000 1.0000
print(V(Vector(1, 2, 3, 4)));                 // expect: 1.0000 2.0000 3.0000 4.0000
print(V(Vector(Vector(5, 6, 7, 8))));         // expect: 5.0000 6.0000 7.0000 8.0000
local v = Vector(1, 2, 3);
print(v.r + " " + v.g + " " + v.b + " " + v.a); // expect: 1 2 3 1
print(v[0] + " " + v[1] + " " + v[2] + " " + v[3]); // expect: 1 2 3 1
v.y = 7; v[2] = 9;
print(V(v));                                  // expect: 1.0000 7.0000 9.0000 1.0000
print(typeof v);                              // expect: Vector
print(V(Vector(1, 2, 3) / 0));                // expect: 0.0000 0.0000 0.0000 1.0000
print(V(Vector(1, 2, 3, 5) + 1));             // expect: 2.0000 3.0000 4.0000 1.0000
print(V(Vector(1, 2, 3) - Vector(1, 1, 1)));  // expect: 0.0000 1.0000 2.0000 1.0000
print(V(Vector(1, 2, 3) * Vector(2, 2, 2)));  // expect: 2.0000 4.0000 6.0000 1.0000
print(V(Vector(2, 4, 6) / Vector(2, 2, 2)));  // expect: 1.0000 2.0000 3.0000 1.0000
print(Vector(3, 4, 0).Len());                 // expect: 5
print(Vector(3, 4, 0).Len2());                // expect: 25
print(format("%.4f", Vector(1, 2, 3).Normalize().Len())); // expect: 1.0000
print(V(Vector(0, 0, 0).Normalize()));        // expect: 0.0000 0.0000 0.0000 1.0000
print(V(Vector(0, 0, 2).Normalize(3)));       // expect: 0.0000 0.0000 3.0000 1.0000
print(V(Vector(1, 0, 0).Lerp(0.25, Vector(0, 1, 0)))); // expect: 0.2500 0.7500 0.0000 1.0000
print(Vector(1, 2, 3).Dot(Vector(4, 5, 6)));  // expect: 32
print(V(Vector(1, 0, 0).Cross(Vector(0, 1, 0)))); // expect: 0.0000 0.0000 1.0000 1.0000
print(V(Vector(1, -2, 3).Reverse()));         // expect: -1.0000 2.0000 -3.0000 1.0000
print(Vector(0, 0, 0).Dist(Vector(0, 3, 4))); // expect: 5
print(Vector(0, 0, 0).Dist2(Vector(0, 3, 4))); // expect: 25
print(format("%.4f", Vector(1, 0, 0).AngleWithVector(Vector(0, 1, 0)))); // expect: 1.5708
print(format("%.4f", Vector(1, 0, 0).AngleWithVector(Vector(2, 0, 0)))); // expect: 0.0000
print(V(Vector(5, -5, 0.5).Clamp(-1, 1)));    // expect: 1.0000 -1.0000 0.5000 1.0000
print(V(Vector(5, -5, 0.5).Clamp(Vector(0, 0, 0), Vector(2, 2, 0.25)))); // expect: 2.0000 0.0000 0.2500 1.0000
print(V(Vector(3, 4, 0).ClampMagnitude(10)));  // expect: 3.0000 4.0000 0.0000 1.0000
print(V(Vector(3, 4, 0).ClampMagnitude(2.5))); // expect: 1.5000 2.0000 0.0000 1.0000
print(V(Vector(1, 5, -3).Min(Vector(2, 2, 2)))); // expect: 1.0000 2.0000 -3.0000 1.0000
print(V(Vector(1, 5, -3).Max(0, 6, 0)));      // expect: 1.0000 6.0000 0.0000 1.0000
print(V(Vector(1, 5, -3).Min(0)));            // expect: 0.0000 0.0000 -3.0000 1.0000
print(V(Vector(1, 2, 3).AddReal(1)));         // expect: 2.0000 3.0000 4.0000 1.0000
print(V(Vector(1, 2, 3).SubReal(1)));         // expect: 0.0000 1.0000 2.0000 1.0000
print(V(Vector(1, 2, 3).MulReal(2)));         // expect: 2.0000 4.0000 6.0000 1.0000
print(V(Vector(1, 2, 3).DivReal(2)));         // expect: 0.5000 1.0000 1.5000 1.0000
print(V(Vector(1, 2, 3).Scale(3)));           // expect: 3.0000 6.0000 9.0000 1.0000
print(Vector(1, 2, 3).IsEqual(Vector(1, 2, 3.00001))); // expect: true
print(Vector(1, 2, 3).IsEqual(Vector(1, 2, 3.1)));     // expect: false
print(Vector(1, 2, 3).IsEqual(Vector(1, 2, 3.1), 0.5)); // expect: true
local s = Vector(9, 9, 9); s.Set(1, 2);
print(V(s));                                  // expect: 1.0000 2.0000 0.0000 1.0000
s.Set(1, 2, 3, 4);
print(V(s));                                  // expect: 1.0000 2.0000 3.0000 4.0000
local c = clone s; c.x = 100;
print(V(s) + " | " + V(c));                   // expect: 1.0000 2.0000 3.0000 4.0000 | 100.0000 2.0000 3.0000 4.0000
SystemSeedRand(3);
local r = Vector.Randomize(2);
print(r.x >= 0 && r.x < 2 && r.y >= 0 && r.y < 2 && r.z >= 0 && r.z < 2); // expect: true
r = Vector.Randomize(5, 6);
print(r.x >= 5 && r.x <= 6 && r.z >= 5 && r.z <= 6); // expect: true
Vector(1, 2, 3).Print("p");                   // expect: Vector 'p' = {1.000000, 2.000000, 3.000000, 1.000000}
Vector(1, 2, 3).Print();                      // expect: Vector 'Vector' = {1.000000, 2.000000, 3.000000, 1.000000}
