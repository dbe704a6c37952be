#pragma once

#include <QString>

// Starting a program at login: an XDG autostart entry named after the program's identifier
// in $XDG_CONFIG_HOME/autostart, which desktop sessions run when the user logs in.
namespace LoginItem {

// The entry's file for an identifier ("<identifier>.desktop").
QString entryPath(const QString &identifier);

// Writes (atomically) or removes the entry; `command` is the program and its arguments.
// False, with a log line, when the entry could not be written or removed.
bool setEnabled(const QString &identifier, bool enabled, const QStringList &command,
                const QString &name);

// Whether the entry exists and the session will run it (not hidden, not switched off).
bool isEnabled(const QString &identifier);

// One Exec argument quoted as desktop entries require.
QString quotedExecArgument(const QString &argument);

} // namespace LoginItem
