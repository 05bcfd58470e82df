#pragma once
// The lower layer of the sample: it may include nothing above it.
#include "high/High.h"
