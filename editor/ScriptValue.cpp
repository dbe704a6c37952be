#include "editor/ScriptValue.h"

#include "editor/JavaScriptCoreTimeLimit.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

namespace {

struct ContextRelease {
    void operator()(JSGlobalContextRef context) const { JSGlobalContextRelease(context); }
};
struct StringRelease {
    void operator()(JSStringRef string) const { JSStringRelease(string); }
};
using ContextHandle = std::unique_ptr<std::remove_pointer_t<JSGlobalContextRef>, ContextRelease>;
using StringHandle = std::unique_ptr<std::remove_pointer_t<JSStringRef>, StringRelease>;

StringHandle scriptString(const QString &text)
{
    return StringHandle(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()),
                                                     size_t(text.size())));
}

QByteArray utf8Of(JSStringRef string)
{
    QByteArray buffer(qsizetype(JSStringGetMaximumUTF8CStringSize(string)), Qt::Uninitialized);
    const size_t written = JSStringGetUTF8CString(string, buffer.data(), size_t(buffer.size()));
    // `written` counts the terminating zero byte, which is no part of the text.
    buffer.truncate(written > 0 ? qsizetype(written) - 1 : 0);
    return buffer;
}

} // namespace

std::optional<QVariant> JSONObjectFromScriptVariable(const QString &script,
                                                     const QString &variableName,
                                                     std::chrono::milliseconds timeLimit)
{
    if (script.isEmpty())
        return std::nullopt;

    // Each call gets a global context (and global object) of its own, so no script state
    // survives between calls. The contexts share one group, made once and kept for the run:
    // its virtual machine is costly to build, and tearing one down from our side of the
    // library trips the sanitizers' type checks on the library's objects.
    static const JSContextGroupRef group = JSContextGroupCreate();
    const std::chrono::duration<double> seconds = timeLimit;
    JSContextGroupSetExecutionTimeLimit(group, seconds.count(), nullptr, nullptr);
    const ContextHandle context(JSGlobalContextCreateInGroup(group, nullptr));
    if (!context)
        return std::nullopt;

    JSValueRef exception = nullptr;
    {
        const StringHandle source = scriptString(script);
        JSEvaluateScript(context.get(), source.get(), nullptr, nullptr, 0, &exception);
    }
    if (exception)
        return std::nullopt;

    const StringHandle name(JSStringCreateWithUTF8CString(variableName.toUtf8().constData()));
    const JSValueRef value = JSObjectGetProperty(
        context.get(), JSContextGetGlobalObject(context.get()), name.get(), &exception);
    if (exception || !value)
        return std::nullopt;
    const StringHandle json(JSValueCreateJSONString(context.get(), value, 0, &exception));
    if (exception || !json)
        return std::nullopt;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8Of(json.get()), &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray()))
        return std::nullopt;
    return document.toVariant();
}
