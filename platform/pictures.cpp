#include "platform/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace talvern::platform {
namespace {

QString &FolderOverride() {
    static QString folder;
    return folder;
}

int &LoadCount() {
    static int count = 0;
    return count;
}

} // namespace

QString ResourceFolder() {
    if (!FolderOverride().isEmpty()) return FolderOverride();
    const QDir exeDir(QCoreApplication::applicationDirPath());
    const QString beside = exeDir.filePath(QStringLiteral("resources"));
    if (QFileInfo(beside).isDir()) return beside;
    return QDir::cleanPath(exeDir.filePath(QStringLiteral("../share/talvern/resources")));
}

void SetResourceFolder(const QString &path) {
    FolderOverride() = path;
}

Picture LoadPicture(const QString &fileName) {
    ++LoadCount();
    QImageReader reader(QDir(ResourceFolder()).filePath(fileName));
    const QImage image = reader.read();
    if (image.isNull()) return nullptr;
    return std::make_shared<const QPixmap>(QPixmap::fromImage(image));
}

int PictureLoadCount() {
    return LoadCount();
}

} // namespace talvern::platform
