#include "Target.h"

#include "support/Translation.h"

QString FileNotFoundText(const QString& file)
{
    QString text = translateText(QStringLiteral("\"%s\" 파일이 없습니다."));
    text.replace(QLatin1String("%s"), file);
    return text;
}

std::unique_ptr<BandWriter> Target::openBands(const CaptureRequest&, QSize, BandWriter::Height)
{
    return nullptr;
}
