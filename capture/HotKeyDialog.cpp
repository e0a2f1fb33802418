/*
 * Builds the hotkey dialog and keeps the system-wide capture hotkey registered through HotKeys.
 * The stored integer moves between the settings, the check boxes and the key list through
 * loadHotKey and chosenHotKey, which use the key-name helpers so that Print Screen and Delete make
 * the round trip. registerHotKey drops the previous registration before it makes the new one. A
 * listener queues presses on m_pressContext, and they come out as hotKeyPressed. Where HotKeys
 * returns a desktop binding line, the dialog grows a panel showing the line for the desktop's
 * settings, and the chosen key is stored even when registration fails.
 */
#include "HotKeyDialog.h"

#include "platform/HotKeys.h"
#include "platform/MessageBoxes.h"
#include "support/Dpi.h"
#include "support/SettingsStore.h"
#include "support/Translation.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

namespace {

constexpr int DefaultHotKey = Setting::HotKey.fallback;
constexpr int ShiftBit = 0x2000;
constexpr int CtrlBit = 0x4000;
constexpr int AltBit = 0x8000;

// Turns the stored modifier bits into HotKeys flags. For example, 0xC041 (Alt+Ctrl+A) gives ModAlt
// | ModControl, and the low byte is ignored here.
quint32 modifiersOf(int value)
{
    quint32 modifiers = 0;
    if (value & AltBit)
        modifiers |= HotKeys::ModAlt;
    if (value & CtrlBit)
        modifiers |= HotKeys::ModControl;
    if (value & ShiftBit)
        modifiers |= HotKeys::ModShift;
    return modifiers;
}

const QString WindowCaption = QStringLiteral("단축키 설정");
const QString DesktopBindsKeys
    = QStringLiteral("이 데스크톱에서는 단축키를 데스크톱이 직접 설정합니다. 데스크톱 설정에 다음을 "
                     "추가하세요 (GNOME과 KDE에서는 사용자 지정 단축키로):");
const QString PrintScreenEntry = QStringLiteral("PrintScreen");
// The system's own name of the Print Screen key.
const QString SysReq = QStringLiteral("Sys Req");

// The key list, in its order, with the virtual-key codes the entries stand for.
QList<std::pair<QString, int>> keyEntries()
{
    // The order here is the combo box's index order. The function keys come from 0x6F + n, so F1
    // is 0x70 and F12 is 0x7B.
    QList<std::pair<QString, int>> entries { { PrintScreenEntry, 0x2C } };
    for (int key = 'A'; key <= 'Z'; ++key)
        entries.append({ QString(QChar(key)), key });
    for (int key = '1'; key <= '9'; ++key)
        entries.append({ QString(QChar(key)), key });
    entries.append({ QStringLiteral("0"), '0' });
    for (int n = 1; n <= 12; ++n)
        entries.append({ QStringLiteral("F%1").arg(n), 0x6F + n });
    entries.append({ QStringLiteral("DEL"), 0x2E });
    return entries;
}

// The key-name rules: Print Screen is "Sys Req", Delete is "Del", the other keys of the list are named
// as their entries. Keys outside the list have no name here.
QString keyName(int virtualKey)
{
    // These two are checked before the list because their names differ from their entries: Print
    // Screen's entry is "PrintScreen", and Delete's entry is the upper-case "DEL".
    if (virtualKey == 0x2C)
        return SysReq;
    if (virtualKey == 0x2E)
        return QStringLiteral("Del");
    for (const auto& [name, code] : keyEntries()) {
        if (code == virtualKey)
            return name;
    }
    return {};
}

// 0 for a name the rules do not know.
int keyFromName(const QString& name)
{
    // "Sys Req" matches no entry, so it is checked first. The entry name "PrintScreen" is found by
    // the loop below and gives the same code.
    if (name.compare(SysReq, Qt::CaseInsensitive) == 0)
        return 0x2C;
    // "Del" and the entry "DEL" differ only in case.
    for (const auto& [entry, code] : keyEntries()) {
        if (name.compare(entry, Qt::CaseInsensitive) == 0)
            return code;
    }
    return 0;
}

} // namespace

