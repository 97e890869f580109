#pragma once

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

namespace orvixel::test {

// A fresh store with the launch defaults registered, as in the running program.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
  }

  template <typename T>
  static T* child(const QWidget& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << qPrintable(name);
    return found;
  }

  // Chooses the entry with that label the way a user does.
  static void choose(QComboBox* picker, const QString& label) {
    const int index = picker->findText(label);
    ASSERT_GE(index, 0) << qPrintable(label);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
  }

  static QStringList labels(const QComboBox* picker) {
    QStringList out;
    for (int i = 0; i < picker->count(); ++i) out << picker->itemText(i);
    return out;
  }

  // Renders a widget at a device scale into build/test-artifacts so it can be looked at.
  static void snapshot(QWidget& widget, const QString& name, qreal scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image);
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    image.save(QStringLiteral(ARTIFACTS_DIR "/%1@%2x.png").arg(name).arg(scale));
  }
};

}  // namespace orvixel::test
