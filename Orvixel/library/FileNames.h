#pragma once

#include <QString>

#include <optional>

namespace orvixel {

// The template used when the user's template is empty or expands to nothing.
inline constexpr const char* kBuiltInFileNameTemplate = "Orvixel %Y-%m-%d at %H.%M.%S";
// Longest file name the file systems we write to accept, in UTF-8 bytes.
inline constexpr int kMaxFileNameBytes = 255;

// A name a person gave turned into one safe path component: "/", ":" and NUL become "-".
// Nothing when the result would be empty, "." or "..", which name no file of their own.
std::optional<QString> safeFileNameBase(const QString& name);

// `base` + `tail` (tail = an optional " (n)" and the extension), with `base` cut at a character
// boundary so that the whole name fits in kMaxFileNameBytes.
QString fitFileName(const QString& base, const QString& tail);

// The horizontal resolution stored in a PNG (pHYs) or JPEG (JFIF) file, rounded to whole dots
// per inch; nothing when the file has none or cannot be read.
std::optional<int> storedHorizontalDpi(const QString& filePath);

// Gives a file the mode a new file of the user normally gets (0666 less the umask), for copies
// that leave the private library.
bool applyOrdinaryFileMode(const QString& filePath);

// Whether two paths name the same existing file (after links are resolved).
bool sameFile(const QString& a, const QString& b);

// Copies `source` over `destination` through a temporary file in the destination's folder that
// is renamed into place only when complete, so a failed copy leaves an existing file as it was.
// A new file gets the user's ordinary mode. Throws Error with the reason.
void copyReplacing(const QString& source, const QString& destination);

}  // namespace orvixel
