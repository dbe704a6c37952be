#include "library/MarkdownConverter.h"

#include "platform/foundation/ResourceBundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MarkdownConverter", text);
}

} // namespace

namespace MarkdownConverter {

QString scriptPath(const ResourceBundle &bundle)
{
    return bundle.pathForResource(QStringLiteral("Markdown"), QStringLiteral("pl"));
}

ExportResult<QString> convert(const QString &markdown, const QString &scriptPath)
{
    using Result = ExportResult<QString>;
    if (scriptPath.isEmpty() || !QFileInfo(scriptPath).isFile())
        return Result::failure(tr("The Markdown converter is missing from the application."));

    QProcess process;
    process.setProgram(scriptPath);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return Result::failure(
            tr("The Markdown converter could not be started: %1.").arg(process.errorString()));

    // QProcess writes the queued input whenever the pipe takes more and reads the output
    // whenever some is ready, both inside waitForFinished, so neither pipe can fill up and
    // block the script while the other waits.
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(-1);

    if (process.exitStatus() != QProcess::NormalExit)
        return Result::failure(tr("The Markdown converter stopped unexpectedly."));
    if (process.exitCode() != 0)
        return Result::failure(
            tr("The Markdown converter failed (exit status %1).").arg(process.exitCode()));

    const QByteArray output = process.readAllStandardOutput();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString html = decoder(output);
    if (decoder.hasError())
        return Result::failure(tr("The Markdown converter gave text that is not UTF-8."));
    return html;
}

} // namespace MarkdownConverter
