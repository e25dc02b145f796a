#pragma once
// The window system's 2D scenes as project scene instances: the factory
// projects use by default (zProject::SetScene2DFactory can replace it).

#include "project/zprojectscene2d.h"

zProjectScene2D* zProjectMakeUIScene2D(Korvane* engine, zScriptMaster* master);
