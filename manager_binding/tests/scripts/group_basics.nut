// Group family: members, lookups, root item, set-up, activation,
// invisibility, offsets.
local scene = g_scene;
print(SceneFromFile(scene, "scene_data/rig.zms"));   // expect: true
local g = SceneFindGroup(scene, "lights");
local sun = SceneFindItem(scene, "sun");
local lamp = SceneFindItem(scene, "lamp");
local door = SceneFindItem(scene, "door");
local members = GroupGetItemList(g);
print(members.len() + " " + ObjectIsSame(members[0], sun) + " " + ObjectIsSame(members[1], lamp)); // expect: 2 true true
print(ObjectIsSame(GroupFindItem(g, "lamp"), lamp));  // expect: true
print(ObjectIsValid(GroupFindItem(g, "door")));       // expect: false
print(GroupItemIsMember(g, sun) + " " + GroupItemIsMember(g, door) + " " + GroupItemIsMember(g, NullItem)); // expect: true false false

// Root: every member without a link is linked to it; a new root first
// unlinks the members linked to the old one.
print(ObjectIsValid(GroupGetRootItem(g)));            // expect: false
GroupSetRootItem(g, door);
print(ObjectIsSame(GroupGetRootItem(g), door) + " " + SceneGetItemChildrenList(scene, door).len()); // expect: true 2
GroupSetRootItem(g, sun);
print(SceneGetItemChildrenList(scene, door).len() + " " + SceneGetItemChildrenList(scene, sun).len()); // expect: 0 1
GroupSetRootItem(g, NullItem);
print(SceneGetItemChildrenList(scene, sun).len());    // expect: 0

// Set-up, scripts and activation of the members only.
GroupSetup(g);
GroupSetupScript(g);
// expect: sun: setup
// expect: lamp: setup
GroupReset(g);
GroupActivate(g, true);
// expect: sun: activate true
GroupActivate(g, true);                               // already active: no call
GroupActivate(g, false);
// expect: sun: activate false
// expect: lamp: activate false

// Invisibility, seen in the scene's dump.
GroupSetRootItem(g, door);
GroupSetInvisible(g, true);
ScenePrintItemList(scene);
// expect-log: [|]   - lamp (Linked to 'door'), (Active: no, Invisible: yes)
// expect-log: [|]   - sun (Linked to 'door'), (Active: no, Invisible: yes)

// Offsets move the members without a link only (the lamp follows the door).
local m = Matrix4();
m.m03 = 10.0;
GroupOffsetMatrix(g, m);
GroupOffsetMatrix(SceneFindGroup(scene, "none"), m);  // a null group: nothing
print(GroupGetItemList(SceneFindGroup(scene, "none")).len()); // expect: 0

// A deleted member leaves the group once destroyed.
SceneDeleteItem(scene, lamp);
SceneUpdate(scene);
// expect: lamp: delete
print(GroupGetItemList(g).len());                     // expect: 1
