#include "platform/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace talvern::platform {
namespace {

class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(Canvas *canvas) : QAccessibleWidget(canvas, QAccessible::Graphic) {}

    [[nodiscard]] QAccessible::Role role() const override {
        return Pressable() ? QAccessible::Button : QAccessible::Graphic;
    }
    [[nodiscard]] QStringList actionNames() const override {
        return Pressable() ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override {
        if (Pressable() && actionName == pressAction())
            static_cast<Canvas *>(widget())->Press();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    [[nodiscard]] bool Pressable() const { return static_cast<const Canvas *>(widget())->IsPressable(); }
};

QAccessibleInterface *CanvasAccessibleFactory(const QString &, QObject *object) {
    if (auto *canvas = qobject_cast<Canvas *>(object)) return new CanvasAccessible(canvas);
    return nullptr;
}

// Device pixels to a point where the painter draws: the screen's ratio on a
// window, the image's when a widget is rendered into one.
qreal DevicePixelRatio(const QPainter &painter) {
    return std::max(1e-3, painter.deviceTransform().m11());
}

} // namespace

QPalette FixedPalette() {
    QPalette palette(QColor(239, 239, 239), Qt::white); // button face, window
    // Set for every colour group, so that disabled and inactive controls
    // keep black text on white too.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    return palette;
}

Canvas::Canvas(QWidget *parent) : QWidget(parent) {
    static const bool kAnnounced = [] {
        QAccessible::installFactory(CanvasAccessibleFactory);
        return true;
    }();
    (void)kAnnounced;
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::Press() {
    if (mouseDown_) mouseDown_(width() / 2, height() / 2);
}

void Canvas::SetBackdrop(Picture picture) {
    backdrop_ = std::move(picture);
    update();
}

void Canvas::paintEvent(QPaintEvent *) {
    if (!backdrop_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying lets the white of a picture show what lies beneath it, so
    // a picture that overlaps a label's box hides none of its text.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawPixmap(QRect(QPoint(0, 0), backdrop_->Size()),
                       backdrop_->ForDevicePixelRatio(DevicePixelRatio(painter)));
}

void Canvas::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (mouseDown_ && mouseDown_(at.x(), at.y())) {
        event->accept();
        return;
    }
    // Unclaimed presses go on to the window, as on a plain picture.
    event->ignore();
}

Rectangle::Rectangle(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Rectangle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Drawn in device pixels: at 1.5x a line one point thick would fall on
    // half pixels, and the light line would paint over the dark one.
    const qreal ratio = DevicePixelRatio(painter);
    painter.scale(1.0 / ratio, 1.0 / ratio);
    const int width = qRound(this->width() * ratio);
    const int height = qRound(this->height() * ratio);
    const int edge = std::max(1, static_cast<int>(ratio));
    painter.fillRect(0, 0, width, height, Qt::white);
    const QColor light(204, 204, 204);
    painter.fillRect(width - edge, 0, edge, height, light);
    painter.fillRect(0, height - edge, width, edge, light);
    const QColor dark(102, 102, 102);
    painter.fillRect(0, 0, width, edge, dark);
    painter.fillRect(0, 0, edge, height, dark);
}

} // namespace talvern::platform
