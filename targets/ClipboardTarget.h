#pragma once

#include "Target.h"

class Clipboard;

// The picture on the desktop's clipboard.
class ClipboardTarget final : public Target
{
public:
    explicit ClipboardTarget(Clipboard& clipboard);

    void deliver(const CaptureRequest& request, Shot& shot, Done done) override;

private:
    Clipboard& m_clipboard;
};
