// The About window's content put on the screen with plain Qt and nothing of
// ours: the menu bar's three menus and their items, the copyright line in
// its font, the picture decoded from the same file. Beside the bare window
// it shows what Qt itself charges for that content, so that what the
// program adds on top of it can be told apart. The probe ends it at the
// first paint.

#include "bench/startup/first_paint_probe.h"
#include "talvern_version.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

namespace talvern::bench {

bool IsAwaitedWindow(const QWidget &window) {
    return window.isWindow();
}

bool ShowsItsContents(const QWidget &window) {
    const auto *picture = window.findChild<const QLabel *>(QStringLiteral("picture"));
    return picture && !picture->pixmap().isNull();
}

} // namespace talvern::bench

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QMainWindow window;

    const auto addMenu = [&window](const char *title, std::initializer_list<const char *> items) {
        QMenu *menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (const char *item : items)
            menu->addAction(QString::fromLatin1(item));
    };
    addMenu("File", {"Print", "Quit"});
    addMenu("Edit", {"Undo", "Cut", "Copy", "Paste"});
    addMenu("Window", {"Control", "About Talvern"});

    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    window.setCentralWidget(content);
    window.resize(325, 200);

    auto *line = new QLabel(QString::fromUtf8(TALVERN_COPYRIGHT_LINE), content);
    QFont font = line->font();
    font.setFamily(QStringLiteral("Times"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(10);
    line->setFont(font);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->setContentsMargins(0, 162, 0, 0);
    line->setGeometry(3, 2, 319, 366);

    auto *picture = new QLabel(line);
    picture->setObjectName(QStringLiteral("picture"));
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources/d.jpg"));
    picture->setPixmap(QPixmap::fromImage(QImageReader(file).read()));
    picture->setGeometry(99, 22, 126, 128);

    window.show();
    return QApplication::exec();
}
