#pragma once
#include "shell/ui/messages.h"

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The program's one message box: a kind (icon, beep, default caption), a row of
// buttons in a fixed order, and an optional check box below them. Ctrl+C copies
// caption, text and buttons as plain text.
class TMyMessageForm : public QDialog {
    Q_OBJECT
public:
    // buttons in any order; they are shown in the fixed order of TMsgDlgBtn.
    TMyMessageForm(TMsgDlgType kind, const QString &text, const QString &caption, QList<TMsgDlgBtn> buttons,
                   const QList<TCustomButton> &custom = {}, int buttonWidth = 60,
                   const QString &checkBoxText = {}, QWidget *owner = nullptr);

    // Beeps and shows the box modally; gives the modal result.
    int execute();

    TMsgDlgType kind() const { return m_kind; }
    QString text() const { return m_text; }
    QList<TMsgDlgBtn> buttons() const { return m_order; }
    QPushButton *button(TMsgDlgBtn which) const { return m_buttons.value(which); }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *checkBox() const { return m_checkBox; }
    QString clipboardText() const;

    // The owner rule: the active window, unless it is the internal message window
    // (TMsgForm) or there is none; then the registered main window.
    static QWidget *ownerWindow();
    static void setMainWindow(QWidget *mainWindow);
    static QWidget *mainWindow();
    // Icons of the shared 16-pixel image list, by number, for custom buttons.
    static void setImageProvider(std::function<QIcon(int)> provider);

    // Button order of a box (the fixed order, no duplicates).
    static QList<TMsgDlgBtn> orderButtons(QList<TMsgDlgBtn> buttons);
    // The default (Enter) and cancel (Esc) buttons of a set of buttons, by the rule
    // OK, else Yes, else Retry / Cancel, else No, else OK. False when there is none.
    static bool defaultButtonOf(const QList<TMsgDlgBtn> &buttons, TMsgDlgBtn *which);
    static bool cancelButtonOf(const QList<TMsgDlgBtn> &buttons, TMsgDlgBtn *which);

protected:
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    void reject() override;

private:
    void buildLayout(int buttonWidth);
    void copyToClipboard();

    TMsgDlgType m_kind;
    QString m_text;
    QList<TMsgDlgBtn> m_order;
    QList<TCustomButton> m_custom;
    QString m_checkBoxText;
    QMap<TMsgDlgBtn, QPushButton *> m_buttons;
    QPushButton *m_default = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QCheckBox *m_checkBox = nullptr;
};
