#include "UploadTemplate.h"

#include "platform/HttpClient.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

struct UploadTemplate::Piece
{
    // Literal text, when `function` is empty.
    QString text;
    QString function;
    std::vector<UploadTemplate> arguments;
};

UploadTemplate::UploadTemplate() = default;
UploadTemplate::~UploadTemplate() = default;
UploadTemplate::UploadTemplate(const UploadTemplate& other) = default;
UploadTemplate& UploadTemplate::operator=(const UploadTemplate& other) = default;
UploadTemplate::UploadTemplate(UploadTemplate&&) noexcept = default;
UploadTemplate& UploadTemplate::operator=(UploadTemplate&&) noexcept = default;

namespace {

struct Function
{
    QLatin1StringView name;
    int fewestArguments;
    int mostArguments;
    bool readsReply;
};

const Function Functions[] = {
    { QLatin1StringView("filename"), 0, 0, false },
    { QLatin1StringView("input"), 0, 0, false },
    { QLatin1StringView("random"), 1, 1000, false },
    { QLatin1StringView("base64"), 1, 1, false },
    { QLatin1StringView("response"), 0, 0, true },
    { QLatin1StringView("responseurl"), 0, 0, true },
    { QLatin1StringView("header"), 1, 1, true },
    { QLatin1StringView("json"), 1, 2, true },
    { QLatin1StringView("xml"), 1, 2, true },
    { QLatin1StringView("regex"), 1, 3, true },
};

const Function* functionNamed(const QString& name)
{
    const auto found = std::find_if(std::begin(Functions), std::end(Functions),
        [&name](const Function& function) { return function.name == name; });
    return found == std::end(Functions) ? nullptr : found;
}

// Functions of the file format that ask the user or chain uploads: an upload here runs unattended.
const QStringList Refused { QStringLiteral("prompt"), QStringLiteral("select"), QStringLiteral("inputbox"),
    QStringLiteral("outputurl") };

// Deep enough for any real file; a deeper one is refused rather than exhausting the stack.
constexpr int MostNesting = 16;

class Parser
{
public:
    Parser(const QString& text, UploadTemplate::Use use) : m_text(text), m_use(use) { }

    QString error() const { return m_error; }

    // Pieces up to the end, or inside a function's arguments up to its next bar or closing brace.
    bool sequence(std::vector<UploadTemplate>& into, int depth);
    bool atEnd() const { return m_at >= m_text.size(); }

private:
    // The function's name at `m_at` (just after a brace) when one follows, else empty.
    QString functionName() const;
    bool function(const QString& name, UploadTemplate& into, int depth);

    const QString& m_text;
    const UploadTemplate::Use m_use;
    qsizetype m_at = 0;
    QString m_error;
};

} // namespace

// Parsing lives in the class so that it may fill in the pieces.
class TemplateBuilder
{
public:
    static void text(UploadTemplate& into, const QString& text)
    {
        if (!into.m_pieces.empty() && into.m_pieces.back().function.isEmpty())
            into.m_pieces.back().text += text;
        else
            into.m_pieces.push_back({ text, {}, {} });
    }
    static void function(UploadTemplate& into, const QString& name, std::vector<UploadTemplate> arguments)
    {
        into.m_pieces.push_back({ {}, name, std::move(arguments) });
    }
};

