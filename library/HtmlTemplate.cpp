/*
 * Fills an HTML page template with a title and a body. The result of path is meant for read, which
 * turns an empty path, an I/O error or bad UTF-8 into a failure; page then passes the loaded text
 * to format together with its two objects. Nothing is kept between calls, and each failure carries
 * a translated message.
 */
#include "library/HtmlTemplate.h"

#include "platform/foundation/ResourceBundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("HtmlTemplate", text);
}

} // namespace

namespace HtmlTemplate {

QString path(const ResourceBundle &bundle)
{
    return bundle.pathForResource(QStringLiteral("HTMLTemplate"), QStringLiteral("html"));
}

ExportResult<QString> read(const QString &path)
{
    using Result = ExportResult<QString>;
    // An empty path is how path reports a missing resource, so it gets its own message instead of
    // a file error.
    if (path.isEmpty())
        return Result::failure(tr("The page template is missing from the application."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::failure(
            tr("The page template could not be read: %1.").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a truncated template
    // would pass as complete.
    if (file.error() != QFileDevice::NoError)
        return Result::failure(
            tr("The page template could not be read: %1.").arg(file.errorString()));
    // Stateless makes a sequence cut off at the end of the input count as an error. Decoding
    // happens on conversion to QString, so hasError means something only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return Result::failure(tr("The page template is not UTF-8 text."));
    return text;
}

ExportResult<QString> format(const QString &format, const QStringList &objects)
{
    using Result = ExportResult<QString>;
    const auto damaged = [] {
        return Result::failure(tr("The page template is damaged: its slots do not match."));
    };
    QString out;
    // Enough for the whole result unless a numbered slot repeats an object; then the string simply
    // grows.
    qsizetype capacity = format.size();
    for (const QString &object : objects)
        capacity += object.size();
    out.reserve(capacity);
    std::vector<bool> used(std::size_t(objects.size()), false);
    qsizetype next = 0; // the object of the next unnumbered slot
    const qsizetype length = format.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        if (i + 1 >= length)
            return damaged();
        const QChar directive = format.at(i + 1);
        if (directive == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        qsizetype index = -1;
        qsizetype end = i + 1;
        if (directive == QLatin1Char('@')) {
            index = next++;
        } else {
            // "%<n>$@"
            qsizetype number = 0;
            // Stopping once number reaches 1000 keeps it at 9999 or below, so a long run of digits
            // cannot overflow it.
            while (end < length && format.at(end).isDigit() && number < 1000)
                number = number * 10 + format.at(end++).digitValue();
            // For "%2$@" at i = 0, end stops at 2 on the "$", index becomes 1, and end moves to 3,
            // the "@", where the loop resumes.
            if (end == i + 1 || number == 0 || end + 1 >= length ||
                format.at(end) != QLatin1Char('$') || format.at(end + 1) != QLatin1Char('@'))
                return damaged();
            index = number - 1;
            ++end;
        }
        if (index >= objects.size())
            return damaged();
        out.append(objects.at(index));
        used[std::size_t(index)] = true;
        i = end;
    }
    for (const bool slotFilled : used)
        if (!slotFilled)
            return damaged();
    return out;
}

ExportResult<QString> page(const QString &pageTemplate, const QString &title, const QString &body)
{
    // Only the title is escaped; the body is inserted as markup, so its caller must supply
    // finished HTML.
    return format(pageTemplate, {title.toHtmlEscaped(), body});
}

} // namespace HtmlTemplate
