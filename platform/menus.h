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

    [[nodiscard]] MenuItemKind Kind() const { return m_kind; }
    [[nodiscard]] QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    [[nodiscard]] bool AutoEnable() const { return m_autoEnable; }
    void SetAutoEnable(bool on) { m_autoEnable = on; }
    [[nodiscard]] QString Text() const { return m_text; }
    // "-" makes the item a separator line.
    void SetText(const QString &text);
    [[nodiscard]] bool Visible() const { return m_visible; }
    void SetVisible(bool on);
    // Portable text such as "Ctrl+Q"; empty for none.
    void SetShortcut(const QString &text);
    [[nodiscard]] QString ShortcutText() const;

    void Append(MenuItem *child);
    [[nodiscard]] const QList<MenuItem *> &Children() const { return m_children; }
    [[nodiscard]] MenuItem *Find(const QString &name);

private:
    void UpdateShown();

    MenuItemKind m_kind;
    bool m_autoEnable = false;
    bool m_visible = false;
    QString m_text;
    QList<MenuItem *> m_children;
    std::unique_ptr<QMenu> m_menu;
};

class MenuBar : public QObject {
    Q_OBJECT
public:
    MenuBar();
    ~MenuBar() override;

    void Append(MenuItem *topLevel);
    [[nodiscard]] const QList<MenuItem *> &TopLevel() const { return m_topLevel; }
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
    QList<MenuItem *> m_topLevel;
};

// The bar installed for the application; every window shows it.
void SetApplicationMenuBar(MenuBar *bar);
[[nodiscard]] MenuBar *ApplicationMenuBar();
// The item of that name in the installed bar; null when there is none.
[[nodiscard]] MenuItem *ApplicationMenuItem(const char *name);

// The frontmost window of ours, if any.
[[nodiscard]] Window *FrontmostWindow();

} // namespace talvern::platform
