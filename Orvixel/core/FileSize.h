#pragma once

#include <QString>

namespace orvixel {

// A byte count in decimal units ("1.5 MB"), as file sizes are shown.
QString formatFileSize(qint64 bytes);

}  // namespace orvixel
