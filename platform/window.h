#pragma once

// The window base class: a top-level window whose content area holds named
// controls built from plain descriptions, with handlers bound to their events.

#include "platform/controls.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <span>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace talvern::platform {

enum class ControlKind { TextField, Label, PushButton, Canvas, Rectangle };

// Everything about one control that shows or matters. Sizes are in
// device-independent pixels from the content area's top-left corner; font
// sizes are in the same unit, in the platform's standard interface font.
struct ControlSpec {
    const char *Name;
    ControlKind Kind;
    QRect Geometry;
    const char *Text = "";
    int FontSize = 12;
    bool Bold = false;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor TextColour = Qt::black;
    bool Enabled = true;
    bool TabStop = false;    // text fields: takes the focus and the Tab key
    int MaxLength = 0;       // text fields: 0 for no limit
    bool MultiLine = false;  // labels: break lines to the width
    bool FitText = false;    // text fields: the font shrinks until the whole text shows
    bool Selectable = false; // labels: the user can select and copy
    bool Opaque = true;      // labels: paint the window's background behind
    bool DefaultButton = false;
    bool Stretch = false;        // keep the distance to all four edges on resize
    const char *Parent = "";     // the control it lies in; the content area when empty
    const char *FontFamily = ""; // the standard interface font when empty
    QMargins TextMargins = {};   // labels: space kept clear around the text
    const char *ToolTip = "";
    // One-line labels of one group share one font size: the largest at
    // which every one of them fits its box.
    const char *FontGroup = "";
    const char *Picture = ""; // canvases: the named picture shown as the backdrop
};

struct WindowSpec {
    QSize ContentSize;
    QSize MinimumSize{64, 64};
    QSize MaximumSize{32000, 32000};
    bool Resizable = false;
    QString Title;
    bool MinimizeBox = true;
    bool MaximizeBox = false;
    // Shown, the window is moved up and left as far as it must to lie wholly
    // on its screen's available area (KeptOnScreen).
    bool KeepOnScreen = false;
};

// Where a window whose frame is `frame` goes so that it lies wholly in
// `available`: moved up and left as far as it must, and never above or left
// of the area, so that a window larger than the area shows its top left.
// KeptOnScreen({900, 700, 300, 200}, {0, 0, 1000, 800}) is (700, 600).
[[nodiscard]] QPoint KeptOnScreen(const QRect &frame, const QRect &available) noexcept;

// The window events a class handles, by name, under the class's qualified name.
struct EventTable {
    std::string_view ClassName;
    std::span<const std::string_view> Events;

    [[nodiscard]] constexpr bool Has(std::string_view event) const {
        for (const auto name : Events)
            if (name == event) return true;
        return false;
    }
};

class Window : public QMainWindow {
    Q_OBJECT
public:
    // The key as one character: "\b" for Backspace, "\t" for Tab, the typed
    // character otherwise. True swallows the key.
    using KeyDownHandler = std::function<bool(const QString &key)>;
    using MenuHandler = std::function<bool()>;

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // The area the controls live in; its size is the window's content size.
    [[nodiscard]] QWidget *Content() const { return content_; }

    // Creates the control, adds it under its name and applies its settings.
    QWidget *AddControl(const ControlSpec &settings);

    // The control of that name, as that kind; null when there is none.
    template <class T> [[nodiscard]] T *Control(const char *name) const {
        return content_->findChild<T *>(QString::fromLatin1(name));
    }

    void BindKeyDown(QLineEdit *field, KeyDownHandler handler);
    void BindAction(QPushButton *button, std::function<void()> handler);
    void BindMouseDown(Canvas *canvas, Canvas::MouseDownHandler handler);

    // Menu handlers, run for this window while it is frontmost.
    void AddMenuHandler(const QString &itemName, MenuHandler handler);
    // Runs this window's handler for the item; false when it has none.
    bool HandleMenuItem(const QString &itemName);
    [[nodiscard]] bool HasMenuHandler(const QString &itemName) const { return menuHandlers_.contains(itemName); }

    // Whether the class handles the window event of that name ("Activate",
    // "Close", "KeyDown", "MouseDown", "EnableMenuItems").
    [[nodiscard]] virtual bool IsEventImplemented(std::string_view eventName) const;

    virtual void Event_Activate() {}
    virtual void Event_Close() {}
    virtual bool Event_KeyDown(const QString & /*key*/) { return false; }
    virtual bool Event_MouseDown(int /*x*/, int /*y*/) { return false; }
    virtual void Event_EnableMenuItems() {}

    // Makes the window visible and brings it to the front.
    void Show();

    // Presses the first enabled push button that carries the default flag.
    void PressDefaultButton();

    // Closed windows linger until Qt deletes them; they no longer count.
    [[nodiscard]] bool IsClosed() const { return closed_; }

protected:
    void ApplyWindowSettings(const WindowSpec &settings);

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Stretched {
        QWidget *Control;
        QMargins FromEdges;
    };

    void RememberStretch(QWidget *control);
    void ShareFontSize(QWidget *control, const QString &group);

    QWidget *content_;
    QHash<QString, MenuHandler> menuHandlers_;
    QList<Stretched> stretched_;
    QHash<QString, QList<QWidget *>> fontGroups_;
    QSize designSize_; // the content size the controls' positions were laid out for
    bool keepOnScreen_ = false;
    bool closed_ = false;
};

// The single open instance of a window class: the one in `slot` unless it is
// gone or closed, else a new one, built by its constructor and shown.
template <class W> W *OpenInstance(QPointer<W> &slot) {
    if (!slot || slot->IsClosed()) {
        slot = new W;
        slot->Show();
    }
    return slot;
}

// The application's main window, as the application names it at start-up,
// so that a window that gives way to it need not know its class; null before.
void SetMainWindowAccessor(std::function<Window *()> accessor);
[[nodiscard]] Window *MainWindow();

// The key of a key event as the one-character text the handlers receive, or
// null text for keys that are not handed to them (modifiers alone, editing
// and cursor keys, Return and Enter, and combinations with Ctrl, Alt or Meta
// that insert no character, such as shortcuts).
[[nodiscard]] QString KeyForHandler(const QKeyEvent &event);

} // namespace talvern::platform
