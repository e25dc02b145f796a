// Material family: name, colours and render flags.
function V(v) { return format("%.2f %.2f %.2f %.2f", v.x, v.y, v.z, v.w); }
print(MaterialGetName(g_material));                 // expect: stone
print(MaterialGetName(NullMaterial));               // expect: NULL_Material
print(V(MaterialGetDiffuse(g_material)));           // expect: 1.00 1.00 1.00 1.00
print(V(MaterialGetSelfIllum(g_material)));         // expect: 0.00 0.00 0.00 1.00
local c = Vector(0.5, 0.25, 0.3); c.w = 0.75;
MaterialSetDiffuse(g_material, c);
MaterialSetSecular(g_material, Vector(0.1, 0.2, 0.3));
MaterialSetAmbient(g_material, Vector(0, 0, 0));
MaterialSetSelfIllum(g_material, Vector(1, 1, 1));
print(V(MaterialGetDiffuse(g_material)));           // expect: 0.50 0.25 0.30 0.75
print(V(MaterialGetSpecular(g_material)).slice(0, 14)); // expect: 0.10 0.20 0.30
print(V(MaterialGetAmbient(g_material)).slice(0, 14));  // expect: 0.00 0.00 0.00
print(V(MaterialGetSelfIllum(g_material)).slice(0, 14)); // expect: 1.00 1.00 1.00
print(V(MaterialGetAmbient(g_no_material)));        // expect: 0.00 0.00 0.00 1.00
MaterialSetDiffuse(g_no_material, c);               // nothing happens

print(MaterialFlagGet(g_material, MaterialRenderAdd)); // expect: false
MaterialFlagSet(g_material, MaterialRenderAdd | MaterialRenderDoubleSided, true);
print(MaterialFlagGet(g_material, MaterialRenderDoubleSided)); // expect: true
MaterialFlagSet(g_material, MaterialRenderAdd, false);
print(MaterialFlagGet(g_material, MaterialRenderAdd | MaterialRenderWire)); // expect: false
print(MaterialFlagGet(g_material, MaterialRenderDoubleSided)); // expect: true
print(MaterialFlagGet(g_no_material, MaterialRenderDoubleSided)); // expect: false
MaterialUpdate(g_material);
MaterialUpdate(g_no_material);
