#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/menus.h"
#include "platform/pictures.h"

#include <algorithm>
#include <cmath>

namespace talvern::platform {
namespace {

QFont InterfaceFont(const char *family, int size, bool bold) {
    // Sizes are given in device-independent pixels, like the geometry, so the
    // text keeps its proportion to the boxes whatever the screen's density.
    QFont font = QApplication::font();
    if (*family) {
        font.setFamily(QString::fromLatin1(family));
        font.setStyleHint(QFont::Serif);
    }
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// Every colour group gets the colour, so that a disabled, focused or
// unfocused control draws its text alike; the rest of the palette comes from
// the window's content, which is the same on every desktop theme.
void SetTextColour(QWidget *control, const QColor &colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

// The width a line edit gives its text: the contents inside its frame and
// text margins, less the two-pixel margin Qt's line edit keeps on each side.
// The edit scrolls its text, cutting off the start, unless the text's advance
// and one pixel more (and the cursor's width) fit in this width.
int TextRoom(const QLineEdit &field) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.contentsRect();
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    constexpr int kLineEditMargin = 2;
    const QMargins margins = field.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
}

// A result may be longer than its field is wide. Rather than let the field
// scroll its start out of sight (and a "+" read as a "-"), the font is made
// just small enough for the whole text to show, centred.
void FitTextToField(QLineEdit *field, const QFont &font) {
    const int room = TextRoom(*field) - 1 - field->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, field);
    const QString text = field->text();
    QFont fitted = font;
    constexpr int kSmallest = 1;
    while (fitted.pixelSize() > kSmallest && std::ceil(QFontMetricsF(fitted).horizontalAdvance(text)) > room)
        fitted.setPixelSize(fitted.pixelSize() - 1);
    if (fitted != field->font()) field->setFont(fitted);
}

// The standard interface font differs from one desktop to the next, and a
// wide one would cut a one-line label short: such a label's font is made
// just small enough for the whole text to fit its box.
void FitOnOneLine(QLabel *label) {
    const int room = label->contentsRect().width();
    QFont font = label->font();
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    const auto widest = [&lines](const QFont &f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    constexpr int kSmallestReadable = 8;
    while (widest(font) > room && font.pixelSize() > kSmallestReadable)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

QWidget *Create(ControlKind kind, QWidget *parent) {
    switch (kind) {
    case ControlKind::TextField: return new QLineEdit(parent);
    case ControlKind::Label: return new QLabel(parent);
    case ControlKind::PushButton: return new QPushButton(parent);
    case ControlKind::Canvas: return new Canvas(parent);
    case ControlKind::Rectangle: return new Rectangle(parent);
    }
    return nullptr;
}

void ApplySettings(QWidget *control, const ControlSpec &settings) {
    control->setGeometry(settings.Geometry);
    control->setEnabled(settings.Enabled);
    control->setFont(InterfaceFont(settings.FontFamily, settings.FontSize, settings.Bold));
    control->setFocusPolicy(settings.TabStop ? Qt::StrongFocus : Qt::NoFocus);
    if (*settings.ToolTip) control->setToolTip(QString::fromUtf8(settings.ToolTip));
    const QString text = QString::fromUtf8(settings.Text);

    if (auto *field = qobject_cast<QLineEdit *>(control)) {
        field->setAlignment(settings.Alignment);
        if (settings.MaxLength > 0) field->setMaxLength(settings.MaxLength);
        field->setText(text);
        SetTextColour(field, settings.TextColour);
        if (settings.FitText) {
            const QFont font = field->font();
            QObject::connect(field, &QLineEdit::textChanged, field, [field, font] { FitTextToField(field, font); });
        }
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
        label->setAlignment(settings.Alignment);
        label->setWordWrap(settings.MultiLine);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(settings.Selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                           : Qt::NoTextInteraction);
        label->setAutoFillBackground(settings.Opaque);
        label->setContentsMargins(settings.TextMargins);
        if (!settings.MultiLine) FitOnOneLine(label);
        SetTextColour(label, settings.TextColour);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        button->setText(text);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, settings.TextColour);
        button->setPalette(palette);
        button->setAutoDefault(false);
        button->setDefault(settings.DefaultButton);
    } else if (auto *canvas = qobject_cast<Canvas *>(control)) {
        if (*settings.Picture) canvas->SetBackdrop(NamedPicture(settings.Picture));
    }
}

std::function<Window *()> &MainWindowAccessor() {
    static std::function<Window *()> accessor;
    return accessor;
}

bool IsModifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
    }
}

bool IsEditingKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete: return true;
    default: return false;
    }
}

