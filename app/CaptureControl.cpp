#include "CaptureControl.h"

#include "CaptureRequests.h"
#include "ColorPickerPage.h"
#include "CountdownWindow.h"
#include "MainWindow.h"
#include "TrayPresence.h"
#include "platform/Platform.h"
#include "platform/ScreenSource.h"
#include "platform/WindowSystem.h"

CaptureControl::CaptureControl(Platform& platform, CaptureDispatcher& dispatcher,
    const CaptureRequests& requests, MainWindow& window, QObject* parent)
    : QObject(parent), m_platform(platform), m_dispatcher(dispatcher), m_requests(requests), m_window(window)
{
    connect(&m_dispatcher, &CaptureDispatcher::countdownChanged, this, &CaptureControl::onCountdownChanged);
    connect(&m_dispatcher, &CaptureDispatcher::colorTaken, this,
        [this](QRgb color) { m_window.colorPicker().recordColor(color); });
    connect(&m_dispatcher, &CaptureDispatcher::recordingStarted, this, [this] {
        m_window.setSourceEnabled(false);
        m_window.showPage(MainWindow::Page::Recording);
    });
    connect(
        &m_dispatcher, &CaptureDispatcher::recordingTimeChanged, &m_window, &MainWindow::setRecordingTime);
    connect(&m_dispatcher, &CaptureDispatcher::recordingEnded, this, [this] {
        m_window.setSourceEnabled(true);
        m_window.showPage(MainWindow::Page::Options);
        m_window.setRecordingTime(QStringLiteral("00:00:00"));
    });
}

void CaptureControl::setTray(TrayPresence* tray)
{
    m_tray = tray;
}

void CaptureControl::onHotKeyPressed()
{
    if (m_dispatcher.state() == CaptureDispatcher::State::CountingDown)
        m_dispatcher.cancelCountdown();
    else
        m_dispatcher.start(m_requests.fromSettings());
}

void CaptureControl::onCaptureCommand(
    const CaptureArguments& arguments, bool plain, const CaptureFinished& finished)
{
    if (plain) {
        m_dispatcher.start(m_requests.fromSettings(), CaptureDispatcher::Asker::User, finished);
        return;
    }
    QString error;
    if (const auto request = m_requests.fromArguments(arguments, &error))
        m_dispatcher.start(*request, CaptureDispatcher::Asker::Script, finished);
    else
        finished(CaptureOutcome::failed(InstanceProtocol::Invalid, error));
}

void CaptureControl::onCountdownChanged(int secondsLeft)
{
    if (m_tray)
        m_tray->updateToolTip(secondsLeft);
    if (secondsLeft <= 0) {
        if (m_countdown)
            m_countdown->hide();
        return;
    }
    if (!m_countdown) {
        m_countdown = new CountdownWindow(&m_window);
        connect(m_countdown, &CountdownWindow::cancelRequested, &m_dispatcher,
            &CaptureDispatcher::cancelCountdown);
        m_platform.windows().keepInPlace(m_countdown);
    }
    ScreenSource& screen = m_platform.screen();
    const QRect monitor = nearestMonitor(screen.monitors(), screen.cursorPos());
    m_countdown->showSeconds(secondsLeft, screen.workArea(monitor));
}
