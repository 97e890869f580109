#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvixel {

// Keys of the information list (Info.json), written by the build from its options. A key whose
// option was empty is absent.
namespace InfoKey {
inline constexpr const char* apiURL = "OrvixelAPIURL";
inline constexpr const char* cloudURL = "OrvixelCloudURL";
inline constexpr const char* version = "OrvixelVersion";
inline constexpr const char* build = "OrvixelBuild";
inline constexpr const char* website = "OrvixelWebsite";
inline constexpr const char* contact = "OrvixelContact";
inline constexpr const char* copyright = "OrvixelCopyright";
inline constexpr const char* updateFeedURL = "OrvixelUpdateFeedURL";
inline constexpr const char* updatePublicKey = "OrvixelUpdatePublicKey";
inline constexpr const char* crashEndpoint = "OrvixelCrashEndpoint";
}  // namespace InfoKey

// The program's information list: fixed values that come with the build, read-only at run time.
class Info {
 public:
  virtual ~Info() = default;
  // The value of a key, or nothing when the key is absent. Non-string JSON values read as their
  // JSON text.
  virtual std::optional<QString> value(const QString& key) const = 0;

  bool contains(const QString& key) const { return value(key).has_value(); }
  // The value, or an empty string when absent.
  QString string(const QString& key) const { return value(key).value_or(QString()); }
};

// The information list stored as one JSON object in a file.
class JsonFileInfo : public Info {
 public:
  // Reads `path`; a missing or unreadable file, or one that is not a JSON object, gives an empty
  // list (and a log line naming the file and the reason).
  explicit JsonFileInfo(const QString& path);

  std::optional<QString> value(const QString& key) const override;
  const QString& path() const { return path_; }
  bool loaded() const { return loaded_; }

  // Where the running program's list lies: beside the executable (a build folder), else in
  // ../share/orvixel/ relative to it (an installed folder). Empty when neither exists.
  // `programDir` defaults to the running program's folder.
  static QString locate(const QString& programDir = {});

 private:
  QString path_;
  bool loaded_ = false;
  QMap<QString, QString> values_;
};

// The test double: values set in code.
class MemoryInfo : public Info {
 public:
  MemoryInfo() = default;
  explicit MemoryInfo(QMap<QString, QString> values) : values_(std::move(values)) {}

  std::optional<QString> value(const QString& key) const override;
  void set(const QString& key, const QString& value) { values_.insert(key, value); }
  void remove(const QString& key) { values_.remove(key); }

 private:
  QMap<QString, QString> values_;
};

// The process-wide list. Until one is installed, the first use reads the located file (or gives
// an empty list when none is found).
const Info& info();
// Installs the process-wide list (tests install a MemoryInfo) and returns the previous one.
std::unique_ptr<Info> setInfo(std::unique_ptr<Info> next);

}  // namespace orvixel
