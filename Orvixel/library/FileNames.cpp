/*
 * Builds the names under which captures leave the library and copies their files out. A record's
 * title or the expanded template becomes the base name, which is made a safe path component, may
 * get a scale suffix from the image's stored resolution, and is cut to the byte limit. From there
 * exportCapture tries numbered names until one is free, while copyReplacing writes over a
 * destination that the caller has chosen. Both give a new file the mode that follows from the
 * process umask.
 */
#include "Orvixel/library/FileNames.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "platform/core/Error.h"
#include "platform/defaults/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QtEndian>

#include <cmath>

namespace orvixel {

namespace {

// Expands one template letter for a date already in local time. The C locale keeps month names,
// day names and digits the same whatever the user's language.
QString formatToken(QChar letter, const QDateTime& local) {
  const QLocale posix = QLocale::c();
  const int hour = local.time().hour();
  switch (letter.unicode()) {
    case 'Y':
      return posix.toString(local, QStringLiteral("yyyy"));
    case 'y':
      return posix.toString(local, QStringLiteral("yy"));
    case 'm':
      return posix.toString(local, QStringLiteral("MM"));
    case 'd':
      return posix.toString(local, QStringLiteral("dd"));
    case 'H':
      return posix.toString(local, QStringLiteral("HH"));
    // Formatted by hand: Qt's "hh" is the 24-hour clock unless an AM/PM marker shares the format.
    case 'I':
      // Hours 0 and 12 both show as 12; hour 15 gives 15 % 12 = 3, padded to "03".
      return QStringLiteral("%1").arg(hour % 12 == 0 ? 12 : hour % 12, 2, 10, QChar('0'));
    case 'p':
      return hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    case 'M':
      return posix.toString(local, QStringLiteral("mm"));
    case 'S':
      return posix.toString(local, QStringLiteral("ss"));
    case 'B':
      return posix.toString(local, QStringLiteral("MMMM"));
    case 'b':
      return posix.toString(local, QStringLiteral("MMM"));
    case 'A':
      return posix.toString(local, QStringLiteral("dddd"));
    case 'a':
      return posix.toString(local, QStringLiteral("ddd"));
    default:
      return {};
  }
}

bool isTokenLetter(const QString& character) {
  // Has to list the same letters as the cases of formatToken: a letter found only here would
  // expand to nothing, one found only there would stay as typed.
  static const QString letters = QStringLiteral("YymdHIpMSBbAa");
  return character.size() == 1 && letters.contains(character.front());
}

// Splits text into the characters a reader sees, so that a letter with its combining marks or a
// joined emoji is neither cut in half nor taken for a plain letter.
QStringList graphemes(const QString& text) {
  QStringList out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    out << text.mid(start, finder.position() - start);
    start = finder.position();
  }
  return out;
}

bool isHorizontalSpace(QChar c) {
  // The tab is a control character, not a space separator, and so needs its own test. Line breaks
  // do not count and stay in the name.
  return c == QChar('\t') || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isHorizontalSpace(text[begin])) ++begin;
  while (end > begin && isHorizontalSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

quint32 bigEndian32(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + at));
}
quint16 bigEndian16(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData() + at));
}

// Walks the chunks that follow the 8-byte signature: length, type, data and checksum. The search
// ends at IDAT because pHYs has to come before the image data.
std::optional<double> pngDpi(QFile& file) {
  file.seek(8);
  for (;;) {
    const QByteArray header = file.read(8);
    if (header.size() < 8) return std::nullopt;
    const quint32 length = bigEndian32(header, 0);
    const QByteArray type = header.mid(4, 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "pHYs" && length == 9) {
      const QByteArray body = file.read(9);
      if (body.size() < 9 || body[8] != 1) return std::nullopt;  // unit 1: per metre
      // For example, 5669 dots per metre × 0.0254 = 143.99 dots per inch.
      return bigEndian32(body, 0) * 0.0254;
    }
    // Skips the data and the 4-byte checksum. With pos() first the sum is 64 bits wide, so a huge
    // length cannot wrap round and send the loop backwards.
    if (!file.seek(file.pos() + length + 4)) return std::nullopt;
  }
}

