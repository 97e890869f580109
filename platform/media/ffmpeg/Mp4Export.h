#pragma once

#include "platform/media/MediaModule.h"

#include <QString>

namespace orvixel::ff {

// MediaModule::exportMP4 over libavformat, FFmpeg's AAC encoder and libswresample.
FinalMovie exportMP4(const QString& raw, const QString& output);

}  // namespace orvixel::ff
