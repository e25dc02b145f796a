// Picture family: pictures made by scripts, drawing, blits, files.
class Rect { sx = 0; sy = 0; ex = 0; ey = 0; }
function rect(sx, sy, ex, ey) { local r = Rect(); r.sx = sx; r.sy = sy; r.ex = ex; r.ey = ey; return r; }
function rgba(c) { return format("%.2f %.2f %.2f %.2f", c.x, c.y, c.z, c.w); }

local p = PictureNew();
local r = PictureGetRect(p);
print(r.ex + " " + r.ey);                                        // expect: 0 0
print(PictureAlloc(p, 0, 4));                                    // expect: false
print(PictureAlloc(p, 4, 4));                                    // expect: true
r = PictureGetRect(p);
print(r.sx + " " + r.sy + " " + r.ex + " " + r.ey);              // expect: 0 0 4 4
PictureFill(p, Vector(1.0, 0.0, 0.0, 1.0));
PictureFillRect(p, Vector(0.0, 0.0, 1.0, 1.0), rect(2, 2, 9, 9));
print(rgba(PictureGetPixel(p, 0.0, 0.0)));                           // expect: 1.00 0.00 0.00 1.00
print(rgba(PictureGetPixel(p, 3.0, 3.0)));                           // expect: 0.00 0.00 1.00 1.00
PictureSetPixel(p, 0.0, 0.0, Vector(0.0, 1.0, 0.0, 1.0));
print(rgba(PictureGetPixel(p, 0.0, 0.0)));                           // expect: 0.00 1.00 0.00 1.00

// Blits: BlendAdd leaves the destination as it was; compose onto a
// transparent destination gives the source.
local q = PictureNew();
PictureAlloc(q, 4, 4);
print(PictureBlit(p, q, BlendAdd));                              // expect: true
print(rgba(PictureGetPixel(q, 0.0, 0.0)));                           // expect: 0.00 0.00 0.00 0.00
print(PictureBlit(p, q, BlendCompose));                          // expect: true
print(rgba(PictureGetPixel(q, 3.0, 3.0)));                           // expect: 0.00 0.00 1.00 1.00
print(PictureBlitRect(p, q, rect(0, 0, 1, 1), rect(3, 0, 4, 1), BlendReplace)); // expect: true
print(rgba(PictureGetPixel(q, 3.0, 0.0)));                           // expect: 0.00 1.00 0.00 1.00

local box = [];
for (local i = 0; i < 9; ++i) box.append(1);
print(PictureApplyConvolution(p, 3, 3, box));                    // expect: true
local big = [];
for (local i = 0; i < 33 * 32; ++i) big.append(1);
print(PictureApplyConvolution(p, 33, 32, big));                  // expect: false
// expect-log: [!] PictureApplyConvolution (
print(PictureApplyConvolution(p, 3, 3, [1, 2]));                 // expect: false

PictureLine(q, 0.0, 1.0, 3.0, 1.0, Vector(1.0, 1.0, 1.0, 1.0));
print(rgba(PictureGetPixel(q, 1.0, 1.0)));                           // expect: 1.00 1.00 1.00 1.00
print(PictureResize(q, 8, 2));                                   // expect: true
r = PictureGetRect(q);
print(r.ex + " " + r.ey);                                        // expect: 8 2

// Files: a 2 x 1 TGA beside this script (red, blue).
print(PictureLoadContent(p, "picture_red_blue.tga"));            // expect: true
r = PictureGetRect(p);
print(r.ex + " " + r.ey);                                        // expect: 2 1
print(rgba(PictureGetPixel(p, 1.0, 0.0)));                           // expect: 0.00 0.00 1.00 1.00
print(PictureLoadContent(p, "picture_missing.tga"));             // expect: false
// expect-log: Could not open 'picture_missing.tga'.
print(PictureSaveTGA(p, "no/such/folder/out.tga"));              // expect: false
p = null;
q = null;
// expect-log: [|] Garbage collected: Picture.
