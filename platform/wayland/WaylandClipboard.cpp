#include "WaylandClipboard.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcWayland)

WaylandClipboard::WaylandClipboard(std::unique_ptr<Clipboard> fallback)
    : m_fallback(std::move(fallback)), m_copier(QStandardPaths::findExecutable(QStringLiteral("wl-copy")))
{ }

bool WaylandClipboard::copy(const QByteArray& data, const QString& type)
{
    QProcess copier;
    copier.start(m_copier, { QStringLiteral("--type"), type });
    if (!copier.waitForStarted(5000)) {
        m_failure = QStringLiteral("wl-copy could not be started: %1").arg(copier.errorString());
        return false;
    }
    copier.write(data);
    copier.closeWriteChannel();
    // It ends once the data is read and its background copy serves the clipboard.
    if (!copier.waitForFinished(10000) || copier.exitStatus() != QProcess::NormalExit
        || copier.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(copier.readAllStandardError()).trimmed();
        qCWarning(lcWayland).noquote() << "wl-copy could not take the clipboard:" << said;
        m_failure = QStringLiteral("wl-copy could not take the clipboard: %1")
                        .arg(said.isEmpty() ? QStringLiteral("it did not finish") : said);
        copier.kill();
        return false;
    }
    return true;
}

bool WaylandClipboard::take(
    const QByteArray& data, const QString& type, const std::function<bool()>& throughQt)
{
    m_failure.clear();
    if (!m_copier.isEmpty() && copy(data, type))
        return true;
    // The compositor ignores a selection from a client without the keyboard focus, and Qt cannot tell.
    if (QGuiApplication::focusWindow()) {
        // Where Qt cannot take it either, another program keeps it.
        m_failure.clear();
        return throughQt();
    }
    if (m_copier.isEmpty())
        m_failure
            = QStringLiteral("The clipboard can be set from the background on this desktop only through "
                             "wl-copy, which was not found: install the package wl-clipboard.");
    qCWarning(lcWayland).noquote() << "the clipboard was not set:" << m_failure;
    return false;
}

bool WaylandClipboard::setPng(const QByteArray& png)
{
    return take(png, QStringLiteral("image/png"), [this, &png] { return m_fallback->setPng(png); });
}

bool WaylandClipboard::setText(const QString& text)
{
    return take(text.toUtf8(), QStringLiteral("text/plain;charset=utf-8"),
        [this, &text] { return m_fallback->setText(text); });
}
