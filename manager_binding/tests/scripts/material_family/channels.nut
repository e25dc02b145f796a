// Material family: stages and the channels they feed.
print(MaterialStageGetChannel(g_material, 0));      // expect: 1
print(MaterialStageGetChannel(g_material, 2) == ChannelNormal); // expect: true
print(MaterialStageGetChannel(g_material, 6));      // expect: 0
print(MaterialStageGetChannel(g_material, -1));     // expect: 0

print(MaterialChannelGetActive(g_material, ChannelNormal)); // expect: true
print(MaterialChannelGetUVIndex(g_material, ChannelNormal)); // expect: 1
MaterialChannelSetUVIndex(g_material, ChannelNormal, 2);
print(MaterialChannelGetUVIndex(g_material, ChannelNormal)); // expect: 2
// An invalid UV set switches the stage off at the update.
MaterialChannelSetUVIndex(g_material, ChannelNormal, 256);
print(MaterialChannelGetActive(g_material, ChannelNormal)); // expect: false
// expect-log: Invalid UVmap index in material 'stone', 'Normal' stage deactivated.
MaterialChannelSetUVIndex(g_material, ChannelNormal, 0);
MaterialChannelSetActive(g_material, ChannelNormal, true);
print(MaterialChannelGetActive(g_material, ChannelNormal)); // expect: true

// Textures: a null texture switches the stage off.
print(TestTextureName(MaterialChannelGetTexture(g_material, ChannelDiffuse)).find("wall.tga") != null); // expect: true
MaterialChannelSetTexture(g_material, g_texture, ChannelDiffuse);
print(TestTextureName(MaterialChannelGetTexture(g_material, ChannelDiffuse)).find("other.tga") != null); // expect: true
MaterialChannelSetTexture(g_material, g_no_texture, ChannelDiffuse);
print(MaterialChannelGetActive(g_material, ChannelDiffuse)); // expect: false

// UV matrix of a channel's stage.
local m = Matrix4();
m.SetRow(3, Vector(0.5, 0.25, 0));
MaterialChannelSetUVMatrix(g_material, ChannelNormal, m);
local r = MaterialChannelGetUVMatrix(g_material, ChannelNormal).GetRow(3);
print(format("%.2f %.2f", r.x, r.y));               // expect: 0.50 0.25

// A stage moved to another channel.
MaterialStageSetChannel(g_material, 2, ChannelSpecular);
print(MaterialChannelGetActive(g_material, ChannelSpecular)); // expect: true
MaterialStageSetChannel(g_material, 9, ChannelSpecular); // nothing happens
