#pragma once

#include <QString>
#include <optional>

class QWidget;

// A short question that takes one line of text, modal to `owner`.
class TextDialog
{
public:
    virtual ~TextDialog() = default;
    // Asks in a dialog titled `title`, `label` above a field that starts with `text`. Empty when the user
    // cancels.
    virtual std::optional<QString> askText(
        QWidget* owner, const QString& title, const QString& label, const QString& text)
        = 0;
};
