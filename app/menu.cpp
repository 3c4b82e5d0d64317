#include "app/menu.h"

#include "app/talvern_app.h"

namespace talvern {
namespace {

using platform::MenuItem;
using platform::MenuItemKind;

struct ItemSpec {
    const char *Name;
    const char *Text;
    const char *Shortcut; // null: no shortcut is set at all
    MenuItemKind Kind = MenuItemKind::Plain;
    bool AutoEnable = false;
};

MenuItem *Build(const ItemSpec &row) {
    auto *item = new MenuItem(row.Kind);
    item->SetName(QString::fromLatin1(row.Name));
    item->SetAutoEnable(row.AutoEnable);
    item->SetText(QString::fromUtf8(row.Text));
    item->SetVisible(true);
    if (row.Shortcut) item->SetShortcut(QString::fromLatin1(row.Shortcut));
    return item;
}

} // namespace

void Menu::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

void Menu::Untitled0() {
    Append(Build({"UntitledMenu3", "", ""}));
}

void Menu::Untitled1() {
    Append(Build({"UntitledMenu2", "File", ""}));
    for (const ItemSpec &row : {
             ItemSpec{"FilePrint", "Print", ""},
             ItemSpec{"FileQuit", "Quit", "Ctrl+Q", MenuItemKind::Quit, true},
             ItemSpec{"UntitledMenu8", "", ""},
         })
        Find(QStringLiteral("UntitledMenu2"))->Append(Build(row));
}

void Menu::Untitled2() {
    Append(Build({"UntitledMenu0", "Edit", ""}));
    for (const ItemSpec &row : {
             ItemSpec{"EditUndo", "Undo", "Ctrl+Z"},
             ItemSpec{"UntitledMenu1", "-", nullptr},
             ItemSpec{"EditCut", "Cut", "Ctrl+X"},
             ItemSpec{"EditCopy", "Copy", "Ctrl+C"},
             ItemSpec{"EditPaste", "Paste", "Ctrl+V"},
             ItemSpec{"EditClear", "", ""},
             ItemSpec{"UntitledMenu7", "", ""},
         })
        Find(QStringLiteral("UntitledMenu0"))->Append(Build(row));
}

void Menu::Untitled3() {
    Append(Build({"WindowMenu", "Window", ""}));
    for (const ItemSpec &row : {
             ItemSpec{"ControlMenuItem", "Control", ""},
             ItemSpec{"AboutMenuItem", "About Talvern", ""},
             ItemSpec{"UntitledMenu6", "", ""},
             ItemSpec{"AboutOmvar", "About Talvern", "", MenuItemKind::ApplicationMenu},
             ItemSpec{"UntitledMenu5", "", "", MenuItemKind::ApplicationMenu},
         })
        Find(QStringLiteral("WindowMenu"))->Append(Build(row));
}

void Menu::Untitled4() {
    Append(Build({"UntitledMenu4", "", ""}));
}

class Menu *Menu() {
    // Lives until the process ends. It is deliberately never destroyed: its
    // menus are widgets, which must not outlive the application object, and
    // a static destructor would run after it.
    static class Menu *const bar = [] {
        auto *built = new class Menu;
        built->Constructor();
        return built;
    }();
    return bar;
}

namespace {
MenuItem *FindInAppBar(const char *name) {
    return App()->MenuBar()->Find(QString::fromLatin1(name));
}
} // namespace

MenuItem *AboutMenuItem() {
    return FindInAppBar("AboutMenuItem");
}
MenuItem *ControlMenuItem() {
    return FindInAppBar("ControlMenuItem");
}
MenuItem *AboutOmvar() {
    return FindInAppBar("AboutOmvar");
}

} // namespace talvern
