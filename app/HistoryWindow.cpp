#include "HistoryWindow.h"

#include "support/Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int ThumbnailSide = 96;

QString describe(const HistoryEntry& entry)
{
    const QString when = entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString where = entry.destination.isEmpty() ? entry.target : entry.destination;
    return QStringLiteral("%1\n%2 \u2192 %3").arg(when, entry.source, where);
}

} // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(translateText(QStringLiteral("최근 캡처")));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
    m_list->setSpacing(2);
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &HistoryWindow::onSelectionChanged);
    connect(m_list, &QListWidget::itemActivated, this, [this] {
        if (const HistoryEntry* entry = selected())
            emit openRequested(*entry);
    });
    m_note = new QLabel;
    m_note->setWordWrap(true);
    m_note->hide();

    auto buttons = new QHBoxLayout;
    const auto addButton = [&](const QString& name, const QString& caption, auto signal) {
        auto button = new QPushButton(translateText(caption));
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, signal] {
            if (const HistoryEntry* entry = selected())
                emit(this->*signal)(*entry);
        });
        buttons->addWidget(button);
        m_actions.append(button);
    };
    addButton(
        QStringLiteral("historyOpen"), QStringLiteral("편집기에서 열기"), &HistoryWindow::openRequested);
    addButton(QStringLiteral("historyCopy"), QStringLiteral("다시 복사"), &HistoryWindow::copyRequested);
    addButton(QStringLiteral("historyFolder"), QStringLiteral("폴더열기"), &HistoryWindow::folderRequested);
    m_send = new QPushButton(translateText(QStringLiteral("보내기")));
    m_send->setObjectName(QStringLiteral("historySend"));
    m_send->setMenu(new QMenu(m_send));
    buttons->addWidget(m_send);
    m_actions.append(m_send);
    addButton(QStringLiteral("historyDelete"), QStringLiteral("삭제"), &HistoryWindow::removeRequested);
    buttons->addStretch(1);
    auto clear = new QPushButton(translateText(QStringLiteral("모두 지우기")));
    clear->setObjectName(QStringLiteral("historyClear"));
    connect(clear, &QPushButton::clicked, this, &HistoryWindow::clearRequested);
    buttons->addWidget(clear);

    auto layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    resize(620, 520);
    onSelectionChanged();
}

void HistoryWindow::setEntries(const QList<HistoryEntry>& entries)
{
    const QString kept = selected() ? selected()->id : QString();
    m_entries = entries;
    m_list->clear();
    for (const HistoryEntry& entry : std::as_const(m_entries)) {
        auto item = new QListWidgetItem(QIcon(entry.thumbnail), describe(entry), m_list);
        item->setToolTip(entry.picture);
        if (entry.id == kept)
            m_list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    // The newest is what one usually wants again.
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    if (m_entries.isEmpty())
        setNote(translateText(QStringLiteral("기록이 없습니다.")));
    else if (m_note->text() == translateText(QStringLiteral("기록이 없습니다.")))
        setNote({});
    onSelectionChanged();
}

void HistoryWindow::setDestinations(const QStringList& captions)
{
    QMenu* menu = m_send->menu();
    menu->clear();
    for (int i = 0; i < captions.size(); ++i) {
        if (captions[i].isEmpty())
            continue;
        connect(menu->addAction(captions[i]), &QAction::triggered, this, [this, i] {
            if (const HistoryEntry* entry = selected())
                emit sendRequested(*entry, i);
        });
    }
}

void HistoryWindow::setNote(const QString& text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

int HistoryWindow::count() const
{
    return int(m_entries.size());
}

const HistoryEntry* HistoryWindow::selected() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_entries.size() && m_list->currentItem()->isSelected() ? &m_entries[row]
                                                                                     : nullptr;
}

void HistoryWindow::onSelectionChanged()
{
    const bool chosen = selected() != nullptr;
    for (QPushButton* button : std::as_const(m_actions))
        button->setEnabled(chosen);
}
