// Orientation functions and the rotation methods of Matrix3.
function V(v) { return format("%.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0); }
local a = TransformationMatrix(Vector(0, 0, 0), Vector(0.2, 0.5, -0.3), Vector(1, 1, 1), Vector(0, 0, 0)).AsMatrix3();
local b = TransformationMatrix(Vector(0, 0, 0), Vector(-1.0, 2.0, 0.7), Vector(1, 1, 1), Vector(0, 0, 0)).AsMatrix3();
print(V(a.AsEuler()));                            // expect: 0.200 0.500 -0.300
print(V(a.AsEuler(RotationOrderYXZ)));            // expect: 0.200 0.500 -0.300
print(V(MatrixToEuler(b, 4)));                    // expect: -1.000 2.000 0.700
print(V(a.SlerpTo(0, b).AsEuler()));              // expect: 0.200 0.500 -0.300
print(V(a.SlerpTo(1, b).AsEuler()));              // expect: -1.000 2.000 0.700
print(V(MatrixToEuler(a, RotationOrderZYX)));     // expect: 0.000 0.000 0.000
local d = Vector(1, 2, -3);
local e = EulerFromDirection(d);
local back = Vector(0, 0, 1) * TransformationMatrix(Vector(0, 0, 0), e, Vector(1, 1, 1), Vector(0, 0, 0));
print(V(back) + " | " + V(d.Normalize()));        // expect: 0.267 0.535 -0.802 | 0.267 0.535 -0.802
print(V(Vector(0, 0, 1) * RotationMatrixFromDirection(d))); // expect: 0.267 0.535 -0.802
local t = TransformationMatrix(Vector(10, 0, 0), Vector(0, 1.5707963, 0), Vector(2, 2, 2), Vector(0, 0, 1));
print(V(Vector(0, 0, 0) * t));                    // expect: 12.000 0.000 0.000
