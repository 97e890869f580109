#pragma once

#include <QMimeData>

#include <memory>

namespace orvixel {

// The system clipboard, written whole: one item of data under one or more types.
//
// X11: the clipboard selection is owned by the application's own hidden window (Qt's), not by
// the window that asked for the copy, so a copy stays available after that window closes, for
// as long as the program runs (X keeps no copy of its own without a clipboard manager).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with `data`; false when the system refused it.
  virtual bool write(std::unique_ptr<QMimeData> data) = 0;
  // What the clipboard holds now, by type (only types we can read back in-process).
  virtual const QMimeData* current() const = 0;
};

// Over QClipboard (the general clipboard, not the X primary selection).
class SystemClipboard : public Clipboard {
 public:
  bool write(std::unique_ptr<QMimeData> data) override;
  const QMimeData* current() const override;
};

// Keeps the last item in memory (tests); counts the writes.
class MemoryClipboard : public Clipboard {
 public:
  bool write(std::unique_ptr<QMimeData> data) override;
  const QMimeData* current() const override { return data_.get(); }
  int writes() const { return writes_; }
  void setRefuses(bool refuses) { refuses_ = refuses; }

 private:
  std::unique_ptr<QMimeData> data_;
  int writes_ = 0;
  bool refuses_ = false;
};

Clipboard& clipboard();
std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> board);

}  // namespace orvixel
