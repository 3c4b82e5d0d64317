#include "platform/menus.h"

#include "platform/application.h"
#include "platform/window.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace talvern::platform {
namespace {

MenuBar *&InstalledBar() {
    static MenuBar *bar = nullptr;
    return bar;
}

QLineEdit *FocusedField() {
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return field && field->isEnabled() && !field->isReadOnly() ? field : nullptr;
}

// The standard text editing behind the Edit items.
struct EditCommand {
    const char *Name;
    bool (*CanAct)(const QLineEdit &);
    void (*Act)(QLineEdit &);
};

const EditCommand kEditCommands[] = {
    {"EditUndo", [](const QLineEdit &f) { return f.isUndoAvailable(); }, [](QLineEdit &f) { f.undo(); }},
    {"EditCut", [](const QLineEdit &f) { return f.hasSelectedText(); }, [](QLineEdit &f) { f.cut(); }},
    {"EditCopy", [](const QLineEdit &f) { return f.hasSelectedText(); }, [](QLineEdit &f) { f.copy(); }},
    {"EditPaste", [](const QLineEdit &) { return !QGuiApplication::clipboard()->text().isEmpty(); },
     [](QLineEdit &f) { f.paste(); }},
    {"EditClear", [](const QLineEdit &f) { return f.hasSelectedText(); }, [](QLineEdit &f) { f.del(); }},
};

const EditCommand *EditCommandFor(const QString &name) {
    for (const auto &command : kEditCommands)
        if (name == QLatin1String(command.Name)) return &command;
    return nullptr;
}

template <class F> void ForEachItem(const QList<MenuItem *> &items, const F &f) {
    for (MenuItem *item : items) {
        f(item);
        ForEachItem(item->Children(), f);
    }
}

} // namespace

MenuItem::MenuItem(MenuItemKind kind, QObject *parent) : QAction(parent), kind_(kind) {
    switch (kind) {
    case MenuItemKind::Plain: setMenuRole(QAction::NoRole); break;
    case MenuItemKind::Quit: setMenuRole(QAction::QuitRole); break;
    case MenuItemKind::ApplicationMenu: setMenuRole(QAction::ApplicationSpecificRole); break;
    }
    setEnabled(false);
    UpdateShown();
    connect(this, &QAction::triggered, this, [this] {
        if (MenuBar *bar = ApplicationMenuBar()) bar->Choose(this);
    });
}

MenuItem::~MenuItem() = default;

void MenuItem::SetText(const QString &text) {
    text_ = text;
    setSeparator(text == QLatin1String("-"));
    // A separator is only a line: styles draw a separator's text beside it.
    setText(isSeparator() ? QString() : text);
    if (menu_) menu_->setTitle(text);
    UpdateShown();
}

void MenuItem::SetVisible(bool on) {
    visible_ = on;
    UpdateShown();
}

void MenuItem::UpdateShown() {
    // An entry without text would be a blank row that can be clicked: it
    // exists and can be found by name, but is not drawn.
    setVisible(visible_ && (!text_.isEmpty() || isSeparator()));
}

void MenuItem::SetShortcut(const QString &text) {
    setShortcut(QKeySequence(text, QKeySequence::PortableText));
}

QString MenuItem::ShortcutText() const {
    return shortcut().toString(QKeySequence::PortableText);
}

void MenuItem::Append(MenuItem *child) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>(text_);
        setMenu(menu_.get());
        connect(menu_.get(), &QMenu::aboutToShow, this, [] {
            if (MenuBar *bar = ApplicationMenuBar()) bar->RefreshEnabled(FrontmostWindow());
        });
    }
    child->setParent(this);
    children_.append(child);
    menu_->addAction(child);
}

MenuItem *MenuItem::Find(const QString &name) {
    if (Name() == name) return this;
    for (MenuItem *child : children_)
        if (MenuItem *found = child->Find(name)) return found;
    return nullptr;
}

MenuBar::MenuBar() = default;

MenuBar::~MenuBar() {
    if (InstalledBar() == this) InstalledBar() = nullptr;
}

void MenuBar::Append(MenuItem *topLevel) {
    topLevel->setParent(this);
    topLevel_.append(topLevel);
}

MenuItem *MenuBar::Find(const QString &name) const {
    for (MenuItem *item : topLevel_)
        if (MenuItem *found = item->Find(name)) return found;
    return nullptr;
}

void MenuBar::Populate(QMenuBar *bar) const {
    for (MenuItem *item : topLevel_)
        bar->addAction(item);
}

void MenuBar::RefreshEnabled(Window *frontmost) {
    QLineEdit *field = FocusedField();
    ForEachItem(topLevel_, [field](MenuItem *item) {
        if (item->menu()) {
            item->setEnabled(true); // the menus themselves always open
        } else if (const EditCommand *command = EditCommandFor(item->Name())) {
            item->setEnabled(field && command->CanAct(*field));
        } else {
            item->setEnabled(item->AutoEnable());
        }
    });
    if (frontmost && frontmost->IsEventImplemented("EnableMenuItems")) frontmost->Event_EnableMenuItems();
}

void MenuBar::Choose(MenuItem *item) {
    if (item->Kind() == MenuItemKind::Quit) {
        QuitApplication(0);
        return;
    }
    if (const EditCommand *command = EditCommandFor(item->Name())) {
        if (QLineEdit *field = FocusedField(); field && command->CanAct(*field)) command->Act(*field);
        return;
    }
    if (Window *window = FrontmostWindow()) window->HandleMenuItem(item->Name());
}

void SetApplicationMenuBar(MenuBar *bar) {
    InstalledBar() = bar;
}

MenuBar *ApplicationMenuBar() {
    return InstalledBar();
}

MenuItem *ApplicationMenuItem(const char *name) {
    MenuBar *bar = InstalledBar();
    return bar ? bar->Find(QString::fromLatin1(name)) : nullptr;
}

Window *FrontmostWindow() {
    auto *window = qobject_cast<Window *>(QApplication::activeWindow());
    return window && !window->IsClosed() ? window : nullptr;
}

} // namespace talvern::platform
