#include "TrayPresence.h"

#include "support/ShellHelpers.h"
#include "support/Translation.h"

#include <QIcon>
#include <QSystemTrayIcon>

TrayPresence::TrayPresence(QMenu* menu, QObject* parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/lumetra.png")), this))
{
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit activated();
    });
    updateToolTip();
}

void TrayPresence::show()
{
    m_icon->show();
}

void TrayPresence::updateToolTip()
{
    m_icon->setToolTip(
        translateText(ProductCaption) + QLatin1Char(' ') + versionText(QStringLiteral("%d.%d.%d.%d")));
}
