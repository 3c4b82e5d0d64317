// The named pictures: read once and shared, and tried again while missing.

#include "test_harness.h"

#include "app/named_pictures.h"
#include "ui/dialogs/q_window.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

using namespace talvern;

class PictureTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { talvern::testing::FailOnUnexpectedWarnings(); }

    // Runs first, before anything has asked for the equation pictures.
    void missingPictureIsTriedAgainUntilItAppears();
    void picturesAreReadOnceAndShared();
    void helpSymbolIsATiff();
};

void PictureTests::missingPictureIsTriedAgainUntilItAppears() {
    // A resource folder that lacks one equation.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir source(QStringLiteral(TALVERN_SOURCE_RESOURCES));
    for (const char *file : {"dEqt.jpg", "SpEqt.jpg", "duEqt.jpg", "CLEqt.jpg"})
        QVERIFY(QFile::copy(source.filePath(QLatin1String(file)), QDir(folder.path()).filePath(QLatin1String(file))));
    platform::SetResourceFolder(folder.path());

    // The window opens all the same, with that one canvas empty.
    class Qwindow *equations = Qwindow();
    QVERIFY(!equations->Canvas5()->Backdrop());
    for (auto *canvas : {equations->Canvas1(), equations->Canvas2(), equations->Canvas3(), equations->Canvas4()})
        QVERIFY(canvas->Backdrop());

    // Each later call reads the file again.
    const int reads = platform::PictureLoadCount();
    QVERIFY(!SdEqt());
    QVERIFY(!SdEqt());
    QCOMPARE(platform::PictureLoadCount(), reads + 2);

    // Once it is there, it is read one last time and kept.
    QVERIFY(QFile::copy(source.filePath(QStringLiteral("SdEqt.jpg")), QDir(folder.path()).filePath("SdEqt.jpg")));
    const platform::Picture loaded = SdEqt();
    QVERIFY(loaded);
    QCOMPARE(loaded->Size(), QSize(263, 61));
    QCOMPARE(SdEqt(), loaded);
    QCOMPARE(platform::PictureLoadCount(), reads + 3);

    equations->close();
    platform::SetResourceFolder(QStringLiteral(TALVERN_SOURCE_RESOURCES));
}

void PictureTests::picturesAreReadOnceAndShared() {
    const struct {
        platform::Picture (*accessor)();
        QSize size;
    } pictures[] = {
        {Question, {38, 38}}, {dEqt, {131, 92}},  {SpEqt, {192, 92}}, {duEqt, {234, 89}},
        {SdEqt, {263, 61}},   {CLEqt, {133, 86}}, {d, {126, 128}},
    };
    for (const auto &picture : pictures) {
        const platform::Picture first = picture.accessor();
        QVERIFY(first);
        QCOMPARE(first->Size(), picture.size);
    }
    // Showing the window again, or a new one, reads no file.
    const int reads = platform::PictureLoadCount();
    for (int i = 0; i < 2; ++i) {
        class Qwindow *equations = Qwindow();
        QCOMPARE(equations->Canvas1()->Backdrop(), SpEqt()); // the one shared picture
        equations->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const auto &picture : pictures)
        QCOMPARE(picture.accessor(), picture.accessor());
    QCOMPARE(platform::PictureLoadCount(), reads);
}

void PictureTests::helpSymbolIsATiff() {
    QImageReader reader(QDir(platform::ResourceFolder()).filePath(QStringLiteral("Question.tiff")));
    QCOMPARE(reader.format(), QByteArray("tiff"));
    QVERIFY(reader.canRead());
}

int main(int argc, char **argv) {
    return talvern::testing::RunWindowTests<PictureTests>(argc, argv);
}

#include "picture_tests.moc"