HotKeyDialog::HotKeyDialog(QWidget* owner, HotKeys& hotKeys, MessageBoxes& messages)
    : QDialog(owner), m_hotKeys(hotKeys), m_messages(messages), m_pressContext(std::make_unique<QObject>())
{
    // The object names are the translation table's keys.
    setObjectName(QStringLiteral("FrmHotKey"));
    setWindowTitle(WindowCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(scaled(299), scaled(121));

    auto group = new QGroupBox(QStringLiteral("설정"), this);
    group->setObjectName(QStringLiteral("GrpConfig"));
    group->setGeometry(scaled(8), scaled(8), scaled(283), scaled(65));
    // Each box's object name is "Chk" plus its label, such as "ChkShift", which is its key in the
    // translation table.
    auto checkBox = [this, group](const QString& text, int left, int width) {
        auto box = new QCheckBox(text, group);
        box->setObjectName(QStringLiteral("Chk") + text);
        box->setGeometry(scaled(left), scaled(28), scaled(width), scaled(22));
        return box;
    };
    m_shift = checkBox(QStringLiteral("Shift"), 12, 52);
    m_ctrl = checkBox(QStringLiteral("Ctrl"), 66, 46);
    m_alt = checkBox(QStringLiteral("Alt"), 114, 44);
    m_key = new QComboBox(group);
    m_key->setObjectName(QStringLiteral("ChkHotKey"));
    for (const auto& entry : keyEntries())
        m_key->addItem(entry.first);
    m_key->setMaxVisibleItems(16);
    m_key->setGeometry(scaled(160), scaled(27), scaled(111), scaled(24));

    auto ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("BtnYes"));
    ok->setGeometry(scaled(134), scaled(84), scaled(75), scaled(27));
    ok->setDefault(true);
    auto cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("BtnNo"));
    cancel->setGeometry(scaled(216), scaled(84), scaled(75), scaled(27));
    connect(ok, &QPushButton::clicked, this, &HotKeyDialog::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &HotKeyDialog::onCancelClicked);

    setTabOrder(m_ctrl, m_alt);
    setTabOrder(m_alt, m_key);
    setTabOrder(m_key, m_shift);
    setTabOrder(m_shift, ok);
    setTabOrder(ok, cancel);

    // Asks HotKeys for a binding line using a placeholder command. A non-empty line means the
    // desktop binds keys itself, so the panel is added. Otherwise m_binding stays null, and later
    // code tests it to tell the two cases apart.
    if (!m_hotKeys.desktopBinding(0, DefaultHotKey, QStringLiteral("x")).isEmpty())
        addDesktopBinding();
    // Centres the dialog on the primary screen's available area, because it may open with no
    // visible owner.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(primary->availableGeometry().center() - rect().center());
}

void HotKeyDialog::addDesktopBinding()
{
    // The dialog grows by 121 scaled units, and OK and Cancel move right by the same amount to
    // keep their right margin. Cancel goes from 216 to 337, and 337 + 75 = 412 = 420 − 8.
    setFixedSize(scaled(420), scaled(230));
    findChild<QGroupBox*>(QStringLiteral("GrpConfig"))->resize(scaled(404), scaled(65));
    auto intro = new QLabel(DesktopBindsKeys, this);
    intro->setObjectName(QStringLiteral("LblDesktopKeys"));
    intro->setWordWrap(true);
    intro->setGeometry(scaled(8), scaled(80), scaled(404), scaled(36));
    m_binding = new QLabel(this);
    m_binding->setObjectName(QStringLiteral("LblBinding"));
    m_binding->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_binding->setWordWrap(true);
    m_binding->setGeometry(scaled(8), scaled(118), scaled(404), scaled(56));
    auto copy = new QPushButton(QStringLiteral("복사"), this);
    copy->setObjectName(QStringLiteral("BtnCopyBinding"));
    copy->setGeometry(scaled(8), scaled(190), scaled(75), scaled(27));
    connect(copy, &QPushButton::clicked, this,
        [this] { QGuiApplication::clipboard()->setText(desktopBinding()); });
    // findChildren also returns the copy button created just above, so it is skipped and stays at
    // the left edge.
    for (auto button : findChildren<QPushButton*>()) {
        if (button != copy)
            button->move(button->x() + scaled(121), scaled(190));
    }
    // Keeps the shown line current whenever the key or any modifier changes.
    connect(m_key, &QComboBox::currentIndexChanged, this, &HotKeyDialog::showDesktopBinding);
    for (QCheckBox* box : { m_shift, m_ctrl, m_alt })
        connect(box, &QCheckBox::toggled, this, &HotKeyDialog::showDesktopBinding);
}

QString HotKeyDialog::desktopBinding() const
{
    const int value = chosenHotKey();
    const quint32 modifiers = modifiersOf(value);
    // The command other programs use, with this program's own path unless it is the one on PATH.
    const QString program = QCoreApplication::applicationFilePath();
    // When the bare name on PATH resolves to this very file, the short name is used. Otherwise the
    // command carries the absolute path, so the desktop runs this exact program.
    const QString name = QStandardPaths::findExecutable(QStringLiteral("lumetra")) == program
        ? QStringLiteral("lumetra")
        : program;
    // The low byte is the virtual-key code. The command line asks a running instance for a
    // capture.
    return m_hotKeys.desktopBinding(
        modifiers, quint32(value & 0xFF), name + QStringLiteral(" --command '{\"command\":\"capture\"}'"));
}

void HotKeyDialog::showDesktopBinding()
{
    if (m_binding)
        m_binding->setText(desktopBinding());
}

HotKeyDialog::~HotKeyDialog()
{
    // The press context goes first, so that presses still queued, whose lambdas capture this, are
    // dropped. Then the listener is cleared and the key released.
    m_pressContext.reset();
    m_hotKeys.setListener(nullptr);
    m_hotKeys.unregisterHotKey(m_hotKeyId);
}

int HotKeyDialog::scaled(int value) const
{
    return ::scaled(this, value);
}

