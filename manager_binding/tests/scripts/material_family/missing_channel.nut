// Material family: a channel without a stage, and the null material.
print(MaterialChannelGetActive(g_material, ChannelOpacity)); // expect: false
// expect-log: [!] MaterialChannelGetActive
// expect-log: Could not fetch texture stage (3) from material 'stone'.
print(MaterialChannelGetUVIndex(g_material, ChannelLight)); // expect: -1
print(MaterialChannelGetUVIndex(g_material, 99));          // expect: -1
// expect-log: Could not fetch texture stage (99) from material 'stone'.
MaterialChannelSetActive(g_material, ChannelDecal, true);
MaterialChannelSetTexture(g_material, g_texture, ChannelGlossiness);
// expect-log: Could not fetch texture stage (5) from material 'stone'.
print(TestTextureName(MaterialChannelGetTexture(g_material, ChannelOpacity))); // expect: null
local r = MaterialChannelGetUVMatrix(g_material, ChannelOpacity).GetRow(0);
print(format("%.1f %.1f", r.x, r.y));                      // expect: 1.0 0.0
print(MaterialChannelGetActive(g_no_material, ChannelDiffuse)); // expect: false
// expect-log: Cannot edit NullMaterial properties.
