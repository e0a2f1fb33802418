// The paths a template reads a reply by: JSON paths and simple XPaths.

#include "UploadTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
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
        // Whole numbers exactly, ids of nineteen digits too.
        constexpr qint64 NotWhole = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(NotWhole);
        return whole != NotWhole ? QString::number(whole) : QString::number(value.toDouble(), 'g', 17);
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
    // The text directly inside, and the children, in order; an element's whole text is read from both.
    QString ownText;
    QList<qsizetype> children;
};

// Element 0 stands for the document; empty when the text is not well-formed XML or nests absurdly deep.
QList<XmlElement> xmlTree(const QByteArray& xml)
{
    QList<XmlElement> elements(1);
    QList<qsizetype> open { 0 };
    QXmlStreamReader reader(xml);
    // External entities are never fetched: the reader resolves none.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (elements.size() >= 100000 || open.size() > 256)
                return {};
            elements[open.back()].children.append(elements.size());
            open.append(elements.size());
            elements.append({ reader.qualifiedName().toString(), reader.attributes(), {}, {} });
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            elements[open.back()].ownText += reader.text();
            break;
        default:
            break;
        }
    }
    return reader.hasError() ? QList<XmlElement>() : elements;
}

// The element's own text and all of its descendants', in document order.
QString wholeText(const QList<XmlElement>& tree, qsizetype element)
{
    QString text;
    QList<qsizetype> pending { element };
    while (!pending.isEmpty()) {
        const qsizetype next = pending.takeLast();
        text += tree[next].ownText;
        for (auto child = tree[next].children.crbegin(); child != tree[next].children.crend(); ++child)
            pending.append(*child);
    }
    return text;
}

// The element with all of its descendants: where "//" looks for children.
QList<qsizetype> selfAndDescendants(const QList<XmlElement>& tree, qsizetype element)
{
    QList<qsizetype> found;
    QList<qsizetype> pending { element };
    while (!pending.isEmpty()) {
        const qsizetype next = pending.takeLast();
        found.append(next);
        pending += tree[next].children;
    }
    return found;
}

const QRegularExpression& xpathSyntax()
{
    static const QRegularExpression syntax(
        QStringLiteral(R"(^((//?)([A-Za-z_][\w.:-]*)(\[(\d+)\])?)+(/@[A-Za-z_][\w.:-]*|/text\(\))?$)"));
    return syntax;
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
        // "//a[2]" is every a that is the second a of its parent, as in XPath.
        QList<qsizetype> parents = nodes;
        if (match.captured(1).size() == 2) {
            parents.clear();
            for (const qsizetype node : nodes)
                parents += selfAndDescendants(tree, node);
            std::sort(parents.begin(), parents.end());
            parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        }
        QList<qsizetype> next;
        for (const qsizetype parent : parents) {
            qsizetype seen = 0;
            for (const qsizetype child : tree[parent].children)
                if (tree[child].name == name && (position == 0 || ++seen == position))
                    next.append(child);
        }
        nodes = next;
        if (nodes.isEmpty())
            return {};
    }
    const XmlElement& element = tree[nodes.front()];
    return attribute.isEmpty() ? wholeText(tree, nodes.front()).trimmed()
                               : element.attributes.value(attribute).toString();
}
