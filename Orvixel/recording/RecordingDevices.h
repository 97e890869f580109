#pragma once

#include <QList>
#include <QString>

namespace orvixel {

// A microphone or camera the user can choose: its stored identifier and its name.
struct SetupDevice {
  QString id;
  QString name;
};

// The devices a recording can use, in the order the system lists them, unsorted and unfiltered:
// the sound server's microphones and Qt Multimedia's cameras. Both the recording setup and the
// settings offer these. Asked anew on each call; empty without a sound server or a camera.
QList<SetupDevice> systemMicrophones();
QList<SetupDevice> systemCameras();

}  // namespace orvixel
