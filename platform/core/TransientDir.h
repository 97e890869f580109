#pragma once

#include <QString>

namespace orvixel {

// The folder for transient files (drag-out copies, temporary images, optimized upload copies):
// `$XDG_CACHE_HOME/Orvixel/tmp`, on disk so large recordings fit, private to the user (0700) and
// never the shared /tmp. Created (and its mode repaired) on every call; returns the path without a
// trailing slash, or an empty string when it cannot be created.
QString transientDir();

// A folder below transientDir() (e.g. "Drag/<UUID>"), each level created 0700. Refuses relative
// paths that leave the transient folder ("..", absolute paths) by returning an empty string.
QString transientSubdir(const QString& relative);

// Makes a file written into the transient folder readable and writable by the user only (0600).
bool restrictToOwner(const QString& filePath);

// Removes everything inside the transient folder, keeping the folder itself. Called once at
// launch, before anything writes there. Symbolic links are removed, never followed.
void emptyTransientDir();

}  // namespace orvixel
