#include "UploaderCommand.h"

#include "sharing/UploaderList.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

void say(std::FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

int add(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    // Read one byte past the largest file an uploader can be, so that a huge one is refused, not loaded.
    if (!file.open(QIODevice::ReadOnly)) {
        say(stderr,
            QStringLiteral("lumetra: %1 cannot be read: %2").arg(file.fileName(), file.errorString()));
        return 1;
    }
    QString name;
    bool replaced = false;
    const QString error = UploaderList::import(file.read(1024 * 1024), &name, &replaced);
    if (!error.isEmpty()) {
        say(stderr, QStringLiteral("lumetra: %1 was not imported. %2").arg(file.fileName(), error));
        return 1;
    }
    say(stdout, replaced ? QStringLiteral("replaced %1").arg(name) : QStringLiteral("added %1").arg(name));
    return 0;
}

} // namespace

int runUploaderCommand(int argc, char** argv)
{
    const char* action = argc > 2 ? argv[2] : "";
    if (std::strcmp(action, "add") == 0 && argc == 4)
        return add(argv[3]);
    if (std::strcmp(action, "remove") == 0 && argc == 4) {
        QString error;
        if (UploaderList::remove(QString::fromLocal8Bit(argv[3]), &error))
            return 0;
        say(stderr,
            QStringLiteral("lumetra: %1")
                .arg(error.isEmpty()
                        ? QStringLiteral("no uploader is named %1").arg(QString::fromLocal8Bit(argv[3]))
                        : error));
        return 1;
    }
    if (std::strcmp(action, "list") == 0 && argc == 3) {
        QString error;
        for (const CustomUploader& uploader : UploaderList::read(&error))
            say(stdout, uploader.name);
        if (!error.isEmpty())
            say(stderr, QStringLiteral("lumetra: %1").arg(error));
        return error.isEmpty() ? 0 : 1;
    }
    std::fputs("usage: lumetra uploader add FILE | remove NAME | list\n", stderr);
    return 3;
}
