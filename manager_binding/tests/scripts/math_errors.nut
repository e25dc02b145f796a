// Error texts of the math classes and of the argument checks; each is caught.
function Try(f) { try { f(); print("no error"); } catch (e) { print(e); } }
Try(function() { Vector(1, 2, 3, 4, 5); });       // expect: Vector wrong parameters
Try(function() { Vector(Matrix3()); });           // expect: Vector() invalid instance type
Try(function() { Vector(1, 2).Dot(3); });         // expect: parameter 1 has an invalid type 'integer' ; expected: 'instance'
Try(function() { Vector(1, 2) + Matrix3(); });    // expect: Vector + operator: Invalid argument type.
// expect:
Try(function() { Vector(1, 2) - Matrix3(); });    // expect: Vector - operator: Invalid argument type.
// expect:
Try(function() { Vector(1, 2) / Matrix4(); });    // expect: Vector / operator: Invalid argument type.
// expect:
Try(function() { Vector().Set(1, 2, 3, 4, 5); }); // expect: Vector Set() wrong parameters
Try(function() { Vector().ApplyMatrix(Vector()); }); // expect: Vector::ApplyMatrix(): Invalid parameter
Try(function() { Vector().ApplyRotationMatrix(Vector()); }); // expect: Vector::ApplyRotationMatrix(): Invalid parameter
Try(function() { Vector().Min(1, 2); });          // expect: Vector Min(): Invalid parameter list.
// expect:
Try(function() { Vector().Max(Matrix3()); });     // expect: Vector Max(): Invalid parameter list.
// expect:
Try(function() { Vector().IsEqual(); });          // expect: Vector::IsEqual() wrong parameter count
Try(function() { Vector().IsEqual(Vector(), 1, 2); }); // expect: Vector::IsEqual() wrong parameter count
Try(function() { Vector().foo; });                // expect: the index 'foo' does not exist
Try(function() { Vector().xx; });                 // expect: the index 'xx' does not exist
Try(function() { Vector()[4]; });                 // expect: the index '4' does not exist
Try(function() { Matrix4(1, 2, 3); });            // expect: Matrix4() wrong parameter count
Try(function() { Matrix3(1, 2); });               // expect: Matrix3() wrong parameter count
Try(function() { Matrix4().m44; });               // expect: the index 'm44' does not exist
Try(function() { Matrix3().m03; });               // expect: the index 'm03' does not exist
Try(function() { Matrix3.FromOrthonormalBasis(); }); // expect: Matrix3::FromOrthonormalBasis() wrong parameter count
Try(function() { Matrix3().GetRow(3); });         // expect: index out of range
Try(function() { Matrix4().SetColumn(-1, Vector()); }); // expect: index out of range
Try(function() { Matrix3(Vector(), Vector(), Vector.instance()); }); // expect: Matrix3() invalid parameters
Try(function() { Vector(1, 2).Dot(Matrix3()); }); // expect: invalid instance type
Try(function() { Vector.instance().Len(); });     // expect: internal failure
Try(function() { RotationMatrixFromDirection(Matrix4()); }); // expect: invalid instance type
Try(function() { MatrixToEuler(Vector(), 4); });  // expect: invalid instance type
Try(function() { Pow(2, 3); });                   // expect: parameter 1 has an invalid type 'integer' ; expected: 'float'
Try(function() { Mod(1); });                      // expect: wrong number of parameters
Try(function() { Mod(1, 2, 3); });                // expect: wrong number of parameters
Try(function() { Mod(7, 0); });                   // expect: Mod(): invalid divisor
Try(function() { AbsMod(7, 0); });                // expect: AbsMod(): invalid divisor
Try(function() { Mod(-9223372036854775807 - 1, -1); }); // expect: Mod(): invalid divisor
print("still running");                           // expect: still running
