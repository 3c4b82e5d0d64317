#pragma once

// The modal message box and the system beep, with a seam so that tests can
// see them without a person at the screen.

#include <QString>

#include <functional>

class QWidget;

namespace talvern::platform {

// Shows `text` in a modal box over `parent` and returns once it is dismissed.
void MessageBox(QWidget *parent, const QString &text);

// Sounds the system beep; returns at once.
void Beep();

struct FeedbackHooks {
    std::function<void(QWidget *parent, const QString &text)> MessageBox;
    std::function<void()> Beep;
};

// Replaces the real box and beep (pass {} to restore them); returns the
// hooks that were in place.
FeedbackHooks SetFeedbackHooks(FeedbackHooks hooks);

} // namespace talvern::platform
