#pragma once

// What every window test shares: the application object as start-up makes
// it, pictures read from the source tree, and the message box and beep
// recorded instead of shown.

#include "app/talvern_app.h"
#include "platform/application.h"
#include "platform/feedback.h"
#include "platform/pictures.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace talvern::testing {

struct Feedback {
    QStringList Messages;
    int Beeps = 0;

    void Reset() {
        Messages.clear();
        Beeps = 0;
    }
};

inline Feedback &Recorded() {
    static Feedback feedback;
    return feedback;
}

inline void RecordFeedback() {
    platform::SetFeedbackHooks({
        .MessageBox = [](QWidget *, const QString &text) { Recorded().Messages.append(text); },
        .Beep = [] { ++Recorded().Beeps; },
    });
}

// Fails the running test on any Qt warning but those the offscreen platform
// prints by design. Call it from each test class's init().
inline void FailOnUnexpectedWarnings() {
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(?!.*(does not support propagateSizeHints|does not support raise|XDG_RUNTIME_DIR)).*")));
}

// Runs the test object as start-up would prepare the application.
template <class TestObject> int RunWindowTests(int argc, char **argv) {
    platform::Application application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Talvern"));
    platform::SetResourceFolder(QStringLiteral(TALVERN_SOURCE_RESOURCES));
    RecordFeedback();
    if (!_EarlyStartup()) return 2;
    TestObject tests;
    return QTest::qExec(&tests, argc, argv);
}

} // namespace talvern::testing
