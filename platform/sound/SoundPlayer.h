#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace orvixel {

// Short event sounds by their name in the desktop's sound theme ("screen-capture",
// "camera-shutter", "complete"). Playing never fails visibly: without a sound server or a theme
// file nothing is heard. Main thread.
//
// X11/Linux: libcanberra over the freedesktop sound theme; a sound is known when the theme (or
// its freedesktop fallback) has a file for it in one of the XDG data folders.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Whether the theme has a file for the sound.
  virtual bool hasSound(const QString& name) const = 0;
  // Stops the sound if it is playing, then plays it from the start.
  virtual void restart(const QString& name) = 0;
};

// The theme's sounds through libcanberra.
class CanberraSoundPlayer : public SoundPlayer {
 public:
  CanberraSoundPlayer();
  ~CanberraSoundPlayer() override;
  bool hasSound(const QString& name) const override;
  void restart(const QString& name) override;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Records what would be heard (tests).
class FakeSoundPlayer : public SoundPlayer {
 public:
  bool hasSound(const QString& name) const override { return !missing.contains(name); }
  void restart(const QString& name) override { played << name; }

  QStringList played;
  QStringList missing;
};

// The process-wide player (CanberraSoundPlayer until replaced).
SoundPlayer& soundPlayer();
// Installs the process-wide player (tests); returns the previous one.
std::unique_ptr<SoundPlayer> setSoundPlayer(std::unique_ptr<SoundPlayer> next);

}  // namespace orvixel
