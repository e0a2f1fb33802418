#include "Lumetra.h"

#include "CaptureControl.h"
#include "CaptureRequests.h"
#include "ColorPickerPage.h"
#include "CommandHandler.h"
#include "HistoryController.h"
#include "MainMenu.h"
#include "MainWindow.h"
#include "RecordingController.h"
#include "TargetChoices.h"
#include "TrayPresence.h"
#include "UpdatePrompt.h"
#include "UserMessages.h"
#include "capture/HotKeyDialog.h"
#include "capture/RegionSource.h"
#include "capture/ScreenCapture.h"
#include "capture/SourceTable.h"
#include "platform/Clipboard.h"
#include "platform/FolderDialog.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceProtocol.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/ScreenSource.h"
#include "platform/SessionEnd.h"
#include "platform/TextDialog.h"
#include "platform/WindowSystem.h"
#include "save/AtomicFile.h"
#include "save/Save.h"
#include "sharing/Upload.h"
#include "support/AutoStart.h"
#include "support/SettingsStore.h"
#include "support/ShellHelpers.h"
#include "support/Translation.h"
#include "support/TrayWindow.h"
#include "targets/FloatingTarget.h"
#include "targets/Target.h"
#include "targets/Targets.h"
#include "targets/TextTarget.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace {
const QString AutoStartName = QStringLiteral("Lumetra");
// The about page lives on the maker's short-link host.
const QString AboutPage = QStringLiteral("https://go.brenholt.example/lumetra?v=%1");
} // namespace

Lumetra::Lumetra(Platform& platform, QStringList arguments)
    : m_platform(platform), m_arguments(std::move(arguments))
{
    m_window = std::make_unique<MainWindow>(m_platform.screen(),
        [this](const QString& code) { m_messages->copyText(m_platform.clipboard(), code); });
    m_menu = new MainMenu(m_window.get());
    m_messages = std::make_unique<UserMessages>(m_platform.messages(), m_platform.shell(), m_window.get());
    m_targetChoices = new TargetChoices(m_settings, m_window->options(), *m_menu, *m_messages, this);
    m_engine = std::make_unique<ScreenCapture>(m_platform.screen());
    m_recording = std::make_unique<RecordingController>(m_platform.screen());
    m_sources = std::make_unique<SourceTable>(
        SourceContext { *m_engine, m_platform.windows(), m_window.get(), *m_recording },
        [this] { return m_window->colorPicker().probedColor(); });
    FloatingChoices floating;
    floating.saveFolder = [this] { return m_settings.saveFolder(); };
    floating.jpegQuality = [this] { return m_settings.jpegQuality(); };
    floating.webpQuality = [this] { return m_settings.webpQuality(); };
    floating.saveFailed = [this](QWidget* window, const QString& reason) {
        m_messages->showOver(window, MessageIcon::Error, reason);
    };
    m_targets = std::make_unique<TargetTable>(m_platform, floating);
    m_window->setCaptions(m_sources->captions(), m_targets->captions());
    m_requests = std::make_unique<CaptureRequests>(m_settings, *m_sources, *m_targets, [this] {
        const QScreen* screen = m_window->screen();
        return screen ? int(screen->logicalDotsPerInch()) : 96;
    });
    m_dispatcher = std::make_unique<CaptureDispatcher>(*m_sources, *m_targets, *m_engine, *m_recording,
        m_platform.sound(), m_platform.saveDialog(), *m_messages);
    m_capture = new CaptureControl(m_platform, *m_dispatcher, *m_requests, *m_window, this);
    m_history = new HistoryController(
        m_settings, *m_dispatcher, *m_requests, *m_targets, m_platform.shell(), *m_messages, *m_menu, this);
    m_update = std::make_unique<UpdatePrompt>(m_platform.http(), m_platform.shell(), *m_window);
    m_commands = new CommandHandler(this);
    wireMenu();
    wireWindow();
    // The image store's address can be given when a capture finds it missing, as when its target is chosen.
    connect(m_dispatcher.get(), &CaptureDispatcher::targetUnavailable, this, &Lumetra::onTargetActivated);
    connect(m_dispatcher.get(), &CaptureDispatcher::noticeGiven, this, &Lumetra::tellOnce);
    // Other copies and tools recognise the running copy's window by its class.
    m_platform.windows().setWindowClass(m_window.get(), QLatin1String(InstanceProtocol::WindowClass));
}

