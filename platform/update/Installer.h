#pragma once

#include <QString>

namespace orvixel::installer {

// The folder of the running installed application: the folder above the executable's `bin`
// when it holds `share/orvixel/Info.json`; empty otherwise (a build folder is no installation).
QString installedRoot(const QString& applicationDir);

// Whether the user may replace `root`: the folder and the one holding it are writable.
bool isUserWritable(const QString& root);

// Replaces the application folder `root` with the content of the archive (a gzip'd tar of the
// folder, optionally inside one top folder): unpacks it beside `root`, checks that it holds
// `bin/orvixel`, swaps the two folders and removes the old one. On failure `root` is left as it
// was. Returns an empty text on success, else what went wrong.
QString installArchive(const QString& archive, const QString& root);

}  // namespace orvixel::installer
