#pragma once

#include "platform/log/Log.h"

namespace orvixel {

// The application's three log categories, shared by every subsystem.
inline constexpr const char* kLogSubsystem = "app.orvixel.Orvixel";

const Logger& captureLog();  // commands, capture, selection, scrolling, recording
const Logger& uploadLog();   // uploads and sign-in
const Logger& libraryLog();  // retention purge and library writes

}  // namespace orvixel
