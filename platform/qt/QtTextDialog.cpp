#include "QtTextDialog.h"

#include <QInputDialog>

std::optional<QString> QtTextDialog::askText(
    QWidget* owner, const QString& title, const QString& label, const QString& text)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(owner, title, label, QLineEdit::Normal, text, &accepted);
    if (!accepted)
        return std::nullopt;
    return answer;
}
