/*
 * Formats byte counts in the system locale, with one decimal place.
 */
#include "Orvixel/core/FileSize.h"

#include <QLocale>

namespace orvixel {

QString formatFileSize(qint64 bytes) {
  return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace orvixel
