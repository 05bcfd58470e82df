#pragma once
// The upper layer of the sample: it may include the lower one.
#include "low/Low.h"