// Walks the segments after the two-byte start marker until the JFIF header turns up, the image
// data begins or the bytes no longer look like a marker.
std::optional<double> jpegDpi(QFile& file) {
  file.seek(2);
  for (;;) {
    const QByteArray marker = file.read(4);
    if (marker.size() < 4 || uchar(marker[0]) != 0xFF) return std::nullopt;
    const uchar code = uchar(marker[1]);
    if (code == 0xDA || code == 0xD9) return std::nullopt;  // image data begins
    const quint16 length = bigEndian16(marker, 2);
    // The length counts its own two bytes, so a smaller one is malformed and would make the read
    // size below negative.
    if (length < 2) return std::nullopt;
    const QByteArray body = file.read(length - 2);
    // The explicit size 5 keeps the NUL that ends the identifier. The units byte is at offset 7
    // and the horizontal density at 8 and 9.
    if (code == 0xE0 && body.size() >= 12 && body.startsWith(QByteArray("JFIF\0", 5))) {
      const int units = uchar(body[7]);
      const double x = bigEndian16(body, 8);
      if (units == 1) return x;
      // Dots per centimetre. Any other unit gives only a pixel aspect ratio, hence no resolution.
      if (units == 2) return x * 2.54;
      return std::nullopt;
    }
  }
}

// Reads the mask from /proc because umask() can report it only by setting a new one, which would
// briefly affect files created by other threads.
mode_t currentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return mode_t(mask);
      }
    }
  }
  return 022;
}

}  // namespace

std::optional<QString> safeFileNameBase(const QString& name) {
  QString safe = name;
  safe.replace(QChar('/'), QChar('-'))
      .replace(QChar(':'), QChar('-'))
      .replace(QChar(0), QChar('-'));
  // Tested after the replacement, so "/" has already become "-" and passes, while ".." is refused.
  if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral(".."))
    return std::nullopt;
  return safe;
}

QString fitFileName(const QString& base, const QString& tail) {
  // The tail is kept whole and the base pays for it. With ".png" the budget is 255 - 4 = 251
  // bytes, so of a hundred three-byte characters 83 stay (249 bytes).
  const qsizetype budget = kMaxFileNameBytes - tail.toUtf8().size();
  if (base.toUtf8().size() <= budget) return base + tail;
  QString kept;
  qsizetype used = 0;
  for (const QString& character : graphemes(base)) {
    const qsizetype size = character.toUtf8().size();
    // Stops at the first character that does not fit, even if a shorter one follows, so the result
    // is a true beginning of the name.
    if (used + size > budget) break;
    kept += character;
    used += size;
  }
  return kept + tail;
}

std::optional<int> storedHorizontalDpi(const QString& filePath) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The leading bytes decide the format, not the extension; a file too short for either signature
  // has no resolution.
  const QByteArray signature = file.read(8);
  std::optional<double> dpi;
  if (signature.startsWith("\x89PNG\r\n\x1a\n"))
    dpi = pngDpi(file);
  else if (signature.startsWith("\xFF\xD8"))
    dpi = jpegDpi(file);
  if (!dpi || !std::isfinite(*dpi)) return std::nullopt;
  // Per-metre storage turns 144 dpi into 143.99: whole dots per inch is what was meant.
  return int(std::lround(*dpi));
}

bool applyOrdinaryFileMode(const QString& filePath) {
  // A umask of 022 gives 0644 and one of 077 gives 0600. Execute bits are never set.
  const mode_t mode = 0666 & ~currentUmask();
  QFileDevice::Permissions permissions;
  if (mode & 0400) permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
  if (mode & 0200) permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  if (mode & 0040) permissions |= QFileDevice::ReadGroup;
  if (mode & 0020) permissions |= QFileDevice::WriteGroup;
  if (mode & 0004) permissions |= QFileDevice::ReadOther;
  if (mode & 0002) permissions |= QFileDevice::WriteOther;
  return QFile::setPermissions(filePath, permissions);
}

// Expands the template in one pass. A pair "%%" is consumed together, so "%%H" yields the text
// "%H"; an unknown pair such as "%q" and a final "%" stay as typed.
QString Library::formatFileName(const QString& fileNameTemplate, const QDateTime& date) {
  const QDateTime local = date.toLocalTime();
  const QStringList characters = graphemes(fileNameTemplate);
  QString result;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    const QString& character = characters[i];
    if (character == QStringLiteral("%") && i + 1 < characters.size()) {
      const QString& next = characters[i + 1];
      if (next == QStringLiteral("%")) {
        result += QChar('%');
        ++i;
        continue;
      }
      if (isTokenLetter(next)) {
        result += formatToken(next.front(), local);
        ++i;
        continue;
      }
    }
    result += character;
  }
  // Done after expansion so that separators from the template are covered too: "%H:%M" at five
  // past nine gives "09-05".
  result.replace(QChar('/'), QChar('-')).replace(QChar(':'), QChar('-'));
  result = trimHorizontal(result);
  // Recurses once at most, since the built-in template contains literal text and cannot expand to
  // nothing.
  if (result.isEmpty()) return formatFileName(QString::fromLatin1(kBuiltInFileNameTemplate), date);
  return result;
}