Lumetra::~Lumetra()
{
    m_platform.channel().close();
    // The dispatcher's requests and the sources' windows lean on the recording; they go first.
    m_dispatcher.reset();
    m_sources.reset();
}

void Lumetra::wireMenu()
{
    connect(m_menu, &MainMenu::openFolderRequested, this, &Lumetra::onOpenFolderRequested);
    connect(m_menu, &MainMenu::chooseFolderRequested, this, &Lumetra::onChooseFolderRequested);
    connect(m_menu, &MainMenu::hotKeySettingsRequested, this, &Lumetra::onHotKeySettingsRequested);
    connect(m_menu, &MainMenu::languageChosen, this, &Lumetra::onLanguageChosen);
    connect(m_menu, &MainMenu::namingChosen, this, [this](int value) { m_settings.setNaming(value); });
    connect(m_menu, &MainMenu::soundChosen, this, [this](int value) { m_settings.setSound(value); });
    connect(m_menu, &MainMenu::recordLimitChosen, this,
        [this](int minutes) { m_settings.setRecordLimit(minutes); });
    connect(m_menu, &MainMenu::recordAudioToggled, this, [this](bool on) { m_settings.setRecordAudio(on); });
    connect(m_menu, &MainMenu::editBeforeDeliveringToggled, this,
        [this](bool on) { m_settings.setEditBeforeDelivering(on); });
    connect(m_menu, &MainMenu::encoderLogToggled, this, [this](bool on) { m_settings.setEncoderLog(on); });
    connect(m_menu, &MainMenu::pointerToggled, this, [this](bool on) { m_settings.setShowPointer(on); });
    connect(m_menu, &MainMenu::autoStartToggled, this, &Lumetra::onAutoStartToggled);
    connect(m_menu, &MainMenu::aboutRequested, this, &Lumetra::onAboutRequested);
    connect(m_menu, &MainMenu::quitRequested, this, &Lumetra::askToQuit);
}

void Lumetra::wireWindow()
{
    MainWindow* window = m_window.get();
    connect(window, &MainWindow::sourceActivated, this, &Lumetra::onSourceActivated);
    connect(window, &MainWindow::targetActivated, this, &Lumetra::onTargetActivated);
    connect(window, &MainWindow::jpegQualityActivated, this,
        [this](int index) { m_settings.setJpegQuality(index); });
    connect(window, &MainWindow::webpQualityActivated, this,
        [this](int index) { m_settings.setWebpQuality(index); });
    connect(window, &MainWindow::recognitionLanguageActivated, this,
        [this](int index) { m_settings.setRecognitionLanguage(index); });
    connect(window, &MainWindow::openFolderClicked, this, &Lumetra::onOpenFolderRequested);
    connect(window, &MainWindow::aboutClicked, this, &Lumetra::onAboutRequested);
    connect(window, &MainWindow::contextMenuRequested, this, [this] { m_menu->popup(QCursor::pos()); });
    // The close button hides the window; the program stays in the notification area.
    connect(window, &MainWindow::closeRequested, this,
        [this, window] { hideToTray(window, m_platform.windows()); });
    connect(window, &MainWindow::closed, this, &Lumetra::ended);
    for (int i = 0; i < m_sources->size(); ++i) {
        connect(m_sources->at(i), &CaptureSource::closedByUser, this, [this] {
            // The source list shows full screen without running its change handling.
            m_window->setSource(SourceIndex::FullScreen);
            m_settings.setSource(SourceIndex::FullScreen);
        });
    }
    connect(m_update.get(), &UpdatePrompt::downloadAccepted, this, &Lumetra::quit);
    connect(m_commands, &CommandHandler::captureRequested, m_capture, &CaptureControl::onCaptureCommand);
    connect(m_commands, &CommandHandler::aboutRequested, this, &Lumetra::onAboutRequested);
    connect(m_commands, &CommandHandler::showRequested, this, &Lumetra::onShowRequested);
    connect(m_commands, &CommandHandler::quitRequested, this, &Lumetra::quit);
}

