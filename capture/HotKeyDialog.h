#pragma once

#include "platform/MessageBoxes.h"

#include <QDialog>
#include <memory>

class HotKeys;
class QCheckBox;
class QComboBox;
class QLabel;
class QObject;

// "단축키 설정": owns the system-wide hotkey that starts a capture, and lets the user choose it.
// The stored value ("hotkey") is a Windows virtual-key code in the low byte with 0x2000 Shift,
// 0x4000 Ctrl and 0x8000 Alt; 44 (Print Screen alone) when nothing is stored.
class HotKeyDialog : public QDialog
{
    Q_OBJECT
public:
    HotKeyDialog(QWidget* owner, HotKeys& hotKeys, MessageBoxes& messages);
    ~HotKeyDialog() override;

    // Registers the stored hotkey. When another program holds it, says so and shows itself modally, so
    // that the user can choose another key before the program goes on. Where the desktop binds keys itself
    // (Wayland), says once what to add to the desktop's settings instead.
    void registerStoredHotKey();
    // What to add to the desktop's settings for the chosen key; empty where the program grabs keys itself.
    QString desktopBinding() const;
    // The id under which the hotkey is registered.
    quint32 hotKeyId() const { return m_hotKeyId; }

signals:
    // The registered hotkey was pressed (again on every automatic repeat).
    void hotKeyPressed();
    // Something to tell the user once, which needs no answer (the desktop binds the key by hand).
    void noteRequested(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // OK: registers and stores the chosen key; stays open when that fails or no key is chosen.
    void onOkClicked();
    // Cancel: back to the stored key, registered again.
    void onCancelClicked();
    void onHotKeyPressed(quint32 id);
    // Shows the stored key in the fields and gives it back.
    int loadHotKey();
    int chosenHotKey() const;
    bool registerHotKey(int value);
    void showMessage(MessageIcon icon, const QString& text);
    // The line for the desktop's settings, shown below the choice, with a button that copies it.
    void addDesktopBinding();
    void showDesktopBinding();
    int scaled(int value) const;

    HotKeys& m_hotKeys;
    MessageBoxes& m_messages;
    quint32 m_hotKeyId = 0;
    QCheckBox* m_shift = nullptr;
    QCheckBox* m_ctrl = nullptr;
    QCheckBox* m_alt = nullptr;
    QComboBox* m_key = nullptr;
    QLabel* m_binding = nullptr;
    // Hotkey presses are handed to the event loop, so that a capture never runs inside the input
    // dispatch; this context drops the ones still queued when the dialog goes.
    std::unique_ptr<QObject> m_pressContext;
};
