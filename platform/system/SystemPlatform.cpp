#include "EngineModules.h"
#include "KWinCompositor.h"
#include "ScreenCastStream.h"
#include "platform/Platform.h"
#include "platform/curl/HelperHttpClient.h"
#include "platform/kde/KWinScreenShot.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/null/NullPlatform.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/portal/ScreenshotPortal.h"
#include "platform/qt/DesktopShell.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtFolderDialog.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/qt/QtSaveDialog.h"
#include "platform/qt/QtTextDialog.h"
#include "platform/signals/SignalSessionEnd.h"
#include "platform/tesseract/TesseractOcr.h"
#include "platform/unixsocket/UnixCommandServer.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandHotKeys.h"
#include "platform/wayland/WaylandOverlays.h"
#include "platform/wayland/WaylandScreen.h"
#include "platform/wayland/WaylandWindowSystem.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/X11WindowSystem.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPlatform, "lumetra.platform", QtInfoMsg)

namespace {

// The desktop of a running session: the display's own screen, windows and hotkeys (X11 or Wayland), the rest
// shared by any display.
class SystemPlatform final : public Platform
{
public:
    // Without a clipboard of the display's own, Qt's.
    SystemPlatform(std::unique_ptr<ScreenSource> screen, std::unique_ptr<WindowSystem> windows,
        std::unique_ptr<HotKeys> hotKeys,
        std::unique_ptr<Clipboard> clipboard = std::make_unique<QtClipboard>())
        : m_screen(std::move(screen))
        , m_windows(std::move(windows))
        , m_hotKeys(std::move(hotKeys))
        , m_clipboard(std::move(clipboard))
    { }

    ScreenSource& screen() override { return *m_screen; }
    MessageBoxes& messages() override { return m_messages; }
    Notifications& notifications() override { return m_notifications; }
    Shell& shell() override { return m_shell; }
    SoundPlayer& sound() override { return m_sound; }
    InstanceChannel& channel() override { return m_channel; }
    WindowSystem& windows() override { return *m_windows; }
    FolderDialog& folders() override { return m_folders; }
    HotKeys& hotKeys() override { return *m_hotKeys; }
    SessionEnd& session() override { return m_session; }
    Clipboard& clipboard() override { return *m_clipboard; }
    Printer& printer() override { return m_printer; }
    SaveDialog& saveDialog() override { return m_saveDialog; }
    TextDialog& textDialog() override { return m_textDialog; }
    HttpClient& http() override { return m_http; }
    OcrEngine& ocr() override { return m_ocr; }

private:
    std::unique_ptr<ScreenSource> m_screen;
    std::unique_ptr<WindowSystem> m_windows;
    std::unique_ptr<HotKeys> m_hotKeys;
    SignalSessionEnd m_session;
    QtMessageBoxes m_messages;
    DesktopNotifications m_notifications;
    DesktopShell m_shell;
    ModuleSoundPlayer m_sound;
    UnixCommandServer m_channel;
    QtFolderDialog m_folders;
    std::unique_ptr<Clipboard> m_clipboard;
    QtSaveDialog m_saveDialog;
    QtTextDialog m_textDialog;
    HelperHttpClient m_http;
    ModulePrinter m_printer;
    TesseractOcr m_ocr;
};

} // namespace

namespace {

// The desktop's own global shortcuts where its portal offers them; else the desktop binds the key by hand.
std::unique_ptr<HotKeys> waylandHotKeys()
{
    auto byHand = std::make_unique<WaylandHotKeys>();
    if (!PortalHotKeys::available())
        return byHand;
    return std::make_unique<PortalHotKeys>(std::move(byHand));
}

std::unique_ptr<Platform> waylandPlatform()
{
    auto display = std::make_unique<WaylandDisplay>();
    QString error;
    if (!display->open(&error)) {
        qCWarning(lcPlatform) << "Wayland:" << error;
        return nullptr;
    }
    // Tests take the portal's way where the compositor would copy the screen itself.
    const bool portal = qEnvironmentVariable("LUMETRA_WAYLAND_CAPTURE") == QLatin1String("portal");
    WaylandScreen::DesktopServices desktop;
    if (KWinScreenShot::offered()) {
        desktop.outputShot = [](const QString& output, bool pointer, bool* refused, QString* reason) {
            KWinScreenShot::Outcome outcome = KWinScreenShot::Outcome::Failed;
            QImage picture = KWinScreenShot::captureScreen(output, pointer, &outcome, reason);
            *refused = outcome == KWinScreenShot::Outcome::Refused;
            return picture;
        };
    }
    // The user may take a while to choose in the desktop's dialogs.
    desktop.shot = [](bool interactive, QString* reason) {
        return ScreenshotPortal::take(reason, interactive ? 300000 : 60000, interactive);
    };
    desktop.streams
        = [](QString* restoreToken, bool pointer, QString* reason) -> std::unique_ptr<FrameStream> {
        return ScreenCastStream::open(restoreToken, pointer, reason);
    };
    desktop.colors = [](QString* reason) { return ScreenshotPortal::pickColor(reason); };
    desktop.windowManager = &KWinCompositor::forSession;
    auto screen = std::make_unique<WaylandScreen>(std::move(display), std::move(desktop), portal);
    // Windows that must sit where they are put (the region frame, floating pictures) as layers of the
    // desktop.
    auto overlays = std::make_unique<WaylandOverlays>();
    if (!overlays->open(&error)) {
        qCInfo(lcPlatform).noquote() << "Wayland:" << error << "; windows go where the desktop puts them";
        overlays.reset();
    }
    qCInfo(lcPlatform).noquote() << "display: Wayland; screen captures through the" << screen->capturePath()
                                 << (overlays ? "; windows kept in place as overlays" : "");
    return std::make_unique<SystemPlatform>(std::move(screen),
        std::make_unique<WaylandWindowSystem>(std::move(overlays)), waylandHotKeys(),
        std::make_unique<WaylandClipboard>(std::make_unique<QtClipboard>()));
}

} // namespace

std::unique_ptr<Platform> createPlatform()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("wayland")) {
        if (auto wayland = waylandPlatform())
            return wayland;
    } else if (platform == QLatin1String("xcb")) {
        auto screen = std::make_unique<X11Screen>();
        if (screen->open()) {
            qCInfo(lcPlatform) << "display: X11; screen captures through XCB";
            return std::make_unique<SystemPlatform>(
                std::move(screen), std::make_unique<X11WindowSystem>(), std::make_unique<X11HotKeys>());
        }
    }
    // Without a display this program knows (offscreen, a compositor that does not answer) it still runs and
    // takes commands; what needs the display says that it failed.
    qCInfo(lcPlatform).noquote() << "display: none that this program can read (" + platform + ")";
    return std::make_unique<SystemPlatform>(std::make_unique<NullScreen>(),
        std::make_unique<NullWindowSystem>(), std::make_unique<NullHotKeys>());
}
