#include "platform/controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace talvern::platform {

Canvas::Canvas(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::SetBackdrop(Picture picture) {
    m_backdrop = std::move(picture);
    update();
}

void Canvas::paintEvent(QPaintEvent *) {
    if (!m_backdrop || m_backdrop->isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying lets the white of a picture show what lies beneath it, so
    // a picture that overlaps a label's box hides none of its text.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawPixmap(QRect(QPoint(0, 0), m_backdrop->deviceIndependentSize().toSize()), *m_backdrop);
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
    const QRect box = rect();
    painter.fillRect(box, Qt::white);
    const int right = box.right();
    const int bottom = box.bottom();
    painter.setPen(QColor(204, 204, 204));
    painter.drawLine(right, 0, right, bottom);
    painter.drawLine(0, bottom, right, bottom);
    painter.setPen(QColor(102, 102, 102));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
}

} // namespace talvern::platform
