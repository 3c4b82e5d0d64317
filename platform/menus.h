#pragma once

// The application's one menu bar, shown by every window. Items are found by
// name; a chosen item runs the handler that the frontmost window registered
// under that name.

#include <QAction>
#include <QList>
#include <QObject>

#include <memory>

class QMenu;
class QMenuBar;

namespace talvern::platform {

class Window;

enum class MenuItemKind {
    Plain,
    Quit,            // its own action quits the application
    ApplicationMenu, // belongs in an application menu where the platform has one
};

class MenuItem : public QAction {
    Q_OBJECT
public:
    explicit MenuItem(MenuItemKind kind = MenuItemKind::Plain, QObject *parent = nullptr);
    ~MenuItem() override;

    [[nodiscard]] MenuItemKind Kind() const { return kind_; }
    [[nodiscard]] QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    [[nodiscard]] bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool on) { autoEnable_ = on; }
    [[nodiscard]] QString Text() const { return text_; }
    // "-" makes the item a separator line.
    void SetText(const QString &text);
    [[nodiscard]] bool Visible() const { return visible_; }
    void SetVisible(bool on);
    // Portable text such as "Ctrl+Q"; empty for none.
    void SetShortcut(const QString &text);
    [[nodiscard]] QString ShortcutText() const;

    void Append(MenuItem *child);
    [[nodiscard]] const QList<MenuItem *> &Children() const { return children_; }
    [[nodiscard]] MenuItem *Find(const QString &name);

private:
    void UpdateShown();

    MenuItemKind kind_;
    bool autoEnable_ = false;
    bool visible_ = false;
    QString text_;
    QList<MenuItem *> children_;
    std::unique_ptr<QMenu> menu_;
};

class MenuBar : public QObject {
    Q_OBJECT
public:
    MenuBar();
    ~MenuBar() override;

    void Append(MenuItem *topLevel);
    [[nodiscard]] const QList<MenuItem *> &TopLevel() const { return topLevel_; }
    // The item of that name anywhere in the bar; null when there is none.
    [[nodiscard]] MenuItem *Find(const QString &name) const;

    // Shows the bar's entries in a window's own menu bar.
    void Populate(QMenuBar *bar) const;

    // Brings the enabled states up to date for `frontmost`: items that
    // enable themselves on, the others off, the Edit items as the focused
    // text field allows, then the window's own enable-menu-items handler.
    void RefreshEnabled(Window *frontmost);

    // What choosing an item does: quit for the quit item, the focused field's
    // editing for the Edit items, else the frontmost window's handler.
    void Choose(MenuItem *item);

private:
    QList<MenuItem *> topLevel_;
};

// The bar installed for the application; every window shows it.
void SetApplicationMenuBar(MenuBar *bar);
[[nodiscard]] MenuBar *ApplicationMenuBar();
// The item of that name in the installed bar; null when there is none.
[[nodiscard]] MenuItem *ApplicationMenuItem(const char *name);

// The frontmost window of ours, if any.
[[nodiscard]] Window *FrontmostWindow();

} // namespace talvern::platform
