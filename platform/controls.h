#pragma once

// The two control kinds Qt has no widget for: a canvas that shows a backdrop
// picture and reports presses, and an etched rectangle.

#include "platform/pictures.h"

#include <QWidget>

#include <functional>

namespace talvern::platform {

class Canvas : public QWidget {
    Q_OBJECT
public:
    // x and y of the press, in the canvas's own coordinates; true claims it.
    using MouseDownHandler = std::function<bool(int x, int y)>;

    explicit Canvas(QWidget *parent = nullptr);

    void SetBackdrop(Picture picture);
    [[nodiscard]] const Picture &Backdrop() const { return m_backdrop; }
    void SetMouseDownHandler(MouseDownHandler handler) { m_mouseDown = std::move(handler); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Picture m_backdrop;
    MouseDownHandler m_mouseDown;
};

// A one-point frame drawn as an etched rule: dark top and left edges, light
// bottom and right edges, white inside. Each edge is a whole number of device
// pixels thick, so that both lines of a two-point rule show at any scale.
class Rectangle : public QWidget {
    Q_OBJECT
public:
    explicit Rectangle(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace talvern::platform
