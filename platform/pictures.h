#pragma once

// Pictures read by file name from the application's resource folder, and the
// named pictures the windows show.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string_view>

namespace talvern::platform {

// One picture at each resolution kept for it: the file itself for standard
// screens and, where there is one, its twin of twice the pixels ("d@2x.jpg"
// beside "d.jpg") for denser screens. Both show the same size in
// device-independent pixels. The twin is read the first time a denser device
// asks for it, so standard screens never pay for it.
class ScaledPicture {
public:
    ScaledPicture(QPixmap standard, QString denserTwinPath);

    // The size in device-independent pixels.
    [[nodiscard]] QSize Size() const { return standard_.size(); }

    // The resolution to draw on a device of that pixel ratio: the file itself
    // up to a ratio of 1, else the twin where there is one.
    [[nodiscard]] const QPixmap &ForDevicePixelRatio(qreal ratio) const;

private:
    QPixmap standard_;
    QString twinPath_;
    mutable QPixmap twin_;
    mutable bool twinRead_ = false;
};

using Picture = std::shared_ptr<const ScaledPicture>;

// The folders the pictures are looked for in, in order: "resources" beside
// the executable (the build tree), then "../share/talvern/resources" from it
// (installed). Only the folder set by SetResourceFolder when there is one.
[[nodiscard]] QStringList ResourceFolders();

// The first of ResourceFolders() that exists, else the last of them.
[[nodiscard]] QString ResourceFolder();

// Points the loader at another folder; an empty path restores the default.
void SetResourceFolder(const QString &path);

// Reads and decodes the named file; nothing when it is missing or is no
// readable picture. The first time that happens in the
// process, standard error says so and names the folders searched.
[[nodiscard]] Picture LoadPicture(const QString &fileName);

// How many files LoadPicture has been asked for, for checking that pictures
// are shared.
[[nodiscard]] int PictureLoadCount();

// The pictures the windows show by name ("Question", "d", ...): the
// application installs the provider at start-up, and until it does every
// name gives nothing.
using PictureProvider = std::function<Picture(std::string_view name)>;
void SetPictureProvider(PictureProvider provider);
[[nodiscard]] Picture NamedPicture(std::string_view name);

} // namespace talvern::platform
