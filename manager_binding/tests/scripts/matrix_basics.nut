// Matrix3 and Matrix4: storage order, keys, products, rows and columns.
function V(v) { return format("%.3f %.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0, v.w + 0.0); }
local m = Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
print(m.m00 + " " + m.m10 + " " + m.m01 + " " + m.m33); // expect: 1 2 5 16
local id = Matrix4();
print(id.m00 + " " + id.m11 + " " + id.m22 + " " + id.m33 + " " + id.m01); // expect: 1 1 1 1 0
local t = Matrix4(); t.m03 = 10; t.m13 = 20; t.m23 = 30;
print(V(Vector(1, 2, 3) * t));                    // expect: 11.000 22.000 33.000 1.000
print(V(Vector(1, 2, 3).ApplyMatrix(t)));         // expect: 11.000 22.000 33.000 1.000
print(V(Vector(1, 2, 3).ApplyRotationMatrix(t))); // expect: 1.000 2.000 3.000 1.000
local cols = Matrix4(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
print(cols.m00 + " " + cols.m10 + " " + cols.m01 + " " + cols.m32); // expect: 1 2 5 12
print(V(cols.GetRow(1)));                         // expect: 5.000 6.000 7.000 1.000
print(V(cols.GetColumn(1)));                      // expect: 2.000 6.000 10.000 1.000
local r = Matrix4(); r.SetRow(0, Vector(7, 8, 9));
print(r.m00 + " " + r.m10 + " " + r.m20 + " " + r.m30); // expect: 7 8 9 1
local c = Matrix4(); c.SetColumn(1, Vector(7, 8, 9)); c.m00 = 3;
print(c.m10 + " " + c.m11 + " " + c.m12 + " " + c.m13 + " " + c.m00); // expect: 7 8 9 1 3
local s = Matrix4(); s.m00 = 2; s.m03 = 1;
local p = s * t;
print(p.m00 + " " + p.m03 + " " + p.m13);         // expect: 2 21 20
local m3 = Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
print(m3.m00 + " " + m3.m10 + " " + m3.m20 + " " + m3.m01); // expect: 1 2 3 4
print(V(Vector(1, 0, 0) * m3));                   // expect: 1.000 2.000 3.000 1.000
local b = Matrix3(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0));
print(V(Vector(0, 1, 0) * b));                    // expect: 0.000 0.000 1.000 1.000
local m34 = m3.AsMatrix4();
print(m34.m00 + " " + m34.m12 + " " + m34.m03 + " " + m34.m33); // expect: 1 8 0 1
local back = m34.AsMatrix3();
print(back.m21 + " " + back.m22);                 // expect: 6 9
local q = Matrix4(); q.m03 = 5; q.RotationFromMatrix3(m3);
print(q.m00 + " " + q.m12 + " " + q.m03);         // expect: 1 8 5
local prod = Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2) * m3;
print(prod.m00 + " " + prod.m22);                 // expect: 2 18
print(typeof m3 + " " + typeof m);                // expect: Matrix3 Matrix4
local k = clone m3; k.m00 = 100;
print(m3.m00 + " " + k.m00);                      // expect: 1 100
local f = Matrix3.FromOrthonormalBasis(Vector(0, 0, 5));
print(V(f.GetColumn(0)) + " | " + V(f.GetColumn(2)));
// expect: 1.000 0.000 0.000 1.000 | 0.000 0.000 1.000 1.000
local up = Matrix3.FromOrthonormalBasis(Vector(0, 5, 0));
print(V(Vector(1, 0, 0) * up));                   // expect: -1.000 0.000 0.000 1.000
local wu = Matrix3.FromOrthonormalBasis(Vector(1, 0, 0), Vector(0, 2, 0));
print(V(Vector(1, 0, 0) * wu) + " | " + V(Vector(0, 1, 0) * wu)); // expect: 0.000 0.000 -1.000 1.000 | 0.000 1.000 0.000 1.000
local z = Matrix3.FromOrthonormalBasis(Vector(0, 0, 0));
print(z.m00 + " " + z.m11 + " " + z.m22 + " " + z.m01); // expect: 1 1 1 0
Matrix4().Print("M");
// expect: Dumping matrix 'M':
// expect: Vector 'Row' = {1.000000, 0.000000, 0.000000, 1.000000}
// expect: Vector 'Row' = {0.000000, 1.000000, 0.000000, 1.000000}
// expect: Vector 'Row' = {0.000000, 0.000000, 1.000000, 1.000000}
// expect: Vector 'Row' = {0.000000, 0.000000, 0.000000, 1.000000}
