// Texture and picture loads of the engine, the texture's own functions, the
// group's constraints and the loads that answer a finished thread handle.
class Rect { sx = 0; sy = 0; ex = 0; ey = 0; }
function size(p) { local r = PictureGetRect(p); return (r.ex - r.sx) + "x" + (r.ey - r.sy); }

// Textures are shared by path unless the cache is bypassed.
local t = EngineLoadTexture(g_engine, "picture_red_blue.tga");
print(ObjectIsSame(EngineLoadTexture(g_engine, "picture_red_blue.tga"), t));            // expect: true
print(ObjectIsSame(EngineLoadTextureBypassCache(g_engine, "picture_red_blue.tga"), t)); // expect: false
print(size(TextureGetPicture(t)));                                                     // expect: 2x1
// Content from another file, and a missing one refused.
print(EngineSetTextureContent(g_engine, t, "picture_red_blue.tga"));                   // expect: true
print(EngineSetTextureContent(g_engine, t, "no_such.tga"));                            // expect: false
print(EngineSetTextureContent(g_engine, NullTexture, "picture_red_blue.tga"));         // expect: false

// A picture of the current set, shared by path, released by name.
local p = EngineLoadPicture(g_engine, "picture_red_blue.tga");
print(size(p));                                                                        // expect: 2x1
print(ObjectIsSame(EngineLoadPicture(g_engine, "picture_red_blue.tga"), p));           // expect: true
print(EngineUnloadPicture(g_engine, "picture_red_blue.tga"));                          // expect: true

// No video behind these textures: the stream functions leave them alone.
TextureSetStreamState(t, StreamPaused);
TextureRewindStream(t);
TextureUpdate(t);
print(size(TextureGetPicture(t)));                                                     // expect: 2x1
// A texture without pixels cannot be uploaded.
local empty = EngineCreateTexture(g_engine, 0, 0, false);
TextureUpdate(empty);
// expect-log: [!] TextureUpdate
// expect-log: Cannot update texture, CPU-side data missing.

// Null handles do nothing and answer null.
TextureSetStreamState(NullTexture, 1);
TextureRewindStream(NullTexture);
TextureUpdate(NullTexture);
print(ObjectIsValid(TextureGetPicture(NullTexture)));                                   // expect: false
print(ObjectIsValid(EngineLoadTexture(g_engine, "")));                                 // expect: false

// A group stored with the scene lists the scene's constraints.
local scene = g_scene;
local g = SceneFromFileStoreGroup(scene, "scene_data/dynamics.zms", FlagLoadAll);
print(ObjectIsSame(GroupFindConstraint(g, "hinge"), SceneFindConstraint(scene, "hinge"))); // expect: true
print(ObjectIsValid(GroupFindConstraint(g, "none")));                                  // expect: false
print(ObjectIsValid(GroupFindConstraint(SceneFindGroup(scene, "none"), "hinge")));                    // expect: false

// The "threaded" loads are done at once.
local ui = SceneGetUI(scene);
local job = WindowSystemLoadBitmapThreaded(ui, "picture_red_blue.tga");
print(LoadThreadIsDone(job));                                                          // expect: true
print(EngineUnloadPicture(g_engine, "picture_red_blue.tga"));                          // expect: true
EngineLoadGeometryThreaded(g_engine, "scene_data/no_such.zgm");
print("done");                                                                         // expect: done