namespace {

QString Parser::functionName() const
{
    qsizetype end = m_at;
    while (end < m_text.size() && m_text[end].isLetterOrNumber() && m_text[end].unicode() < 128)
        ++end;
    if (end == m_at || end >= m_text.size() || (m_text[end] != u'}' && m_text[end] != u':'))
        return {};
    const QString name = m_text.mid(m_at, end - m_at).toLower();
    // Any other name is text: the "{Lu}" of a pattern, say.
    return functionNamed(name) || Refused.contains(name) ? name : QString();
}

bool Parser::sequence(std::vector<UploadTemplate>& into, int depth)
{
    // At depth 0 there is one template; inside a function, one per argument.
    into.emplace_back();
    // Braces taken as text: their closing ones are text too, not the end of an argument.
    int literalBraces = 0;
    while (!atEnd()) {
        const QChar c = m_text[m_at];
        if (c == u'\\' && m_at + 1 < m_text.size() && QStringView(u"{}|\\").contains(m_text[m_at + 1])) {
            TemplateBuilder::text(into.back(), m_text.at(m_at + 1));
            m_at += 2;
        } else if (c == u'{') {
            ++m_at;
            const QString name = functionName();
            if (name.isEmpty()) {
                ++literalBraces;
                TemplateBuilder::text(into.back(), QStringLiteral("{"));
            } else if (!function(name, into.back(), depth)) {
                return false;
            }
        } else if (c == u'}' && literalBraces > 0) {
            --literalBraces;
            TemplateBuilder::text(into.back(), QStringLiteral("}"));
            ++m_at;
        } else if (depth > 0 && c == u'}') {
            return true;
        } else if (depth > 0 && c == u'|' && literalBraces == 0) {
            ++m_at;
            into.emplace_back();
        } else {
            TemplateBuilder::text(into.back(), QString(c));
            ++m_at;
        }
    }
    if (depth > 0)
        m_error = QStringLiteral("a function is not closed with \"}\"");
    return depth == 0;
}

bool Parser::function(const QString& name, UploadTemplate& into, int depth)
{
    const Function* known = functionNamed(name);
    if (!known) {
        m_error = QStringLiteral("{%1} asks the user or chains uploads, which Lumetra does not do").arg(name);
        return false;
    }
    if (known->readsReply && m_use == UploadTemplate::Use::Request) {
        m_error = QStringLiteral("{%1} reads the reply and cannot be part of the request").arg(name);
        return false;
    }
    if (depth >= MostNesting) {
        m_error = QStringLiteral("functions are nested too deeply");
        return false;
    }
    m_at += name.size();
    std::vector<UploadTemplate> arguments;
    if (m_text[m_at] == u':') {
        ++m_at;
        if (!sequence(arguments, depth + 1))
            return false;
    }
    // The closing brace, which the arguments stopped at.
    ++m_at;
    const int count = int(arguments.size());
    if (count < known->fewestArguments || count > known->mostArguments) {
        m_error = QStringLiteral("{%1} takes %2 to %3 arguments, not %4")
                      .arg(name)
                      .arg(known->fewestArguments)
                      .arg(known->mostArguments)
                      .arg(count);
        return false;
    }
    if (name == QLatin1String("xml")) {
        const QString path = arguments.back().evaluate({});
        if (!arguments.back().isEmpty() && !isSimpleXPath(path)) {
            m_error = QStringLiteral("the XPath \"%1\" is not supported (simple paths only)").arg(path);
            return false;
        }
    }
    TemplateBuilder::function(into, name, std::move(arguments));
    return true;
}

QString header(const HttpReply& reply, const QString& name)
{
    const QByteArray wanted = name.trimmed().toLatin1().toLower();
    for (const QByteArray& line : reply.headers) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == wanted)
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return {};
}

QString regexValue(const QString& subject, const QString& pattern, const QString& group)
{
    // PCRE2's match limit bounds a pattern that backtracks without end to some tens of milliseconds.
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return {};
    const QRegularExpressionMatch match = expression.match(subject);
    if (!match.hasMatch())
        return {};
    bool numbered = false;
    const int number = group.toInt(&numbered);
    if (group.isEmpty())
        return match.captured(0);
    return numbered ? match.captured(number) : match.captured(group);
}

QString replyText(const TemplateContext& context)
{
    return context.reply ? QString::fromUtf8(context.reply->body) : QString();
}

QString evaluateFunction(const QString& name, const QStringList& arguments, const TemplateContext& context)
{
    if (name == QLatin1String("filename"))
        return context.fileName;
    if (name == QLatin1String("input"))
        return context.input;
    if (name == QLatin1String("random"))
        return arguments.at(int(QRandomGenerator::global()->bounded(quint32(arguments.size()))));
    if (name == QLatin1String("base64"))
        return QString::fromLatin1(arguments.front().toUtf8().toBase64());
    if (name == QLatin1String("responseurl"))
        return context.requestUrl;
    if (!context.reply)
        return {};
    if (name == QLatin1String("response"))
        return replyText(context);
    if (name == QLatin1String("header"))
        return header(*context.reply, arguments.front());
    if (name == QLatin1String("json") || name == QLatin1String("xml")) {
        const QByteArray input = arguments.size() == 2 ? arguments.front().toUtf8() : context.reply->body;
        return name == QLatin1String("json") ? jsonValue(input, arguments.back())
                                             : xmlValue(input, arguments.back());
    }
    if (name == QLatin1String("regex")) {
        const bool withInput = arguments.size() == 3;
        const QString subject = withInput ? arguments.front() : replyText(context);
        const QString pattern = arguments.at(withInput ? 1 : 0);
        const QString group = arguments.size() >= 2 ? arguments.back() : QString();
        return regexValue(subject, pattern, group);
    }
    return {};
}

} // namespace

std::optional<UploadTemplate> UploadTemplate::parse(const QString& text, Use use, QString* error)
{
    Parser parser(text, use);
    std::vector<UploadTemplate> parsed;
    if (!parser.sequence(parsed, 0)) {
        if (error)
            *error = parser.error();
        return std::nullopt;
    }
    return std::move(parsed.front());
}

QString UploadTemplate::evaluate(const TemplateContext& context) const
{
    QString result;
    for (const Piece& piece : m_pieces) {
        if (piece.function.isEmpty()) {
            result += piece.text;
            continue;
        }
        QStringList arguments;
        for (const UploadTemplate& argument : piece.arguments)
            arguments.append(argument.evaluate(context));
        result += evaluateFunction(piece.function, arguments, context);
    }
    return result;
}

bool UploadTemplate::isEmpty() const
{
    return m_pieces.empty();
}