void HotKeyDialog::registerStoredHotKey()
{
    // Translation is applied before anything is shown, and it relies on the object names set in
    // the constructor.
    translateComponent(this);
    m_hotKeyId = m_hotKeys.atom(QStringLiteral("LumetraHotKey"));
    // The listener may be called inside the input dispatch. Each press is queued on m_pressContext
    // and handled later from the event loop.
    m_hotKeys.setListener([this](quint32 id) {
        QMetaObject::invokeMethod(
            m_pressContext.get(), [this, id] { onHotKeyPressed(id); }, Qt::QueuedConnection);
    });
    // A successful registration needs no message.
    if (registerHotKey(loadHotKey()))
        return;
    if (m_binding) {
        showDesktopBinding();
        // Said once: the desktop keeps its binding from then on.
        SettingsStore config;
        // The flag is written before the note is emitted, so the note is given only once, even
        // across runs.
        if (!config.read(Setting::DesktopKeysTold)) {
            config.write(Setting::DesktopKeysTold, true);
            emit noteRequested(translateText(DesktopBindsKeys) + QStringLiteral("\n\n") + desktopBinding());
        }
        return;
    }
    showMessage(MessageIcon::Error,
        translateText(
            QStringLiteral("알수없는 프로그램이 단축키를 사용중입니다.\\n\\n단축키를 변경해주세요.")));
    // Blocks in a modal loop until OK or Cancel, so the user picks another key before startup goes
    // on.
    exec();
}

void HotKeyDialog::onHotKeyPressed(quint32 id)
{
    if (id == m_hotKeyId)
        emit hotKeyPressed();
}

int HotKeyDialog::loadHotKey()
{
    const int value = SettingsStore().read(Setting::HotKey);
    QString name = keyName(value & 0xFF);
    // For example, a stored 0x402C is Ctrl + 0x2C: keyName gives "Sys Req", which is mapped to the
    // list entry "PrintScreen", and Ctrl is checked.
    if (name == SysReq)
        name = PrintScreenEntry;
    // MatchFixedString compares without case, so the name "Del" selects the entry "DEL". A code
    // outside the list leaves no selection (−1).
    m_key->setCurrentIndex(name.isEmpty() ? -1 : m_key->findText(name, Qt::MatchFixedString));
    m_alt->setChecked(value & AltBit);
    m_ctrl->setChecked(value & CtrlBit);
    m_shift->setChecked(value & ShiftBit);
    return value;
}

int HotKeyDialog::chosenHotKey() const
{
    // With no selection the name is empty, keyFromName returns 0, and the value holds only the
    // modifier bits.
    QString name = m_key->currentIndex() < 0 ? QString() : m_key->currentText();
    if (name == PrintScreenEntry)
        name = SysReq;
    // For example, A with Ctrl checked gives 0x41 + 0x4000 = 0x4041.
    int value = keyFromName(name);
    if (m_alt->isChecked())
        value += AltBit;
    if (m_ctrl->isChecked())
        value += CtrlBit;
    if (m_shift->isChecked())
        value += ShiftBit;
    return value;
}

bool HotKeyDialog::registerHotKey(int value)
{
    const quint32 modifiers = modifiersOf(value);
    // The old registration under the same id is dropped first. When the new registration fails, no
    // hotkey is left registered until one succeeds.
    m_hotKeys.unregisterHotKey(m_hotKeyId);
    return m_hotKeys.registerHotKey(m_hotKeyId, modifiers, quint32(value & 0xFF));
}

void HotKeyDialog::onOkClicked()
{
    // Only a stored key from outside the list leaves it without a selection; registering "no key" would
    // silently drop the working hotkey.
    if (m_key->currentIndex() < 0) {
        showMessage(
            MessageIcon::Information, translateText(QStringLiteral("단축키로 사용할 키를 선택해주세요.")));
        return;
    }
    const int chosen = chosenHotKey();
    // Where the desktop binds keys, registration is expected to fail, so m_binding alone is enough
    // to store the choice.
    if (registerHotKey(chosen) || m_binding) {
        // Where the desktop binds keys, the choice only shapes the line to add to its settings.
        SettingsStore().write(Setting::HotKey, chosen);
        accept();
    } else {
        showMessage(MessageIcon::Information,
            translateText(QStringLiteral("단축키가 다른 프로그램에서 사용중입니다.")));
    }
}

void HotKeyDialog::onCancelClicked()
{
    // A failed OK has already dropped the old registration, so Cancel registers the stored key
    // again. The error is shown only where the program itself grabs keys.
    if (!registerHotKey(loadHotKey()) && !m_binding)
        showMessage(MessageIcon::Error,
            translateText(QStringLiteral("단축키가 설정되지 못해 캡쳐기능이 작동하지 않습니다.")));
    reject();
}

void HotKeyDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button, which puts the stored key back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        onCancelClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void HotKeyDialog::showMessage(MessageIcon icon, const QString& text)
{
    // Over the dialog while it is open; otherwise over the (possibly hidden) main window.
    QWidget* owner = isVisible() ? this : parentWidget();
    // The caption is translated here because the message box does not go through
    // translateComponent.
    m_messages.show(owner, icon, translateText(WindowCaption), text);
}
