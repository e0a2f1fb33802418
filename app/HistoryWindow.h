#pragma once

#include "history/CaptureHistory.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// The recent captures, newest first, each with its thumbnail, its time, its source and where it went, and
// what can be done with one again. It only shows and reports; its owner acts.
class HistoryWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    void setEntries(const QList<HistoryEntry>& entries);
    // The targets "Send to" offers, by their place in the target list; an empty caption is left out.
    void setDestinations(const QStringList& captions);
    // A line under the list: why the last capture could not be kept, say.
    void setNote(const QString& text);
    int count() const;

signals:
    void openRequested(const HistoryEntry& entry);
    void copyRequested(const HistoryEntry& entry);
    void folderRequested(const HistoryEntry& entry);
    void sendRequested(const HistoryEntry& entry, int target);
    void removeRequested(const HistoryEntry& entry);
    void clearRequested();

private:
    // The entry selected, if any.
    const HistoryEntry* selected() const;
    void onSelectionChanged();

    QList<HistoryEntry> m_entries;
    QListWidget* m_list;
    QLabel* m_note;
    QList<QPushButton*> m_actions;
    QPushButton* m_send;
};