void Lumetra::start()
{
    // Other processes find the running copy from the first moment: a message shown during the start-up
    // (a hotkey held by the desktop) must not shut them out. Commands that arrive before the steps below
    // have run are answered as far as the program can.
    m_platform.channel().listen([this](const InstanceRequest& request, std::shared_ptr<InstanceReply> reply) {
        m_commands->handle(request, reply);
    });
    m_window->showPage(MainWindow::Page::Options);
    // The result does not matter here: the menu shows the real state.
    if (hasArgument(QStringLiteral("/inst")))
        setAutoStartEnabled(AutoStartName, true);
    loadSettings();
    // Where the file system has no unnamed files, a write cut short (a crash, a display gone) left its
    // hidden file in the folder.
    AtomicFile::removeLeftovers(m_settings.saveFolder());
    m_tray = new TrayPresence(m_menu, m_window.get());
    connect(m_tray, &TrayPresence::activated, this, &Lumetra::onShowRequested);
    m_capture->setTray(m_tray);
    m_tray->show();
    m_commands->acceptWindowMessages();
    m_dispatcher->acceptRequests();
    if (hasArgument(QStringLiteral("/start")))
        hideToTray(m_window.get(), m_platform.windows());
    // May show a message (a hotkey another program holds) in a loop of its own.
    m_hotKeys = new HotKeyDialog(m_window.get(), m_platform.hotKeys(), m_platform.messages());
    connect(m_hotKeys, &HotKeyDialog::hotKeyPressed, m_capture, &CaptureControl::onHotKeyPressed);
    connect(m_hotKeys, &HotKeyDialog::noteRequested, this, &Lumetra::tellOnce);
    m_hotKeys->registerStoredHotKey();
    tellAboutDesktopConsent();
    m_sources->region().createSizeDialog();
    onSourceActivated(m_window->source());
    onTargetActivated(m_window->target());
    // The session's end closes the program without a question, as a log-off does.
    m_platform.session().watch([this] { onSessionEnding(); });
}

void Lumetra::tellAboutDesktopConsent()
{
    if (!m_platform.screen().asksDesktopForShots())
        return;
    // The desktop's own question at the first capture would come unexplained: said once, beforehand.
    SettingsStore config;
    if (config.read(Setting::PortalTold))
        return;
    config.write(Setting::PortalTold, true);
    tellOnce(translateText(
        QStringLiteral("이 데스크톱에서는 화면 캡쳐를 데스크톱 포털이 맡습니다. 첫 캡쳐 때 "
                       "데스크톱이 화면 캡쳐를 허용할지 한 번 물어볼 수 있으니 허용해 주세요.")));
}

void Lumetra::tellOnce(const QString& text)
{
    // Never a box: it would take the focus, stand in the first capture, and hold the start-up until closed.
    if (!m_platform.notifications().notify(translateText(ProductCaption), text))
        m_window->showNote(text);
}

void Lumetra::loadSettings()
{
    m_settings.load();
    const QStringList languages = m_targets->text().loadLanguages();
    m_window->setRecognitionLanguages(languages, m_settings.recognitionLanguage());
    m_menu->showRecordAudio(m_settings.recordAudio());
    m_menu->showEditBeforeDelivering(m_settings.editBeforeDelivering());
    m_menu->showKeepHistory(m_settings.keepHistory());
    m_menu->showPointer(m_settings.showPointer());
    m_menu->showAutoStart(isAutoStartEnabled(AutoStartName));
    m_menu->showEncoderLog(m_settings.encoderLog());
    m_window->setSource(m_settings.source());
    m_window->setTarget(m_settings.target());
    m_window->setJpegQuality(m_settings.jpegQualityIndex());
    m_window->setWebpQuality(m_settings.webpQualityIndex());
    m_targetChoices->refresh();
    m_menu->showNaming(m_settings.naming());
    m_menu->showSound(m_settings.sound());
    m_menu->showLanguage(m_settings.language());
    m_menu->showRecordLimit(m_settings.recordLimit());
    translate(m_settings.language());
    m_update->start();
}

void Lumetra::translate(const QString& language)
{
    // The main window with everything it owns; this makes the language current.
    translateComponent(m_window.get(), language);
    if (m_hotKeys)
        translateComponent(m_hotKeys);
    const QList<QWidget*> windows = m_sources->windows();
    for (QWidget* window : windows)
        translateComponent(window);
    // The title is translated from the product's own name, never from an earlier translation.
    const QString title = translateText(ProductCaption);
    m_window->setWindowTitle(title);
    QGuiApplication::setApplicationDisplayName(title);
    if (m_tray)
        m_tray->updateToolTip();
    // The desktop shows a title with the application title appended when the two differ; titles set
    // before the application title changed would keep showing the old one.
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget* window : topLevels) {
        if (QWindow* native = window->windowHandle())
            native->setTitle(native->title());
    }
}

