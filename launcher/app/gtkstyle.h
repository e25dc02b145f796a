#pragma once
// Compact widgets for the launcher: the window keeps its fixed size, so the
// toolkit's roomy default buttons and lists are made tighter, close to the
// classic desktop look the layout was drawn for.

// Applies the launcher's style sheet to the whole screen (once; nothing
// happens when the toolkit is not GTK 3).
void LauncherCompactStyle();
