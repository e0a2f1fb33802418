#include "ClipboardTarget.h"

#include "platform/Clipboard.h"
#include "save/Save.h"
#include "support/Exception.h"
#include "support/Translation.h"

ClipboardTarget::ClipboardTarget(Clipboard& clipboard)
    : Target(QStringLiteral("clipboard"), QStringLiteral("클립보드")), m_clipboard(clipboard)
{ }

void ClipboardTarget::deliver(const CaptureRequest&, Shot& shot, Done done)
{
    // An empty picture would throw away what the user had copied, for nothing.
    if (shot.bitmap.isNull())
        throw Exception(QStringLiteral("The image is empty; the clipboard was left as it was."));
    if (copyBitmapToClipboard(m_clipboard, shot.bitmap)) {
        done({});
        return;
    }
    Delivered blocked;
    // Nothing here could take it (a tool missing): a failed capture with its reason.
    if (!m_clipboard.failure().isEmpty()) {
        blocked.failure = m_clipboard.failure();
        done(blocked);
        return;
    }
    blocked.failure = QStringLiteral("Another program keeps the clipboard.");
    blocked.notice = translateText(QStringLiteral("클립보드 사용을 방지하는 프로그램이 실행중입니다."));
    blocked.noticeIcon = MessageIcon::Information;
    done(blocked);
}