bool IsReturn(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Hands the key presses of one text field to its handler before the field
// sees them.
class KeyDownFilter : public QObject {
public:
    KeyDownFilter(QLineEdit *field, Window *window, Window::KeyDownHandler handler)
        : QObject(field), window_(window), handler_(std::move(handler)) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // The filter sees every key first, Tab included, so a refused key never
        // reaches the field and Tab still moves the focus when it passes.
        if (event->type() != QEvent::KeyPress) return false;
        const auto &keyEvent = static_cast<const QKeyEvent &>(*event);
        if (IsReturn(keyEvent.key()) && !(keyEvent.modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            window_->PressDefaultButton();
            return true;
        }
        const QString key = KeyForHandler(keyEvent);
        if (key.isNull()) return false;
        return handler_(key);
    }

private:
    Window *window_;
    Window::KeyDownHandler handler_;
};

// Whether a line edit would insert the key's text. It inserts printable text
// whatever Alt or Meta are held with it (Alt+F types "f"); Ctrl alone, or
// with Shift, keeps text out, while Ctrl with Alt is AltGr on some desktops.
bool InsertsText(const QKeyEvent &event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    const QChar first = text.front();
    return first.isPrint() || first.category() == QChar::Other_Format || first.category() == QChar::Other_PrivateUse ||
           first.isHighSurrogate();
}

} // namespace

void SetMainWindowAccessor(std::function<Window *()> accessor) {
    MainWindowAccessor() = std::move(accessor);
}

Window *MainWindow() {
    return MainWindowAccessor() ? MainWindowAccessor()() : nullptr;
}

QString KeyForHandler(const QKeyEvent &event) {
    const int key = event.key();
    if (IsModifierOnly(key) || IsEditingKey(key) || IsReturn(key)) return {};
    // Combinations that insert nothing are shortcuts and menu keys, left to
    // the field and the window; one that would insert its text is a key like
    // any other and goes to the handler.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return InsertsText(event) ? event.text().left(1) : QString();
    switch (key) {
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    default: break;
    }
    const QString text = event.text();
    // Keys without text (function keys and the like) reach the handler as
    // code 0, which no handler accepts.
    return text.isEmpty() ? QString(QChar(0)) : text.left(1);
}

