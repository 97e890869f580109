#pragma once

#include <QString>
#include <QVariant>

namespace orvixel {

// Reads JSON text into variants keeping what QJsonDocument loses: a number written with a fraction
// or an exponent ("2.0", "1e3") is a double, one written without is an integer (int when it fits,
// else qint64). Arrays of strings read as QStringList, other arrays as QVariantList, objects as
// QVariantMap. `decodeObject` may replace an object with another value (tagged encodings).
class JsonReader {
 public:
  using ObjectDecoder = std::function<QVariant(QVariantMap&& object)>;

  explicit JsonReader(const QByteArray& text, ObjectDecoder decodeObject = {});

  // The whole text as one value; an invalid QVariant on a syntax error (see error()).
  QVariant read();
  const QString& error() const { return error_; }

 private:
  QVariant value();
  QVariant object();
  QVariant array();
  QVariant number();
  bool string(QString* out);
  void skipSpace();
  bool expect(char c);
  bool fail(const QString& what);

  const QByteArray text_;
  qsizetype pos_ = 0;
  int depth_ = 0;
  QString error_;
  ObjectDecoder decodeObject_;
};

}  // namespace orvixel
