#pragma once
// The OpenGL renderer ("gl2": "OpenGL 2.0 based hardware renderer").
//
// zCreateGL3Renderer constructs the device for the engine; with make_current
// it becomes the engine's active renderer. The caller owns it: CloseVideo,
// then delete, before the engine goes. No GL or SDL header is needed to use it.

#include "core/zrenderer.h"

class Korvane;

zRenderer* zCreateGL3Renderer(Korvane* engine, bool make_current = true);

// Refresh rate in Hz of the display showing the window (the renderer's
// GetWindowHandle); 0 when unknown or without a window.
int32_t zGL3DisplayRefreshRate(void* window_handle);

// Options read by the next OpenVideo of any OpenGL renderer.
struct zGL3Options {
  // The default shader library (through the file layer).
  zString shader_library = "default_shaders.zml";
  // Extension and entry point names treated as absent, separated by spaces
  // (tests of the no-shader, no-framebuffer and no-query fallbacks).
  zString missing_names;
};
zGL3Options& zGL3RendererOptions();
