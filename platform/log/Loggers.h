#pragma once

#include "platform/log/Log.h"

namespace orvixel {

// The application's log categories, shared by every subsystem and platform layer.
inline constexpr const char* kLogSubsystem = "app.orvixel.Orvixel";

const Logger& captureLog();   // commands, capture, selection, scrolling, recording
const Logger& uploadLog();    // uploads and sign-in
const Logger& libraryLog();   // retention purge and library writes
const Logger& platformLog();  // the platform layers: files, settings, the session

}  // namespace orvixel
