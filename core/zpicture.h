#pragma once
// zPicture lives in the picture library; core keeps this name for its users.
#include "picture/zpicture.h"
