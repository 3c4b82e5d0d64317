// The named pictures: read once and shared, and tried again while missing.

#include "test_harness.h"

#include "app/named_pictures.h"
#include "platform/controls.h"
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
    void denseScreensGetPicturesOfTwiceThePixels();
    void canvasDrawsTheTwinOnADenseDevice();
    void etchedRuleKeepsBothLinesAtAnyScale_data();
    void etchedRuleKeepsBothLinesAtAnyScale();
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

void PictureTests::denseScreensGetPicturesOfTwiceThePixels() {
    for (const char *file :
         {"Question.tiff", "dEqt.jpg", "SpEqt.jpg", "duEqt.jpg", "SdEqt.jpg", "CLEqt.jpg", "d.jpg"}) {
        const platform::Picture picture = platform::LoadPicture(QString::fromLatin1(file));
        QVERIFY(picture);
        const QSize size = picture->Size();
        QCOMPARE(picture->ForDevicePixelRatio(1.0).size(), size);
        // 1.5x draws the twin smaller rather than the file larger.
        for (const qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
            const QPixmap &dense = picture->ForDevicePixelRatio(ratio);
            QCOMPARE(dense.size(), size * 2);
            QCOMPARE(dense.deviceIndependentSize().toSize(), size);
        }
    }
}

void PictureTests::canvasDrawsTheTwinOnADenseDevice() {
    // A picture drawn on white at twice the density is its twin, pixel for
    // pixel: nothing was enlarged from the standard file.
    platform::Canvas canvas;
    const platform::Picture picture = d();
    canvas.SetBackdrop(picture);
    canvas.resize(picture->Size());
    QImage drawn(picture->Size() * 2, QImage::Format_RGB32);
    drawn.setDevicePixelRatio(2.0);
    drawn.fill(Qt::white);
    canvas.render(&drawn);
    QImage twin = QImage(QDir(platform::ResourceFolder()).filePath(QStringLiteral("d@2x.jpg")))
                      .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), twin.size());
    drawn.setDevicePixelRatio(1.0);
    twin.setDevicePixelRatio(1.0);
    QCOMPARE(drawn, twin);
}

void PictureTests::etchedRuleKeepsBothLinesAtAnyScale_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.25x") << 1.25;
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("1.75x") << 1.75;
    QTest::newRow("2x") << 2.0;
    QTest::newRow("3x") << 3.0;
}

void PictureTests::etchedRuleKeepsBothLinesAtAnyScale() {
    QFETCH(qreal, ratio);
    // The calculator's rule: 420 x 2 points.
    platform::Rectangle rule;
    rule.resize(420, 2);
    const QSize pixels(qRound(420 * ratio), qRound(2 * ratio));
    QImage drawn(pixels, QImage::Format_RGB32);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::red);
    rule.render(&drawn);
    // Down the middle of the rule: dark on top, light at the bottom, each
    // line in whole pixels of its own colour, and the rule's rows filled.
    const QRgb dark = qRgb(102, 102, 102);
    const QRgb light = qRgb(204, 204, 204);
    const int middle = pixels.width() / 2;
    QCOMPARE(drawn.pixel(middle, 0), dark);
    QCOMPARE(drawn.pixel(middle, pixels.height() - 1), light);
    for (int y = 0; y < pixels.height(); ++y)
        QVERIFY2(QList<QRgb>({dark, light, qRgb(255, 255, 255)}).contains(drawn.pixel(middle, y)),
                 qPrintable(QStringLiteral("row %1 is %2").arg(y).arg(drawn.pixel(middle, y), 0, 16)));
}

int main(int argc, char **argv) {
    return talvern::testing::RunWindowTests<PictureTests>(argc, argv);
}

#include "picture_tests.moc"
