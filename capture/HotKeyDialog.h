#pragma once

#include "platform/MessageBoxes.h"

#include <QDialog>
#include <memory>

class HotKeys;
class QCheckBox;
class QComboBox;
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
    // that the user can choose another key before the program goes on.
    void registerStoredHotKey();
    // The id under which the hotkey is registered.
    quint32 hotKeyId() const { return m_hotKeyId; }

signals:
    // The registered hotkey was pressed (again on every automatic repeat).
    void hotKeyPressed();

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
    int scaled(int value) const;

    HotKeys& m_hotKeys;
    MessageBoxes& m_messages;
    quint32 m_hotKeyId = 0;
    QCheckBox* m_shift = nullptr;
    QCheckBox* m_ctrl = nullptr;
    QCheckBox* m_alt = nullptr;
    QComboBox* m_key = nullptr;
    // Hotkey presses are handed to the event loop, so that a capture never runs inside the input
    // dispatch; this context drops the ones still queued when the dialog goes.
    std::unique_ptr<QObject> m_pressContext;
};
