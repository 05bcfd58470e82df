#pragma once
// Every matrix of the kit already skips the scroll request made while the editing of one of
// its cells ends (appkit::Matrix::textDidEndEditing, scrollCellToVisibleAtRow); this name
// stays for the code that speaks of it.
#include "platform/appkit/Matrix.h"

using HackedMatrix = appkit::Matrix;
