#include "platform/application.h"

#include <QIconEngine>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

#include <cstdio>
#include <stdexcept>

namespace talvern::platform {
namespace {

struct QuitState {
    bool Quitting = false;
    bool ExceptionReported = false;
    std::function<void(const QString &)> Reporter;
};

QuitState &State() {
    static QuitState state;
    return state;
}

QString Describe(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("an unknown exception");
    }
}

void DefaultReport(const QString &description) {
    const QString text = QStringLiteral("An unexpected error occurred and the program must end:\n%1").arg(description);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    // A box only where there is a screen to show it on.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && !QGuiApplication::platformName().isEmpty() &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
    }
}

// The style's own icon, asked of the style only when first drawn.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(const QStyle *style, QStyle::StandardPixmap which) : style_(style), which_(which) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QIconEngine *clone() const override { return new DeferredIconEngine(style_, which_); }

private:
    const QIcon &Icon() {
        if (!loaded_) {
            icon_ = style_->standardIcon(which_);
            loaded_ = true;
        }
        return icon_;
    }
    const QStyle *style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool loaded_ = false;
};

// Every menu bar makes an extension button, hidden until the bar is too narrow
// for its entries; its icon is read only when it is first drawn.
class DeferredIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new DeferredIconEngine(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

// One style on every platform: Fusion draws every control from the palette,
// so the windows' fixed black-on-white palette holds everywhere. Windows' own
// style draws disabled fields (the results) and labels from the system's
// theme instead.
Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    setStyle(new DeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleUnhandledException(std::current_exception());
        return false;
    }
}

void QuitApplication(int status) {
    if (State().Quitting) return;
    State().Quitting = true;
    QCoreApplication::exit(status);
}

bool IsQuitting() {
    return State().Quitting;
}

void HandleUnhandledException(std::exception_ptr exception) {
    QuitState &state = State();
    if (state.ExceptionReported) return;
    state.ExceptionReported = true;
    const QString description = Describe(exception);
    if (state.Reporter)
        state.Reporter(description);
    else
        DefaultReport(description);
    // Ending here rather than unwinding further keeps the program's own
    // state out of a half-finished handler.
    state.Quitting = true;
    QCoreApplication::exit(1);
}

bool RunGuarded(const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (...) {
        HandleUnhandledException(std::current_exception());
        return false;
    }
}

void SetUnhandledExceptionReporter(std::function<void(const QString &)> reporter) {
    State().Reporter = std::move(reporter);
}

void ResetQuitStateForTesting() {
    State().Quitting = false;
    State().ExceptionReported = false;
}

} // namespace talvern::platform
