#pragma once

#include "CaptureRequest.h"
#include "capture/Shot.h"
#include "platform/MessageBoxes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Why a target cannot run on this system, as the user is told when choosing it or capturing to it.
struct Unavailable
{
    // Shown as it is: translated already where the text has a translation.
    QString text;
    // The topic of the error-help page opened after the message; empty for none.
    QString helpTopic;
    // The target list goes back to PNG before the message is shown rather than after it.
    bool fallBackFirst = false;
    // What is missing is an address the user can give now (the image store's): the text asks for it.
    bool asksForAddress = false;
};

// "The file is missing" for a file the target needs, translated.
QString FileNotFoundText(const QString& file);

// How the delivery of one capture ended.
struct Delivered
{
    // The file written; empty for a target that writes none.
    QString file;
    // Where an upload can be seen, and where it can be deleted when the host gives such an address.
    QString address;
    QString deletionAddress;
    // Why it failed, for whoever asked for the capture; empty when it went well.
    QString failure;
    // Where the target words a failure itself, what the user is told instead of a failed capture.
    QString notice;
    MessageIcon noticeIcon = MessageIcon::Error;
};

// One entry of the target list: whether it can run here, and what it does with a capture.
class Target
{
public:
    using Done = std::function<void(const Delivered&)>;

    // `name` is how commands name it ("png"); `caption` the list entry, translated when shown.
    Target(QString name, QString caption) : m_name(std::move(name)), m_caption(std::move(caption)) { }
    virtual ~Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const QString& name() const { return m_name; }
    const QString& caption() const { return m_caption; }

    // A recording target is started and stopped by the capture command instead of being given pictures.
    virtual bool records() const { return false; }
    // Whether the picture needs a place on the screen (a floating window pins it there).
    virtual bool needsScreenPlace() const { return false; }
    // Whether the target writes one file, which a command may name.
    virtual bool writesFile() const { return false; }
    // What the target needs of the system, checked when it is chosen and before each capture; empty when
    // it can run.
    virtual std::optional<Unavailable> problem() const { return std::nullopt; }
    // The same for one capture, which may ask for more or less than the settings.
    virtual std::optional<Unavailable> problemFor(const CaptureRequest&) const { return problem(); }
    // Whether the after-capture sound plays as soon as the target has the picture (an upload that goes on)
    // rather than once it is done with it.
    virtual bool soundsOnHandOver() const { return false; }

    // Hands one capture over, and tells how that ended through `done`, exactly once: before returning, or
    // later for work that goes on (a recognition, an upload). Throws an Exception with the reason instead
    // when the capture cannot even be handed over; `done` is then never called. The shot stays the caller's
    // unless the target takes the picture over for work that goes on.
    virtual void deliver(const CaptureRequest& request, Shot& shot, Done done) = 0;
    // Whether the target takes a whole web page in bands (openBands) instead of as one picture, so that
    // the page is never held whole.
    virtual bool takesBands() const { return false; }
    // A writer for a picture of `size` (or of at most its height), for a target that takes bands; throws when
    // the output cannot be created.
    virtual std::unique_ptr<BandWriter> openBands(
        const CaptureRequest& request, QSize size, BandWriter::Height height);

private:
    const QString m_name;
    const QString m_caption;
};
