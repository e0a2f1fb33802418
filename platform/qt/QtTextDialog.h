#pragma once

#include "platform/TextDialog.h"

class QtTextDialog final : public TextDialog
{
public:
    std::optional<QString> askText(
        QWidget* owner, const QString& title, const QString& label, const QString& text) override;
};
