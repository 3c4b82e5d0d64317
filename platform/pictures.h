#pragma once

// Pictures read by file name from the application's resource folder.

#include <QPixmap>
#include <QString>

#include <memory>

namespace talvern::platform {

using Picture = std::shared_ptr<const QPixmap>;

// The folder the pictures are read from: "resources" beside the executable
// (the build tree), else "../share/talvern/resources" from it (installed).
[[nodiscard]] QString ResourceFolder();

// Points the loader at another folder; an empty path restores the default.
void SetResourceFolder(const QString &path);

// Reads and decodes the named file; nothing when it is missing or is no
// readable picture.
[[nodiscard]] Picture LoadPicture(const QString &fileName);

// How many files LoadPicture has read, for checking that pictures are shared.
[[nodiscard]] int PictureLoadCount();

} // namespace talvern::platform
