#pragma once

// The application object's platform side: the event loop, quitting, and the
// handler that every exception escaping an event handler ends in.

#include <QApplication>

#include <exception>
#include <functional>

namespace talvern::platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // Every event passes here: an exception thrown by a handler stops here
    // and never unwinds through Qt's event loop.
    bool notify(QObject *receiver, QEvent *event) override;
};

// Ends the event loop with `status`. A request made while the application is
// already quitting changes nothing.
void QuitApplication(int status);
[[nodiscard]] bool IsQuitting();

// Reports an exception that nothing else caught, once (a message box where a
// display exists, and standard error), and ends the program with status 1.
// Later exceptions are not reported again.
void HandleUnhandledException(std::exception_ptr exception);

// Runs `step` and hands any exception it throws to HandleUnhandledException;
// true when it completed.
bool RunGuarded(const std::function<void()> &step);

// Replaces the report (for tests); {} restores the default. The report gets
// the exception's description.
void SetUnhandledExceptionReporter(std::function<void(const QString &description)> reporter);

// Lets a test start afresh after a quit or an unhandled exception.
void ResetQuitStateForTesting();

} // namespace talvern::platform
