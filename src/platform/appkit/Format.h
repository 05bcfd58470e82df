#pragma once
// The kit's texts use the foundation's formatting.
#include "platform/foundation/StringFormat.h"

namespace appkit {
using foundation::formatArgument;
using foundation::stringWithFormat;
using foundation::stringWithFormatArgs;
} // namespace appkit
