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
    // The text directly inside, the children, and where in that text each child stands: the whole text is
    // read from the three.
    QString ownText;
    QList<qsizetype> children;
    QList<qsizetype> childOffsets;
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
            elements[open.back()].childOffsets.append(elements[open.back()].ownText.size());
            open.append(elements.size());
            elements.append({ reader.qualifiedName().toString(), reader.attributes(), {}, {}, {} });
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

// The element's text with its descendants', in document order.
QString wholeText(const QList<XmlElement>& tree, qsizetype element)
{
    struct Step
    {
        qsizetype element;
        qsizetype child;
        qsizetype at;
    };
    QString text;
    QList<Step> open { { element, 0, 0 } };
    while (!open.isEmpty()) {
        const Step step = open.takeLast();
        const XmlElement& current = tree[step.element];
        if (step.child == current.children.size()) {
            text += QStringView(current.ownText).mid(step.at);
            continue;
        }
        const qsizetype offset = current.childOffsets[step.child];
        text += QStringView(current.ownText).mid(step.at, offset - step.at);
        open.append({ step.element, step.child + 1, offset });
        open.append({ current.children[step.child], 0, 0 });
    }
    return text;
}

// The nodes with all of their descendants, each once, in document order: where "//" looks for children.
QList<qsizetype> selvesAndDescendants(const QList<XmlElement>& tree, const QList<qsizetype>& nodes)
{
    QList<bool> seen(tree.size(), false);
    QList<qsizetype> pending = nodes;
    while (!pending.isEmpty()) {
        const qsizetype next = pending.takeLast();
        if (seen[next])
            continue;
        seen[next] = true;
        pending += tree[next].children;
    }
    QList<qsizetype> found;
    for (qsizetype i = 0; i < seen.size(); ++i)
        if (seen[i])
            found.append(i);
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
        const QList<qsizetype> parents
            = match.captured(1).size() == 2 ? selvesAndDescendants(tree, nodes) : nodes;
        QList<qsizetype> next;
        for (const qsizetype parent : parents) {
            qsizetype seen = 0;
            for (const qsizetype child : tree[parent].children)
                if (tree[child].name == name && (position == 0 || ++seen == position))
                    next.append(child);
        }
        // Document order: the first match is the one the text nearest the top gives.
        std::sort(next.begin(), next.end());
        nodes = next;
        if (nodes.isEmpty())
            return {};
    }
    const XmlElement& element = tree[nodes.front()];
    return attribute.isEmpty() ? wholeText(tree, nodes.front()).trimmed()
                               : element.attributes.value(attribute).toString();
}
