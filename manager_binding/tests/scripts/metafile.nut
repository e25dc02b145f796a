// Metafile family: documents, tags, values, queries, tag life.
local doc = MetafileNew();
local root = MetafileAddRoot(doc, "Scene");
local n = MetatagAddChildWithValue(root, "Count", 3);
MetatagAddChildWithValue(root, "Speed", 1.5);
MetatagAddChildWithValue(root, "Name", "hall");
MetatagAddChildWithValue(root, "Flag", true);
MetatagAddChildWithValue(root, "Empty", null);
print(MetatagGetValue(n) + " " + MetatagGetType(n));           // expect: 3 3
print(MetatagGetName(root) + " " + MetatagGetType(root));      // expect: Scene 2
print(MetatagGetValue(MetafileGetTag(doc, "Scene:Speed;")));    // expect: 1.5
print(MetatagGetValue(MetafileGetTag(doc, "Scene:Name;")));     // expect: hall
print(MetatagGetValue(MetafileGetTag(doc, "Scene:Flag;")));     // expect: 1
print(MetatagGetType(MetafileGetTag(doc, "Scene:Empty;")));     // expect: 1
print(MetatagGetValue(MetafileGetTag(doc, "Scene:Empty;")));    // expect: -1
// expect-log: Cannot get value from tag 'Empty'. Unsupported type.
print(MetatagGetValue(MetafileGetTag(doc, "Scene:Nothing;")));  // expect: -2
print(MetatagGetName(MetafileGetTag(doc, "Nothing;")));         // expect: [Invalid Tag Pointer]
print(MetatagGetType(MetafileGetTag(doc, "Nothing;")));         // expect: 0
print(ObjectIsValid(MetafileGetTypedTag(doc, "Scene:Count;", TagType_Real))); // expect: false
print(ObjectIsValid(MetafileGetTypedTag(doc, "Scene:Count;", TagType_Integer))); // expect: true
print(ObjectIsValid(MetatagGetTag(root, "Name;")));            // expect: true
print(ObjectIsValid(MetatagGetTypedTag(root, "Name;", TagType_String))); // expect: true
MetatagSetValue(n, "seven");
print(MetatagGetValue(n) + " " + MetatagGetType(n));           // expect: seven 5
MetatagSetValue(n, 2.5);
print(MetatagGetValue(n));                                     // expect: 2.5
MetatagSetValue(n, false);
print(MetatagGetValue(n));                                     // expect: 0
MetatagSetValue(n, [1]);
// expect-log: Cannot convert input Squirrel type to metatag value.
MetatagSetValue(MetafileGetTag(doc, "Nothing;"), 1);
// expect-log: Cannot set NULL metatag value.
print(ObjectIsValid(MetafileAddRootWithValue(doc, "Bad", {}))); // expect: false
print(ObjectIsValid(MetatagAddChild(n, "x")));                 // expect: false
local kids = MetatagGetChildren(root);
local names = "";
foreach (k in kids) names += MetatagGetName(k) + ",";
print(names);                                                  // expect: Count,Speed,Name,Flag,Empty,
print(MetafileGetRoots(doc).len());                            // expect: 1
// A tag handle outliving its document reads as a null handle.
local other = MetafileNew();
local t = MetafileAddRoot(other, "Lonely");
local child = MetatagAddChild(t, "Child");
other = null;
// expect-log: [|] Garbage collected: Metafile.
print(MetatagGetName(t) + " " + MetatagGetName(child) + " " + ObjectIsValid(child)); // expect: [Invalid Tag Pointer] [Invalid Tag Pointer] false
MetatagSetValue(child, 4);
print(MetatagGetChildren(t).len());                            // expect: 0
// Reloading a document retires the tags it had.
local old = MetafileGetTag(doc, "Scene;");
print(MetafileLoad(doc, "no/such/file.zml"));                  // expect: false
print(MetatagGetName(old));                                    // expect: [Invalid Tag Pointer]