void Lumetra::onSourceActivated(int index)
{
    m_window->setSourceEnabled(false);
    m_window->showPage(
        index == SourceIndex::ColorPicker ? MainWindow::Page::ColorPicker : MainWindow::Page::Options);
    const SourceTable::Choice choice = m_sources->choose(index);
    if (!choice.refusal.isEmpty())
        m_messages->show(choice.broken ? MessageIcon::Error : MessageIcon::Information, choice.refusal);
    if (choice.index != index)
        m_window->setSource(choice.index);
    m_settings.setSource(m_window->source());
    m_window->setSourceEnabled(true);
}

void Lumetra::onTargetActivated(int index)
{
    const Target* target = m_targets->at(index);
    auto problem = target ? target->problem() : std::nullopt;
    if (problem && problem->asksForAddress && askForImageStore(problem->text))
        problem.reset();
    if (problem && problem->asksForAddress) {
        // The question said what was missing; the list only goes back.
        m_window->setTarget(SaveTarget::Png);
    } else if (problem) {
        // So that the window behind the message shows what stays chosen.
        if (problem->fallBackFirst) {
            m_window->setTarget(SaveTarget::Png);
            m_window->arrangeTargetOptions(SaveTarget::Png);
        }
        m_messages->showUnavailable(*problem);
        m_window->setTarget(SaveTarget::Png);
    }
    m_window->arrangeTargetOptions(m_window->target());
    m_settings.setTarget(m_window->target());
}

bool Lumetra::askForImageStore(const QString& question)
{
    QString address;
    for (;;) {
        const auto answer = m_platform.textDialog().askText(
            m_window.get(), translateText(ProductCaption), question, address);
        if (!answer)
            return false;
        address = answer->trimmed();
        if (isUploadHost(address))
            break;
        m_messages->show(MessageIcon::Information,
            translateText(QStringLiteral("올바른 주소가 아닙니다. 호스트 또는 호스트:포트를 입력하세요.")));
    }
    storeUploadHost(address);
    return true;
}

void Lumetra::onLanguageChosen(const QString& code)
{
    m_menu->showLanguage(code);
    translate(code);
    m_settings.setLanguage(code);
}

void Lumetra::onAutoStartToggled(bool on)
{
    if (setAutoStartEnabled(AutoStartName, on))
        return;
    m_messages->show(MessageIcon::Error,
        translateText(QStringLiteral("잘못된 백신 또는 악성 프로그램이 부팅시 실행을 차단하였습니다.")));
    // What the session will really do: an entry that could not be removed still starts the program.
    m_menu->showAutoStart(isAutoStartEnabled(AutoStartName));
}

void Lumetra::onChooseFolderRequested()
{
    const std::optional<QString> chosen
        = m_platform.folders().chooseFolder(m_window.get(), translateText(QStringLiteral("폴더 선택")),
            translateText(QStringLiteral("선택")), m_settings.saveFolder());
    if (chosen)
        m_settings.setSaveFolder(*chosen);
}

void Lumetra::onOpenFolderRequested()
{
    // Always as a file address: a folder named like a host ("captures") must not open a web page.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_settings.saveFolder()).absoluteFilePath());
    openAddress(m_platform.shell(), folder.toString(QUrl::FullyEncoded));
}

void Lumetra::onAboutRequested()
{
    openAddress(m_platform.shell(), AboutPage.arg(versionText(QStringLiteral("%d.%d.%d.%d"))));
}

void Lumetra::onHotKeySettingsRequested()
{
    if (!m_hotKeys)
        return;
    if (m_hotKeys->isVisible()) {
        m_hotKeys->raise();
        m_hotKeys->activateWindow();
        return;
    }
    m_hotKeys->exec();
}

void Lumetra::onShowRequested()
{
    showFromTray(m_window.get(), m_platform.windows());
}

void Lumetra::askToQuit()
{
    const MessageResult answer = m_messages->show(MessageIcon::Question,
        translateText(QStringLiteral("정말 종료하시겠습니까?")), MessageButtons::YesNo);
    if (answer == MessageResult::Yes)
        quit();
}

void Lumetra::quit()
{
    if (m_recording->isRecording()) {
        m_messages->show(MessageIcon::Information, translateText(QStringLiteral("녹화중입니다.")));
        return;
    }
    m_window->closeForGood();
}

void Lumetra::onSessionEnding()
{
    // The session ends whatever the program answers: the recording is finished, not refused.
    m_recording->finishNow();
    m_window->closeForGood();
}

bool Lumetra::hasArgument(const QString& argument) const
{
    // Only the first argument counts, compared exactly.
    return !m_arguments.isEmpty() && m_arguments.first() == argument;
}
