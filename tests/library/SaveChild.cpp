// Saves and edits captures in a loop until it is killed; the crash-safety test kills it at
// random moments and then inspects the library it leaves behind.

#include "Orvixel/library/Library.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  orvixel::Library library(QString::fromLocal8Bit(argv[1]), false);
  QImage image(1600, 1000, QImage::Format_RGB32);
  for (int round = 0;; ++round) {
    image.fill(QColor::fromHsv(round * 37 % 360, 200, 200));
    QPainter(&image).fillRect(round % 1500, 20, 100, 900, Qt::black);
    const orvixel::CaptureRecord record = library.saveImageCapture(image, round % 2 == 1, 2);
    library.saveEditedCapture(record, image.scaled(800, 500), {{"round", round}}, 2);
    std::fprintf(stdout, "%d\n", round);
    std::fflush(stdout);
  }
}
