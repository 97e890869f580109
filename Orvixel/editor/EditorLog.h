#pragma once

#include "platform/log/Log.h"

namespace orvixel {

// The editor's log category: presets, wallpaper files and documents that could not be read.
const Logger& editorLog();

}  // namespace orvixel
