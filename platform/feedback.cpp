#include "platform/feedback.h"

#include "platform/controls.h"

#include <QApplication>
#include <QMessageBox>

namespace talvern::platform {
namespace {

FeedbackHooks &Hooks() {
    static FeedbackHooks hooks;
    return hooks;
}

} // namespace

void MessageBox(QWidget *parent, const QString &text) {
    if (Hooks().MessageBox) {
        Hooks().MessageBox(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setPalette(FixedPalette()); // black on white like the windows, whatever the theme
    box.exec();
}

void Beep() {
    if (Hooks().Beep) {
        Hooks().Beep();
        return;
    }
    QApplication::beep();
}

FeedbackHooks SetFeedbackHooks(FeedbackHooks hooks) {
    return std::exchange(Hooks(), std::move(hooks));
}

} // namespace talvern::platform
