#pragma once

#include "platform/InstanceProtocol.h"

#include <QString>

#include <functional>

// How one capture request ended, for whoever asked for it.
struct CaptureOutcome
{
    InstanceProtocol::Status status = InstanceProtocol::Done;
    // What was made (a file, a colour's code) when it went well, else why not.
    QString text;

    static CaptureOutcome done(QString made = {}) { return { InstanceProtocol::Done, std::move(made) }; }
    static CaptureOutcome failed(InstanceProtocol::Status status, QString reason)
    {
        return { status, std::move(reason) };
    }
};

// Hears how a capture request ended, once.
using CaptureFinished = std::function<void(const CaptureOutcome&)>;
