// Item transform functions: parts, links, targets, world matrices, names,
// flags and the neutral answers of a null item.
function V(v) { return format("%.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0); }
local parent = CameraGetItem(SceneAddCamera(g_scene, "parent"));
local child = CameraGetItem(SceneAddCamera(g_scene, "child"));
print(ItemGetName(child) + " " + ItemGetType(child) + " " + (ItemGetType(child) == ItemTypeCamera)); // expect: child 1 true
ItemSetPosition(parent, Vector(10, 0, 0));
ItemSetRotation(parent, Vector(0, 1.5707963, 0));
ItemSetPosition(child, Vector(0, 0, 2));
ItemSetLink(child, parent);
print(ItemCompare(ItemGetParent(child), parent)); // expect: true
print(V(ItemGetWorldPosition(child)));            // expect: 12.000 0.000 0.000
print(V(ItemGetPosition(child)));                 // expect: 0.000 0.000 2.000
// Position only: the parent's turn no longer reaches the child's axes.
ItemSetLinkInheritsPositionOnly(child, true);
print(V(Vector(0, 0, 1) * ItemGetMatrix(child)));  // expect: 12.000 0.000 1.000
ItemSetLinkInheritsPositionOnly(child, false);
// Setting a world matrix keeps the world place under the parent.
local world = ItemGetMatrix(parent);
ItemSetMatrix(child, world);
print(V(ItemGetPosition(child)));                 // expect: 0.000 0.000 0.000
print(V(ItemGetWorldPosition(child)));            // expect: 10.000 0.000 0.000
// A link that would close a loop is corrected.
ItemSetParent(parent, child);
print(ObjectIsValid(ItemGetParent(child)));       // expect: false
print(ItemCompare(ItemGetParent(parent), child)); // expect: true
ItemSetLink(parent, NullItem);
print(ObjectIsValid(ItemGetParent(parent)));      // expect: false
// expect-log: Deadlock detected, link chain has been corrected.
// A target turns +z towards the point.
local eye = CameraGetItem(SceneAddCamera(g_scene, "eye"));
ItemSetPosition(eye, Vector(1, 1, 1));
ItemSetTarget(eye, Vector(1, 1, -4));
print(V(Vector(0, 0, 1) * ItemGetRotationMatrix(eye))); // expect: 0.000 0.000 -1.000
print(V(ItemGetTarget(eye)));                     // expect: 1.000 1.000 -4.000
ItemSetNoTarget(eye);
print(V(Vector(0, 0, 1) * ItemGetRotationMatrix(eye))); // expect: 0.000 0.000 1.000
// Inverse world matrix.
local p = Vector(3, -2, 5) * ItemGetMatrix(child);
print(V(p * ItemGetInverseMatrix(child)));        // expect: 3.000 -2.000 5.000
// Orientation by quaternion: a half turn about y.
// (Switching to quaternions first derives the quaternion from the current
// rotation, so the method comes before the quaternion.)
ItemSetOrientationMethod(eye, OrientationQuaternion);
ItemSetRotationQuaternion(eye, Vector(0, 1, 0, 0));
print(V(Vector(0, 0, 1) * ItemGetRotationMatrix(eye))); // expect: 0.000 0.000 -1.000
ItemSetOrientationMethod(eye, OrientationEuler);
print(V(ItemGetRotation(eye)));                   // expect: 0.000 3.142 0.000
// Names, flags, alpha, priority, record exclusion, logic frequency.
ItemSetName(eye, "eye2");
print(ItemGetName(eye));                          // expect: eye2
ItemSetFlags(eye, ItemFlagBillboard | ItemFlagSolveOverlap, true);
ItemSetFlags(eye, ItemFlagBillboard, false);
print(ItemGetFlags(eye));                         // expect: 2
ItemSetAlpha(eye, 0.25);
print(ItemGetAlpha(eye));                         // expect: 0.25
ItemSetExcludeFromRecord(eye, true);
print(ItemGetExcludeFromRecord(eye));             // expect: true
print(ItemGetScriptLogicFrequency(eye, 0.0));       // expect: 15
ItemSetScriptLogicFrequency(eye, 30.0);
print(ItemGetScriptLogicFrequency(eye, 0.0));       // expect: 30
ItemSetInvisible(parent, true);
print(ItemIsInvisible(parent) + " " + ItemIsInvisible(child)); // expect: true false
ItemHierarchySetInvisible(child, true);
print(ItemIsInvisible(parent) + " " + ItemIsInvisible(child)); // expect: true true
print(ObjectIsSame(ItemGetScene(eye), g_scene));  // expect: true
print(ItemIsActive(eye));                         // expect: true
ItemActivate(eye, false);
print(ItemIsActive(eye));                         // expect: false
print(ObjectIsValid(ItemCastToLight(eye)) + " " + ItemCompare(ItemDerivedCastToItem(ItemCastToCamera(eye)), eye)); // expect: false true
// Command list: runs with the scene update; done once the list is empty.
ItemSetCommandList(eye, "toposition 1, 1, 2, 3;");
print(ItemIsCommandListDone(eye));                // expect: false
ItemResetCommandList(eye);
print(ItemIsCommandListDone(eye));                // expect: true
// A null item does nothing and answers neutral values.
ItemSetPosition(NullItem, Vector(1, 1, 1));
print(V(ItemGetPosition(NullItem)) + " " + ItemGetName(NullItem) + "|" + ItemIsActive(NullItem) + " " + ItemGetType(NullItem)); // expect: 0.000 0.000 0.000 |false 0
// The loop correction unlinked the child: its local place is now its world place.
ItemPrint(child);                                 // expect: Item 'child' (uid=1, type=1, active=1) at 0.000000, 0.000000, 0.000000
