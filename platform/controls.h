#pragma once

// The two control kinds Qt has no widget for: a canvas that shows a backdrop
// picture and reports presses, and an etched rectangle; and the colours every
// window's content keeps whatever the desktop's theme.

#include "platform/pictures.h"

#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace talvern::platform {

// The colours of our windows' content whatever the desktop's theme: black
// text on white, light buttons.
[[nodiscard]] QPalette FixedPalette();

// A canvas with a mouse-down handler is announced to screen readers as a
// button whose press action runs the handler; one without is a picture,
// announced by its accessible name and description.
class Canvas : public QWidget {
    Q_OBJECT
public:
    // x and y of the press, in the canvas's own coordinates; true claims it.
    using MouseDownHandler = std::function<bool(int x, int y)>;

    explicit Canvas(QWidget *parent = nullptr);

    void SetBackdrop(Picture picture);
    [[nodiscard]] const Picture &Backdrop() const { return backdrop_; }
    void SetMouseDownHandler(MouseDownHandler handler) { mouseDown_ = std::move(handler); }
    [[nodiscard]] bool IsPressable() const { return static_cast<bool>(mouseDown_); }
    // What a press at the centre does, for presses that come from no mouse.
    void Press();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Picture backdrop_;
    MouseDownHandler mouseDown_;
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
