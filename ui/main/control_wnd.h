#pragma once

// The calculator window: six entries for the two groups, eight results, and
// the Calculate and Clear buttons. It keeps no data of its own; every value
// lives in the text of its fields.

#include "platform/window.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace talvern {

class ControlWnd : public platform::Window {
    Q_OBJECT
public:
    ControlWnd();

    // Building, once, at creation.
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();

    // One accessor per control, in the order of creation.
    [[nodiscard]] QLineEdit *M1Fld() const;
    [[nodiscard]] QLineEdit *SD1Fld() const;
    [[nodiscard]] QLineEdit *N1Fld() const;
    [[nodiscard]] QLineEdit *M2Fld() const;
    [[nodiscard]] QLineEdit *SD2Fld() const;
    [[nodiscard]] QLineEdit *N2Fld() const;
    [[nodiscard]] QLineEdit *PooledSDFld() const;
    [[nodiscard]] QLineEdit *MeanDiffFld() const;
    [[nodiscard]] QLineEdit *dFld() const;
    [[nodiscard]] QLabel *StaticText4() const;
    [[nodiscard]] QPushButton *CalcBtn() const;
    [[nodiscard]] QPushButton *ClearBtn() const;
    [[nodiscard]] QLabel *StaticText1() const;
    [[nodiscard]] QLabel *StaticText2() const;
    [[nodiscard]] QLabel *StaticText3() const;
    [[nodiscard]] QLabel *copyright() const;
    [[nodiscard]] QLabel *StaticText6() const;
    [[nodiscard]] QLabel *StaticText7() const;
    [[nodiscard]] QLabel *StaticText8() const;
    [[nodiscard]] QLabel *StaticText9() const;
    [[nodiscard]] QLabel *StaticText10() const;
    [[nodiscard]] QLabel *EffectSizeText() const;
    [[nodiscard]] QLabel *StaticText11() const;
    [[nodiscard]] QLineEdit *dCorrectFld() const;
    [[nodiscard]] QLabel *StaticText12() const;
    [[nodiscard]] QLineEdit *CLEFFld() const;
    [[nodiscard]] QLabel *StaticText13() const;
    [[nodiscard]] QLineEdit *HedgesFld() const;
    [[nodiscard]] QLabel *StaticText14() const;
    [[nodiscard]] QLineEdit *sdFld() const;
    [[nodiscard]] platform::Rectangle *Rectangle1() const;
    [[nodiscard]] QLabel *StaticText15() const;
    [[nodiscard]] QLineEdit *gFld() const;
    [[nodiscard]] platform::Canvas *Canvas1() const;

    // Control events. The six key handlers share one body.
    bool M1Fld_KeyDown(QLineEdit *field, const QString &key);
    bool SD1Fld_KeyDown(QLineEdit *field, const QString &key) { return M1Fld_KeyDown(field, key); }
    bool N1Fld_KeyDown(QLineEdit *field, const QString &key) { return M1Fld_KeyDown(field, key); }
    bool M2Fld_KeyDown(QLineEdit *field, const QString &key) { return M1Fld_KeyDown(field, key); }
    bool SD2Fld_KeyDown(QLineEdit *field, const QString &key) { return M1Fld_KeyDown(field, key); }
    bool N2Fld_KeyDown(QLineEdit *field, const QString &key) { return M1Fld_KeyDown(field, key); }
    void CalcBtn_Action();
    void ClearBtn_Action();
    bool Canvas1_MouseDown(int x, int y);

    // Window events and menus.
    void AddMenuHandlers();
    void Event_Activate() override;
    void Event_Close() override;
    void Event_EnableMenuItems() override;
    bool _AboutMenuItem_Action();
    bool _AboutOmvar_Action();
    [[nodiscard]] bool IsEventImplemented(std::string_view eventName) const override;

private:
    void ClearOutputs();
    [[nodiscard]] QLineEdit *Field(const char *name) const;
    [[nodiscard]] QLabel *Label(const char *name) const;
};

// The open calculator window, or a new one, built and shown.
// The accessor bears the class's name; the class stays reachable as
// "class ControlWnd".
#if defined(__GNUC__) // gcc and clang: MSVC knows no such pragma
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
class ControlWnd *ControlWnd();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace talvern
