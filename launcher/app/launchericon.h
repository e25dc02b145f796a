#pragma once
// The launcher's window icon: 16 x 16, 16 colours, built into the executable.
// A green puzzle block with a white "B".
static const char* const kLauncherIconXpm[] = {
    "16 16 4 1",
    "  c None",
    ". c #1E6B2E",
    "+ c #3FAE4F",
    "@ c #FFFFFF",
    "                ",
    " .............. ",
    " .++++++++++++. ",
    " .+@@@@@@@+++.  ",
    " .+@@+++@@@++.  ",
    " .+@@++++@@++.. ",
    " .+@@+++@@@+++. ",
    " .+@@@@@@@++++. ",
    " .+@@+++@@@+++. ",
    " .+@@++++@@@++. ",
    " .+@@++++@@@++. ",
    " .+@@+++@@@+++. ",
    " .+@@@@@@@++++. ",
    " .++++++++++++. ",
    " .............. ",
    "                ",
};
