// What the application shell tells the desktop and the windows: its name,
// icon and desktop entry, the one version and copyright line, and the
// report of missing pictures.

#include "test_harness.h"

#include "platform/pictures.h"
#include "talvern_version.h"
#include "ui/dialogs/about_wnd.h"
#include "ui/dialogs/q_window.h"
#include "ui/main/control_wnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace talvern;

namespace {

// The value of a key of the desktop entry's [Desktop Entry] group.
QString DesktopEntryValue(const QString &key) {
    QFile file(QStringLiteral(TALVERN_SOURCE_RESOURCES "/linux/org.talvern.Talvern.desktop"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    const QString prefix = key + QLatin1Char('=');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    }
    return {};
}

// What `step` writes to standard error.
template <class Step> QString StandardError(Step step) {
    QTemporaryFile capture;
    if (!capture.open()) return QStringLiteral("(no capture file)");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    step();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

} // namespace

class ShellTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { talvern::testing::FailOnUnexpectedWarnings(); }

    void windowsBelongToTheDesktopEntry();
    void everyWindowShowsTheOneVersion();
    void missingPicturesAreReportedOnce();
    void theEquationsWindowOpensWhollyOnTheScreen();
};

void ShellTests::windowsBelongToTheDesktopEntry() {
    SetApplicationIdentity();
    // On X11 a window's class is the application's name; docks match it to
    // the entry's StartupWMClass. On Wayland the desktop file name does it.
    QCOMPARE(QCoreApplication::applicationName(), DesktopEntryValue(QStringLiteral("StartupWMClass")));
    QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
             QStringLiteral("org.talvern.Talvern.desktop"));
    QVERIFY(QFileInfo::exists(QStringLiteral(TALVERN_SOURCE_RESOURCES "/linux/") + QGuiApplication::desktopFileName() +
                              QStringLiteral(".desktop")));

    // The window icon is the entry's icon set, every size of it.
    const QDir icons(QStringLiteral(TALVERN_SOURCE_RESOURCES "/icons"));
    const QStringList files = icons.entryList({QStringLiteral("talvern-*.png")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    QList<QSize> expected;
    for (const QString &file : files)
        expected << QImage(icons.filePath(file)).size();
    QList<QSize> sizes = ControlWnd()->windowIcon().availableSizes();
    const auto byWidth = [](const QSize &a, const QSize &b) { return a.width() < b.width(); };
    std::sort(expected.begin(), expected.end(), byWidth);
    std::sort(sizes.begin(), sizes.end(), byWidth);
    QCOMPARE(sizes, expected);
    // The same pixels as the files, not the toolkit's generic icon.
    const QImage small =
        ControlWnd()->windowIcon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(
        small,
        QImage(icons.filePath(QStringLiteral("talvern-16.png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    ControlWnd()->close();
}

void ShellTests::everyWindowShowsTheOneVersion() {
    // Written once, in the top-level CMakeLists.txt; here as it reaches each
    // place that shows it.
    const QString copyright = QString::fromUtf8(TALVERN_COPYRIGHT_LINE);
    QVERIFY(copyright.startsWith(QStringLiteral("Copyright \u00a9 ")));
    const VersionRecord &version = App()->Version();
    QCOMPARE((QList<int>{version.Major, version.Minor, version.Patch}),
             (QList<int>{TALVERN_VERSION_MAJOR, TALVERN_VERSION_MINOR, TALVERN_VERSION_PATCH}));
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Patch),
             QStringLiteral(TALVERN_VERSION));
    QCOMPARE(version.LongVersion, QStringLiteral("%1.%2").arg(version.Major).arg(version.Minor));
    QCOMPARE(version.PackageInfo, copyright);
    QCOMPARE(QCoreApplication::applicationVersion(), version.LongVersion);

    QCOMPARE(AboutWnd()->StaticText5()->text(), copyright);
    QCOMPARE(ControlWnd()->copyright()->text(), copyright);
    const QString notice = Qwindow()->StaticText3()->text();
    QVERIFY2(notice.startsWith(QStringLiteral("Talvern %1. %2.").arg(version.LongVersion, copyright)),
             qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("(Version %1)").arg(version.LongVersion)), qPrintable(notice));
    for (platform::Window *window : std::initializer_list<platform::Window *>{AboutWnd(), ControlWnd(), Qwindow()})
        window->close();
}

void ShellTests::missingPicturesAreReportedOnce() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    platform::SetResourceFolder(empty.path());
    const QString report = StandardError([] {
        QVERIFY(!platform::LoadPicture(QStringLiteral("d.jpg")));
        QVERIFY(!platform::LoadPicture(QStringLiteral("Question.tiff")));
        QVERIFY(!platform::LoadPicture(QStringLiteral("d.jpg")));
    });
    platform::SetResourceFolder(QStringLiteral(TALVERN_SOURCE_RESOURCES));
    QCOMPARE(report.count(QLatin1Char('\n')), 1);
    QVERIFY2(report.contains(QStringLiteral("\"d.jpg\"")) && report.contains(empty.path()), qPrintable(report));

    // Without a folder of its own, the loader looks beside the program and
    // in the installed data folder.
    platform::SetResourceFolder(QString());
    const QDir program(QCoreApplication::applicationDirPath());
    QCOMPARE(platform::ResourceFolders(),
             (QStringList{program.filePath(QStringLiteral("resources")),
                          QDir::cleanPath(program.filePath(QStringLiteral("../share/talvern/resources")))}));
    platform::SetResourceFolder(QStringLiteral(TALVERN_SOURCE_RESOURCES));
}

void ShellTests::theEquationsWindowOpensWhollyOnTheScreen() {
    // Moved up and left just as far as it must; a window larger than the
    // area shows its top left. The area here leaves a bar of 40 at the top.
    const QRect area(0, 40, 1000, 760);
    struct Case {
        const char *Name;
        QRect Frame;
        QPoint Corner;
    };
    const Case cases[] = {
        {"fits: stays", {100, 100, 300, 200}, {100, 100}},
        {"off the bottom right: up and left", {900, 700, 300, 200}, {700, 600}},
        {"just fits at the corner", {700, 600, 300, 200}, {700, 600}},
        {"taller than the area: its top shows", {50, 300, 300, 900}, {50, 40}},
        {"above and left of the area: into it", {-50, 0, 300, 200}, {0, 40}},
        {"larger both ways: the top left", {500, 500, 1200, 900}, {0, 40}},
    };
    for (const Case &c : cases)
        QVERIFY2(platform::KeptOnScreen(c.Frame, area) == c.Corner, c.Name);

    // The equations window, shown low and right on the screen, comes onto it.
    class Qwindow *window = Qwindow();
    const QRect available = window->screen()->availableGeometry();
    window->hide();
    window->move(available.right() - 100, available.bottom() - 100);
    window->Show();
    const QRect frame = window->frameGeometry();
    QVERIFY2(frame.left() >= available.left() && frame.top() >= available.top(),
             qPrintable(QStringLiteral("%1,%2").arg(frame.left()).arg(frame.top())));
    if (frame.width() <= available.width())
        QVERIFY(frame.right() <= available.right());
    else
        QCOMPARE(frame.left(), available.left());
    if (frame.height() <= available.height())
        QVERIFY(frame.bottom() <= available.bottom());
    else
        QCOMPARE(frame.top(), available.top());
    window->close();
}

int main(int argc, char **argv) {
    return talvern::testing::RunWindowTests<ShellTests>(argc, argv);
}

#include "shell_tests.moc"
