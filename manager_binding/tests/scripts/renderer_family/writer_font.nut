// Writer fonts: loading, metrics, writing through the renderer, release.
local font = RendererLoadWriterFont(g_renderer, g_tiny_font + ".zml", g_tiny_font);
print(font != null);                                            // expect: true
print(format("%.4f %.4f", WriterFontGetLineHeight(font), WriterFontGetBaseline(font)));  // expect: 0.2812 0.2500
RendererWrite(g_renderer, font, "AB\nC", 0.25, 0.5, 2.0, true, WriterAlignMiddle, Vector(1.0, 0.5, 0.0, 0.75));
RendererWrite(g_renderer, font, "x", 0.0, 0.0, 1.0, false, WriterAlignRight, Vector());
print(TestRendererTrace());  // expect: write(AB\nC,0.25,0.5,2,true,1;1,0.5,0,0.75) write(x,0,0,1,false,2;0,0,0,1)
// Null renderer or font: nothing written, neutral answers.
RendererWrite(g_no_renderer, font, "A", 0.0, 0.0, 1.0, false, WriterAlignLeft, Vector());
RendererWrite(g_renderer, g_no_font, "A", 0.0, 0.0, 1.0, false, WriterAlignLeft, Vector());
print("[" + TestRendererTrace() + "]");                         // expect: []
print(WriterFontGetLineHeight(g_no_font) + " " + WriterFontGetBaseline(g_no_font));  // expect: 0 0
print(RendererLoadWriterFont(g_no_renderer, g_tiny_font + ".zml", g_tiny_font) == null);  // expect: true
// A font that does not load answers null.
print(RendererLoadWriterFont(g_renderer, g_tiny_font + "_none.zml", g_tiny_font) == null);  // expect: true
// expect-log: Failed to load raster font description file '
print(RendererLoadWriterFont(g_renderer, g_tiny_font + ".zml", g_tiny_font + "_none") == null);  // expect: true
// expect-log: Failed to allocate raster font page texture '
// The script owns the font: letting go of it deletes it.
font = null;
// expect-log: Garbage collected: Raster Font.
