#include "platform/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <cstdio>

namespace talvern::platform {
namespace {

struct PictureState {
    QString FolderOverride;
    int LoadCount = 0;
    bool MissingReported = false;
    PictureProvider Provider;
};

PictureState &State() {
    static PictureState state;
    return state;
}

// The pixel density of a picture's twin, which its file name carries before
// the extension ("d@2x.jpg").
constexpr int kDenserRatio = 2;

QString DenserTwin(const QString &path) {
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    return file.dir().filePath(file.completeBaseName() + QStringLiteral("@%1x").arg(kDenserRatio) +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

QPixmap Read(const QString &path, qreal ratio) {
    QImage image = QImageReader(path).read();
    if (image.isNull()) return {};
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(image));
}

// Once per process: a missing picture usually means a missing folder, and
// the rest would only repeat it.
void ReportMissing(const QString &fileName) {
    PictureState &state = State();
    if (state.MissingReported) return;
    state.MissingReported = true;
    const QString text = QStringLiteral("%1: cannot read the picture \"%2\" from %3 (the folders searched for "
                                        "pictures: %4)")
                             .arg(QCoreApplication::applicationName(), fileName, ResourceFolder(),
                                  ResourceFolders().join(QStringLiteral(", ")));
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

ScaledPicture::ScaledPicture(QPixmap standard, QString denserTwinPath)
    : standard_(std::move(standard)), twinPath_(std::move(denserTwinPath)) {}

const QPixmap &ScaledPicture::ForDevicePixelRatio(qreal ratio) const {
    if (ratio <= 1.0) return standard_;
    if (!twinRead_) {
        twinRead_ = true;
        // A twin of the wrong size would draw the picture out of proportion.
        if (QPixmap twin = Read(twinPath_, kDenserRatio); twin.size() == standard_.size() * kDenserRatio)
            twin_ = std::move(twin);
    }
    return twin_.isNull() ? standard_ : twin_;
}

QStringList ResourceFolders() {
    if (!State().FolderOverride.isEmpty()) return {State().FolderOverride};
    const QDir exeDir(QCoreApplication::applicationDirPath());
    return {exeDir.filePath(QStringLiteral("resources")),
            QDir::cleanPath(exeDir.filePath(QStringLiteral("../share/talvern/resources")))};
}

QString ResourceFolder() {
    const QStringList folders = ResourceFolders();
    for (const QString &folder : folders)
        if (QFileInfo(folder).isDir()) return folder;
    return folders.back();
}

void SetResourceFolder(const QString &path) {
    State().FolderOverride = path;
}

Picture LoadPicture(const QString &fileName) {
    ++State().LoadCount;
    const QString path = QDir(ResourceFolder()).filePath(fileName);
    QPixmap standard = Read(path, 1.0);
    if (standard.isNull()) {
        ReportMissing(fileName);
        return nullptr;
    }
    return std::make_shared<const ScaledPicture>(std::move(standard), DenserTwin(path));
}

int PictureLoadCount() {
    return State().LoadCount;
}

void SetPictureProvider(PictureProvider provider) {
    State().Provider = std::move(provider);
}

Picture NamedPicture(std::string_view name) {
    return State().Provider ? State().Provider(name) : nullptr;
}

} // namespace talvern::platform
