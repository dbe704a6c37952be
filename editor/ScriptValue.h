#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

// How long a script may run before it is stopped: far beyond what defining a value takes, and
// short enough that a script that never ends cannot freeze the application.
inline constexpr std::chrono::milliseconds kScriptTimeLimit{5000};

// Runs `script` in a fresh JavaScript context (no objects beyond the language's own) and
// returns the global variable `variableName` through its JSON text: an object as QVariantMap,
// an array as QVariantList. Nothing for an empty script, a script that throws or runs out of
// time, or a variable that is undefined, a function or a plain value.
std::optional<QVariant>
JSONObjectFromScriptVariable(const QString &script, const QString &variableName,
                             std::chrono::milliseconds timeLimit = kScriptTimeLimit);
