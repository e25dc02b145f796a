// Material family: the shader map built from the texture stages.
// Read from ZML, the material got a map from its stages: diffuse sampled,
// normal map normalised.
print(TestMapSlot(g_material, 1));  // expect: Spl2dTT_
print(TestMapSlot(g_material, 0));  // expect: Nrmz_
print(TestMapSlot(g_material, 2));  // expect: none

// Stages changed afterwards reach the map only when it is rebuilt.
MaterialChannelSetActive(g_material, ChannelNormal, false);
print(TestMapSlot(g_material, 0));  // expect: Nrmz_
MaterialBuildShaderTreeFromFixedFunction(g_material);
print(TestMapSlot(g_material, 0));  // expect: Nrm_
print(TestMapSlot(g_material, 4));  // expect: MatParm4_

// A stage switched off by a null texture falls back to the material colour.
MaterialChannelSetTexture(g_material, g_no_texture, ChannelDiffuse);
MaterialBuildShaderTreeFromFixedFunction(g_material);
print(TestMapSlot(g_material, 1));  // expect: MatParm0_

// A null material does nothing.
MaterialBuildShaderTreeFromFixedFunction(g_no_material);
print("done");                      // expect: done
