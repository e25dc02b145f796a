#pragma once
// Command lists of windows, sprites and 2D scenes: "toalpha", "toposition",
// "toscale", "toangle" (degrees), "show" and "hide" on a window, and
// "globalfade" on the 2D scene itself (its list also accepts the window
// commands, which then only wait for their duration).

#include "framework/data_structure/zstring.h"

class zScene2D;
class zSprite2D;

// Replaces the sprite's list. False (logged) when the text does not parse;
// the sprite then has an empty (done) list.
bool zUISetWindowCommandList(zSprite2D* sprite, const zString& text);
bool zUISetSceneCommandList(zScene2D* scene, const zString& text);
// Done when there is no list or no step is left.
bool zUIIsWindowCommandListDone(const zSprite2D* sprite);
bool zUIIsSceneCommandListDone(const zScene2D* scene);
