#include "platform/controls.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace talvern::platform {
namespace {

// Device pixels to a point where the painter draws: the screen's ratio on a
// window, the image's when a widget is rendered into one.
qreal DevicePixelRatio(const QPainter &painter) {
    return std::max(1e-3, painter.deviceTransform().m11());
}

} // namespace

Canvas::Canvas(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::SetBackdrop(Picture picture) {
    m_backdrop = std::move(picture);
    update();
}

void Canvas::paintEvent(QPaintEvent *) {
    if (!m_backdrop) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying lets the white of a picture show what lies beneath it, so
    // a picture that overlaps a label's box hides none of its text.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawPixmap(QRect(QPoint(0, 0), m_backdrop->Size()),
                       m_backdrop->ForDevicePixelRatio(DevicePixelRatio(painter)));
}

void Canvas::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (m_mouseDown && m_mouseDown(at.x(), at.y())) {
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