QString Library::fileNameForRecord(const CaptureRecord& record) {
  if (record.title) return *record.title;
  QString fileNameTemplate = defaults().stringValue(QString::fromLatin1(key::fileNameTemplate));
  if (fileNameTemplate.isEmpty()) fileNameTemplate = QString::fromLatin1(kBuiltInFileNameTemplate);
  return formatFileName(fileNameTemplate, record.createdAt);
}

// Tries the title, then the template, then the identifier. A title of ".." therefore exports under
// the template's name, and a template that expands to ".." under the identifier.
QString Library::fileNameBaseForRecord(const CaptureRecord& record) {
  if (auto safe = safeFileNameBase(fileNameForRecord(record))) return *safe;
  CaptureRecord untitled = record;
  untitled.title.reset();
  return safeFileNameBase(fileNameForRecord(untitled)).value_or(record.id);
}

// Returns the name without its extension, but already short enough for the extension to be added.
QString Library::exportName(const CaptureRecord& record) const {
  const QString extension = QFileInfo(record.fileName).suffix();
  QString name = fileNameBaseForRecord(record);
  const QString tail = extension.isEmpty() ? QString() : QChar('.') + extension;
  // The file is opened only for images and only with the preference on.
  if (record.kind == QStringLiteral("image") &&
      defaults().boolValue(QString::fromLatin1(key::suffix2x))) {
    const std::optional<int> dpi = storedHorizontalDpi(captureFilePath(record));
    if (dpi && *dpi >= 144) {
      // 144 dpi gives "@2x" and 216 gives "@3x". The suffix is passed as part of the tail, so a
      // long title is shortened and the suffix survives.
      const QString suffix = QStringLiteral("@%1x").arg(std::lround(*dpi / 72.0));
      return fitFileName(name, suffix + tail).chopped(tail.size());
    }
  }
  return fitFileName(name, tail).chopped(tail.size());
}

QString Library::exportCapture(const CaptureRecord& record, const QString& folder) const {
  const QString source = captureFilePath(record);
  if (!QFileInfo(source).isFile())
    throw FileWriteError(
        QStringLiteral("The capture file %1 does not exist.").arg(record.fileName));
  const QString base = exportName(record);
  const QString extension = QFileInfo(record.fileName).suffix();
  const QString dotExtension = extension.isEmpty() ? QString() : QChar('.') + extension;
  const QDir directory(folder);
  // Made absolute without resolving links, just like the absolutePath() it is compared with below.
  const QString canonicalFolder = QFileInfo(directory.absolutePath()).absoluteFilePath();
  for (int n = 1;; ++n) {
    const QString number = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
    // Fitted again for each number, because " (2)" needs bytes that the plain name may have used
    // up.
    const QString destination =
        directory.absoluteFilePath(fitFileName(base, number + dotExtension));
    if (QFileInfo(destination).absolutePath() != canonicalFolder)
      throw FileWriteError(QStringLiteral("The name %1 leaves the folder.").arg(base));
    const QFileInfo existing(destination);
    // exists() follows links and is false for a dangling one, so links are tested separately and
    // count as taken.
    if (existing.exists() || existing.isSymLink()) continue;
    QFile file(source);
    if (file.copy(destination)) {
      // copy() carries over the permissions of the library's file, which need not be those of an
      // ordinary one.
      applyOrdinaryFileMode(destination);
      return destination;
    }
    // Taken meanwhile by someone else: try the next number; anything else is the copy's failure.
    if (QFileInfo(destination).exists()) continue;
    throw FileWriteError(file.errorString());
  }
}

bool sameFile(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  // The canonical path of a missing file is empty; without the first test two missing files would
  // count as the same.
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void copyReplacing(const QString& source, const QString& destination) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("The capture file can't be read: %1").arg(in.errorString()));
  // Asked before the commit, after which the destination exists in either case.
  const bool existed = QFileInfo::exists(destination);
  QSaveFile out(destination);
  if (!out.open(QIODevice::WriteOnly)) throw Error(out.errorString());
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty()) {
    if (out.write(chunk) != chunk.size()) {
      out.cancelWriting();
      throw Error(out.errorString());
    }
  }
  // read() returns nothing both at the end and on failure. Without this test a read error would
  // put a truncated copy in place.
  if (in.error() != QFile::NoError) {
    out.cancelWriting();
    throw Error(in.errorString());
  }
  if (!out.commit()) throw Error(out.errorString());
  // QSaveFile keeps the permissions of a file it replaces, so only a new one needs them set.
  if (!existed) applyOrdinaryFileMode(destination);
}

}  // namespace orvixel
