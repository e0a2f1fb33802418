#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct HttpReply;

// What a template's functions read: the picture's file name while the request is made, and the reply once
// it has come.
struct TemplateContext
{
    QString fileName;
    // The text of a text or address upload; pictures have none.
    QString input;
    QString requestUrl;
    // Null while the request is being made.
    const HttpReply* reply = nullptr;
};

// A text of an uploader file with its functions: "{json:data.link}", "{regex:pattern|1}",
// "{random:a|b}"… A brace that does not open a known function's name (the braces of a JSON body) is text;
// a backslash keeps the next brace, bar or backslash as text.
class UploadTemplate
{
public:
    // Where the template is used: the request may not read a reply it has not had yet.
    enum class Use { Request, Reply };

    UploadTemplate();
    ~UploadTemplate();
    UploadTemplate(const UploadTemplate& other);
    UploadTemplate& operator=(const UploadTemplate& other);
    UploadTemplate(UploadTemplate&&) noexcept;
    UploadTemplate& operator=(UploadTemplate&&) noexcept;

    // The template in `text`; empty with `error` set when it uses a function Lumetra does not have, one
    // that does not fit `use`, or the wrong number of arguments.
    static std::optional<UploadTemplate> parse(const QString& text, Use use, QString* error);

    // The text with every function's value in its place; a value that cannot be found (a JSON path absent
    // from the reply, a pattern that does not match) is empty. Never throws.
    QString evaluate(const TemplateContext& context) const;
    bool isEmpty() const;

private:
    friend class TemplateBuilder;
    struct Piece;
    std::vector<Piece> m_pieces;
};

// The value at a JSON path ("data.link", "files[0].url", "$.data['link']") in `json`: a string as it is, a
// number or truth value as written, an object or array as compact JSON; empty when absent.
QString jsonValue(const QByteArray& json, const QString& path);
// The text or attribute at a simple XPath ("/rsp/image/url", "//url", "/a/b[2]/@href", ".../text()");
// empty when absent or not XML.
QString xmlValue(const QByteArray& xml, const QString& path);
// Whether `path` is an XPath xmlValue can follow.
bool isSimpleXPath(const QString& path);
