// Every rotation order, through the Item functions, against the product of
// axis rotations built with Matrix3 (left to right as the order is named),
// and the matrix read back through the angles the item derives from it.
function Rx(a) { local c = cos(a), s = sin(a); return Matrix3(Vector(1, 0, 0), Vector(0, c, s), Vector(0, -s, c)); }
function Ry(a) { local c = cos(a), s = sin(a); return Matrix3(Vector(c, 0, -s), Vector(0, 1, 0), Vector(s, 0, c)); }
function Rz(a) { local c = cos(a), s = sin(a); return Matrix3(Vector(c, s, 0), Vector(-s, c, 0), Vector(0, 0, 1)); }
function Near(a, b, tolerance) {
  foreach (r in [0, 1, 2])
    foreach (c in [0, 1, 2])
      if (fabs(a["m" + r + c] - b["m" + r + c]) > tolerance) return false;
  return true;
}
local orders = [
  [RotationOrderZYX, "ZYX"], [RotationOrderYZX, "YZX"], [RotationOrderZXY, "ZXY"], [RotationOrderXZY, "XZY"],
  [RotationOrderYXZ, "YXZ"], [RotationOrderXYZ, "XYZ"], [RotationOrderXY, "XY"]
];
local angles = [Vector(0.3, -0.7, 1.1), Vector(-2.0, 0.4, -0.2), Vector(0.5, 1.5707964, 0.3), Vector(1.2, 2.9, -2.5)];
local item = CameraGetItem(SceneAddCamera(g_scene, "rotor"));
print(ItemGetRotationOrder(item));                // expect: 4
foreach (o in orders) {
  ItemSetRotationOrder(item, o[0]);
  local good = 0;
  foreach (e in angles) {
    local axis = { X = Rx(e.x), Y = Ry(e.y), Z = Rz(e.z) };
    local expect = Matrix3();
    foreach (i, letter in o[1]) expect = expect * axis[letter.tochar()];
    ItemSetRotation(item, e);
    local m = ItemGetRotationMatrix(item);
    // The same rotation set as a matrix comes back through the item's angles.
    ItemSetRotationMatrix(item, expect);
    if (Near(m, expect, 1e-5) && Near(ItemGetRotationMatrix(item), expect, 2e-3)) ++good;
    else print(o[1] + " differs at " + e.x + " " + e.y + " " + e.z);
  }
  print(o[1] + " " + good + "/" + angles.len());
}
// expect: ZYX 4/4
// expect: YZX 4/4
// expect: ZXY 4/4
// expect: XZY 4/4
// expect: YXZ 4/4
// expect: XYZ 4/4
// expect: XY 4/4
// Unknown orders are ignored.
ItemSetRotationOrder(item, 7);
print(ItemGetRotationOrder(item));                // expect: 6

// The local matrix is T(position) R S T(pivot): the same as TransformationMatrix.
ItemSetRotationOrder(item, RotationOrderDefault);
ItemSetPosition(item, Vector(1, 2, 3));
ItemSetRotation(item, Vector(0.2, -0.4, 0.9));
ItemSetScale(item, Vector(2, 0.5, 1));
ItemSetPivot(item, Vector(0, 1, -1));
local t = TransformationMatrix(Vector(1, 2, 3), Vector(0.2, -0.4, 0.9), Vector(2, 0.5, 1), Vector(0, 1, -1));
local l = ItemGetLocalMatrix(item);
local same = true;
foreach (r in [0, 1, 2, 3])
  foreach (c in [0, 1, 2, 3])
    if (fabs(l["m" + r + c] - t["m" + r + c]) > 1e-5) same = false;
print(same);                                      // expect: true
function V(v) { return format("%.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0); }
print(V(ItemGetPivot(item)));                     // expect: 0.000 1.000 -1.000
print(V(Vector(0, 0, 0) * ItemGetMatrix(item)) == V(Vector(0, 0, 0) * t)); // expect: true
