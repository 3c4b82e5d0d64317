#include "platform/application.h"

#include <QMessageBox>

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

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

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
