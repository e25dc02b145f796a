#pragma once
// Text parameters as scripts give them (a table of "size", "color",
// "align", "format", "tracking", "heading") and the text natives shared by
// the Window system and Picture families.

#include "manager_binding/zbinding.h"
#include "ui/ztext.h"

// Reads the table at idx into params; unknown keys and values are logged
// (IterateTextParameters). Anything that is not a table leaves params as
// they were.
void zBindReadTextParameters(HSQUIRRELVM v, SQInteger idx, zTextParams& params);

// PictureTextRender (picture, rect, text, font name, table) -> bool.
SQInteger zBindPictureTextRender(HSQUIRRELVM v);
// TextComputeRect (rect, text, font name, table) -> rect.
SQInteger zBindTextComputeRect(HSQUIRRELVM v);
