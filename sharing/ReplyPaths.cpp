// The paths a template reads a reply by: JSON paths and simple XPaths.

#include "UploadTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <variant>

namespace {

using JsonStep = std::variant<QString, qsizetype>;

// "$.data.files[0]['a.b']" as its steps; empty when the path does not read.
std::optional<QList<JsonStep>> jsonSteps(const QString& path)
{
    QList<JsonStep> steps;
    QStringView rest = QStringView(path).trimmed();
    if (rest.startsWith(u'$'))
        rest = rest.mid(1);
    while (!rest.isEmpty()) {
        if (rest.front() == u'.') {
            rest = rest.mid(1);
        } else if (rest.front() == u'[') {
            const qsizetype close = rest.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            const QStringView inside = rest.mid(1, close - 1).trimmed();
            if (inside.size() >= 2 && (inside.front() == u'\'' || inside.front() == u'"')
                && inside.back() == inside.front()) {
                steps.append(inside.mid(1, inside.size() - 2).toString());
            } else {
                bool number = false;
                const qsizetype index = inside.toLongLong(&number);
                if (!number || index < 0)
                    return std::nullopt;
                steps.append(index);
            }
            rest = rest.mid(close + 1);
        } else {
            qsizetype end = 0;
            while (end < rest.size() && rest[end] != u'.' && rest[end] != u'[')
                ++end;
            steps.append(rest.left(end).toString());
            rest = rest.mid(end);
        }
    }
    return steps;
}

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        return number == std::floor(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                       : QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// A reply as a tree of elements, enough for the paths below.
struct XmlElement
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    QList<qsizetype> children;
};

// Element 0 stands for the document; empty when the text is not well-formed XML.
QList<XmlElement> xmlTree(const QByteArray& xml)
{
    QList<XmlElement> elements(1);
    QList<qsizetype> open { 0 };
    QXmlStreamReader reader(xml);
    // External entities are never fetched: the reader resolves none.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (elements.size() >= 100000)
                return {};
            elements[open.back()].children.append(elements.size());
            open.append(elements.size());
            elements.append({ reader.name().toString(), reader.attributes(), {}, {} });
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            for (const qsizetype element : open)
                elements[element].text += reader.text();
            break;
        default:
            break;
        }
    }
    return reader.hasError() ? QList<XmlElement>() : elements;
}

const QRegularExpression& xpathSyntax()
{
    static const QRegularExpression syntax(
        QStringLiteral(R"(^((//?)([A-Za-z_][\w.:-]*)(\[(\d+)\])?)+(/@[A-Za-z_][\w.:-]*|/text\(\))?$)"));
    return syntax;
}

void descendants(const QList<XmlElement>& tree, qsizetype from, const QString& name, QList<qsizetype>& into)
{
    for (const qsizetype child : tree[from].children) {
        if (tree[child].name == name)
            into.append(child);
        descendants(tree, child, name, into);
    }
}

} // namespace

QString jsonValue(const QByteArray& json, const QString& path)
{
    const auto steps = jsonSteps(path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!steps || error.error != QJsonParseError::NoError)
        return {};
    QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    for (const JsonStep& step : *steps) {
        if (const auto* key = std::get_if<QString>(&step)) {
            if (!value.isObject() || !value.toObject().contains(*key))
                return {};
            value = value.toObject().value(*key);
        } else {
            const qsizetype index = std::get<qsizetype>(step);
            if (!value.isArray() || index >= value.toArray().size())
                return {};
            value = value.toArray().at(index);
        }
    }
    return jsonText(value);
}

bool isSimpleXPath(const QString& path)
{
    return xpathSyntax().match(path.trimmed()).hasMatch();
}

QString xmlValue(const QByteArray& xml, const QString& path)
{
    if (!isSimpleXPath(path))
        return {};
    const QList<XmlElement> tree = xmlTree(xml);
    if (tree.isEmpty())
        return {};
    static const QRegularExpression step(QStringLiteral(R"((//?)([A-Za-z_][\w.:-]*)(?:\[(\d+)\])?)"));
    QStringView rest = QStringView(path).trimmed();
    QString attribute;
    if (const qsizetype at = rest.lastIndexOf(u"/@"); at >= 0) {
        attribute = rest.mid(at + 2).toString();
        rest = rest.left(at);
    } else if (rest.endsWith(u"/text()")) {
        rest.chop(7);
    }
    QList<qsizetype> nodes { 0 };
    auto steps = step.globalMatch(rest);
    while (steps.hasNext()) {
        const QRegularExpressionMatch match = steps.next();
        const QString name = match.captured(2);
        const qsizetype position = match.captured(3).isEmpty() ? 0 : match.captured(3).toLongLong();
        QList<qsizetype> next;
        for (const qsizetype node : nodes) {
            QList<qsizetype> found;
            if (match.captured(1).size() == 2)
                descendants(tree, node, name, found);
            else
                for (const qsizetype child : tree[node].children)
                    if (tree[child].name == name)
                        found.append(child);
            if (position == 0)
                next += found;
            else if (position <= found.size())
                next.append(found[position - 1]);
        }
        nodes = next;
        if (nodes.isEmpty())
            return {};
    }
    const XmlElement& element = tree[nodes.front()];
    return attribute.isEmpty() ? element.text.trimmed() : element.attributes.value(attribute).toString();
}
