#include "HistoryController.h"

#include "CaptureDispatcher.h"
#include "CaptureRequests.h"
#include "HistoryWindow.h"
#include "MainMenu.h"
#include "Settings.h"
#include "UserMessages.h"
#include "editor/MarkupFile.h"
#include "support/ShellHelpers.h"
#include "support/Translation.h"
#include "targets/Targets.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The submenu shows the newest few; the window all of them.
constexpr int MenuEntries = 10;

} // namespace

HistoryController::HistoryController(Settings& settings, CaptureDispatcher& dispatcher,
    const CaptureRequests& requests, TargetTable& targets, Shell& shell, UserMessages& messages,
    MainMenu& menu, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_dispatcher(dispatcher)
    , m_requests(requests)
    , m_targets(targets)
    , m_shell(shell)
    , m_messages(messages)
    , m_menu(menu)
{
    m_writer.setMaxThreadCount(1);
    m_store.setLimits(settings.historyCount(), settings.historyBytes());
    connect(
        &m_dispatcher, &CaptureDispatcher::pictureDelivered, this, &HistoryController::onPictureDelivered);
    connect(&m_menu, &MainMenu::keepHistoryToggled, this, &HistoryController::onKeepToggled);
    connect(m_menu.historyMenu(), &QMenu::aboutToShow, this, &HistoryController::fillMenu);
}

HistoryController::~HistoryController()
{
    m_writer.waitForDone();
}

QString HistoryController::listing(const QList<HistoryEntry>& entries)
{
    QString text;
    for (const HistoryEntry& entry : entries) {
        text += QStringList { entry.time.toString(Qt::ISODateWithMs), entry.source, entry.target,
            entry.destination, entry.picture, entry.deletion }
                    .join(QLatin1Char('\t'))
            + QLatin1Char('\n');
    }
    return text;
}

void HistoryController::showWindow()
{
    if (!m_window) {
        m_window = new HistoryWindow;
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &HistoryWindow::openRequested, this,
            [this](const HistoryEntry& entry) { resend(entry, m_settings.target(), true); });
        connect(m_window, &HistoryWindow::copyRequested, this, &HistoryController::copyAgain);
        connect(m_window, &HistoryWindow::folderRequested, this, &HistoryController::openFolder);
        connect(m_window, &HistoryWindow::sendRequested, this,
            [this](const HistoryEntry& entry, int target) { resend(entry, target, false); });
        connect(m_window, &HistoryWindow::removeRequested, this, [this](const HistoryEntry& entry) {
            change([id = entry.id](CaptureHistory& store) { store.remove(id); });
        });
        connect(m_window, &HistoryWindow::clearRequested, this,
            [this] { change([](CaptureHistory& store) { store.clear(); }); });
        m_window->setDestinations(m_targets.stillCaptions());
        m_window->setEntries(m_store.entries());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void HistoryController::onPictureDelivered(const DeliveredPicture& picture)
{
    if (!m_settings.keepHistory())
        return;
    HistoryEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.source = picture.source;
    entry.target = picture.target;
    entry.destination = picture.destination;
    entry.deletion = picture.deletionAddress;
    QList<PngChunk> chunks;
    if (!picture.markup.isEmpty())
        chunks.append({ MarkupFile::ChunkType, picture.markup });
    const qint64 bytes = m_settings.historyBytes();
    const int count = m_settings.historyCount();
    change([image = picture.picture, chunks, entry, count, bytes](CaptureHistory& store) {
        store.setLimits(count, bytes);
        store.add(image, chunks, entry);
    });
}

void HistoryController::onKeepToggled(bool on)
{
    m_settings.setKeepHistory(on);
    if (on || m_store.entries().isEmpty())
        return;
    if (m_messages.show(MessageIcon::Question, translateText(QStringLiteral("기록도 지우시겠습니까?")),
            MessageButtons::YesNo)
        == MessageResult::Yes)
        change([](CaptureHistory& store) { store.clear(); });
}

void HistoryController::change(std::function<void(CaptureHistory&)> change)
{
    QPointer<HistoryController> alive(this);
    m_writer.start([this, alive, change = std::move(change)] {
        QString failure;
        try {
            change(m_store);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, alive, failure] {
                if (!alive)
                    return;
                if (!failure.isEmpty())
                    qWarning("history: %s", qPrintable(failure));
                refresh();
                if (m_window)
                    m_window->setNote(failure);
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

void HistoryController::refresh()
{
    if (m_window)
        m_window->setEntries(m_store.entries());
}

void HistoryController::fillMenu()
{
    QMenu* menu = m_menu.historyMenu();
    menu->clear();
    const QList<HistoryEntry> entries = m_store.entries();
    for (const HistoryEntry& entry : entries.mid(0, MenuEntries)) {
        const QString where
            = entry.destination.isEmpty() ? entry.target : QFileInfo(entry.destination).fileName();
        QAction* item = menu->addAction(QIcon(entry.thumbnail),
            entry.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + where);
        connect(item, &QAction::triggered, this, [this, entry] { resend(entry, m_settings.target(), true); });
    }
    if (!entries.isEmpty())
        menu->addSeparator();
    connect(menu->addAction(translateText(QStringLiteral("모두 보기..."))), &QAction::triggered, this,
        &HistoryController::showWindow);
}

void HistoryController::resend(const HistoryEntry& entry, int target, bool edit)
{
    CaptureRequest request = m_requests.fromSettings();
    request.file = entry.picture;
    request.target = target;
    request.edit = edit;
    // Sent again as it was, it is already in the history; what the editor makes of it is new.
    request.keepInHistory = edit;
    m_dispatcher.start(request);
}

void HistoryController::copyAgain(const HistoryEntry& entry)
{
    if (isWebAddress(entry.destination)) {
        m_messages.copyText(m_targets.clipboard(), entry.destination);
        return;
    }
    resend(entry, SaveTarget::Clipboard, false);
}

void HistoryController::openFolder(const HistoryEntry& entry)
{
    const QFileInfo written(entry.destination);
    const QString folder = !entry.destination.isEmpty() && written.isAbsolute() && written.exists()
        ? written.absolutePath()
        : QFileInfo(entry.picture).absolutePath();
    openAddress(m_shell, QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
}