Window::Window(QWidget *parent) : QMainWindow(parent), content_(new QWidget(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The content looks the same on every desktop theme; the menu bar, whose
    // menus open in the desktop's colours, keeps the theme's.
    content_->setPalette(FixedPalette());
    content_->setAutoFillBackground(true);
    setCentralWidget(content_);
    content_->installEventFilter(this);
    if (MenuBar *bar = ApplicationMenuBar()) bar->Populate(menuBar());
}

Window::~Window() = default;

QPoint KeptOnScreen(const QRect &frame, const QRect &available) noexcept {
    const auto within = [](int start, int size, int areaStart, int areaSize) {
        return std::max(areaStart, std::min(start, areaStart + areaSize - size));
    };
    return {within(frame.x(), frame.width(), available.x(), available.width()),
            within(frame.y(), frame.height(), available.y(), available.height())};
}

void Window::ApplyWindowSettings(const WindowSpec &settings) {
    designSize_ = settings.ContentSize;
    keepOnScreen_ = settings.KeepOnScreen;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (settings.MinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (settings.MaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(settings.Title);
    // Screen readers announce the window by what its title bar shows: the
    // title, or the application's name where the title is empty.
    setAccessibleName(settings.Title.isEmpty() ? QApplication::applicationDisplayName() : settings.Title);
    if (settings.Resizable) {
        content_->setMinimumSize(settings.MinimumSize);
        content_->setMaximumSize(settings.MaximumSize);
        // The content area gets the size; the menu bar comes on top of it.
        const int barHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
        resize(settings.ContentSize + QSize(0, barHeight));
    } else {
        content_->setFixedSize(settings.ContentSize);
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
}

QWidget *Window::AddControl(const ControlSpec &settings) {
    QWidget *parent = *settings.Parent ? Control<QWidget>(settings.Parent) : content_;
    QWidget *control = Create(settings.Kind, parent);
    control->setObjectName(QString::fromLatin1(settings.Name));
    ApplySettings(Control<QWidget>(settings.Name), settings);
    if (*settings.FontGroup) ShareFontSize(control, QString::fromLatin1(settings.FontGroup));
    if (settings.Stretch) RememberStretch(control);
    control->show();
    return control;
}

void Window::ShareFontSize(QWidget *control, const QString &group) {
    // Each label has shrunk to fit by itself; the group takes the smallest.
    QList<QWidget *> &members = fontGroups_[group];
    members.append(control);
    int size = control->font().pixelSize();
    for (const QWidget *member : members)
        size = std::min(size, member->font().pixelSize());
    for (QWidget *member : members) {
        QFont font = member->font();
        font.setPixelSize(size);
        member->setFont(font);
    }
}

void Window::RememberStretch(QWidget *control) {
    const QRect box = control->geometry();
    const QSize area = designSize_;
    stretched_.append(
        {control, QMargins(box.left(), box.top(), area.width() - box.right() - 1, area.height() - box.bottom() - 1)});
}

void Window::BindKeyDown(QLineEdit *field, KeyDownHandler handler) {
    new KeyDownFilter(field, this, std::move(handler));
}

void Window::BindAction(QPushButton *button, std::function<void()> handler) {
    connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

void Window::BindMouseDown(Canvas *canvas, Canvas::MouseDownHandler handler) {
    canvas->SetMouseDownHandler(std::move(handler));
}

void Window::AddMenuHandler(const QString &itemName, MenuHandler handler) {
    menuHandlers_.insert(itemName, std::move(handler));
}

bool Window::HandleMenuItem(const QString &itemName) {
    const auto found = menuHandlers_.constFind(itemName);
    if (found == menuHandlers_.cend()) return false;
    // Copied, so that a handler may replace the table without pulling the
    // function out from under itself.
    const MenuHandler handler = *found;
    return handler();
}

bool Window::IsEventImplemented(std::string_view) const {
    return false;
}

void Window::Show() {
    show();
    // The system places a new window; a tall one may reach below the screen,
    // with no way to its bottom.
    if (const QScreen *where = screen(); keepOnScreen_ && where != nullptr) {
        const QRect frame = frameGeometry();
        const QPoint corner = KeptOnScreen(frame, where->availableGeometry());
        if (corner != frame.topLeft()) move(corner);
    }
    raise();
    activateWindow();
}

void Window::PressDefaultButton() {
    for (auto *button : content_->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->isDefault() && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

bool Window::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate) {
        if (IsEventImplemented("Activate")) Event_Activate();
        // Shortcuts fire without a menu being opened, so the enabled states
        // are also brought up to date whenever a window comes to the front.
        if (MenuBar *bar = ApplicationMenuBar()) bar->RefreshEnabled(this);
    }
    return QMainWindow::event(event);
}

void Window::closeEvent(QCloseEvent *event) {
    if (IsEventImplemented("Close")) Event_Close();
    closed_ = true;
    event->accept();
}

void Window::keyPressEvent(QKeyEvent *event) {
    if (IsEventImplemented("KeyDown")) {
        const QString key = KeyForHandler(*event);
        if (!key.isNull() && Event_KeyDown(key)) return;
    }
    QMainWindow::keyPressEvent(event);
}

void Window::mousePressEvent(QMouseEvent *event) {
    if (IsEventImplemented("MouseDown")) {
        const QPoint at = content_->mapFrom(this, event->position().toPoint());
        if (Event_MouseDown(at.x(), at.y())) return;
    }
    QMainWindow::mousePressEvent(event);
}

bool Window::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        const QSize area = content_->size();
        for (const auto &[control, edges] : stretched_)
            control->setGeometry(edges.left(), edges.top(), area.width() - edges.left() - edges.right(),
                                 area.height() - edges.top() - edges.bottom());
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace talvern::platform
