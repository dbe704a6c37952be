/*
 * Turns change logs and snapshots into checked byte strings and back, names the files that hold
 * them and puts such files on disk in one step. encode and decode mirror each other: both take the
 * type of an attribute from the model, because the bytes themselves do not name it. decode tests
 * the signature, the length and the digest before it parses anything, then reads the log's own
 * fields and last its record changes. The file names carry kind and sequence, so a folder can be
 * surveyed without opening its logs.
 */
#include "platform/recordstore/SyncChangeLog.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/recordstore/ManagedObjectModel.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Eight bytes long, so the digest fills bytes 8 to 39 and the payload starts at byte 40. decode
// finds the parts by these two lengths; changing either makes files already written unreadable.
const QByteArray kSignature("JMSYNC1\n");
const int kChecksumSize = 32;
// decode compares this for equality, so raising it makes logs with the earlier number unreadable
// as well as logs with a later one.
const int kFormatVersion = 1;

// Converts by the model's type, not by the type the QVariant happens to hold. A value QVariant
// cannot convert becomes that type's default, such as 0 for an Integer, whereas an invalid value
// is written as null and stays distinct from it.
QCborValue encodeValue(const QVariant &value, AttributeType type)
{
    if (!value.isValid())
        return QCborValue(QCborValue::Null);
    switch (type) {
    case AttributeType::String:
        return value.toString();
    case AttributeType::Integer:
        return value.toLongLong();
    case AttributeType::Boolean:
        return value.toBool();
    case AttributeType::Double:
        return value.toDouble();
    case AttributeType::Date:
        // Whole milliseconds since 1970 in UTC: one and a half seconds after the epoch is stored
        // as 1500. The time zone of the QDateTime is not kept, and decodeValue gives the date back
        // in UTC.
        return value.toDateTime().toMSecsSinceEpoch();
    case AttributeType::Binary:
        return value.toByteArray();
    case AttributeType::Transformable:
        return KeyedArchive::archivedData(value);
    }
    return QCborValue(QCborValue::Null);
}

// The result has two levels: an empty optional means the value does not fit the type, while an
// optional holding an invalid QVariant means the property was stored as null. Callers must test
// the optional before they look at the QVariant.
std::optional<QVariant> decodeValue(const QCborValue &value, AttributeType type)
{
    if (value.isNull())
        return QVariant();
    switch (type) {
    case AttributeType::String:
        return value.isString() ? std::optional(QVariant(value.toString())) : std::nullopt;
    case AttributeType::Integer:
        return value.isInteger() ? std::optional(QVariant(qint64(value.toInteger())))
                                 : std::nullopt;
    case AttributeType::Boolean:
        return value.isBool() ? std::optional(QVariant(value.toBool())) : std::nullopt;
    case AttributeType::Double:
        // An integer also fits a Double, so a stored 3 is read as 3.0 rather than refused.
        return value.isDouble() || value.isInteger() ? std::optional(QVariant(value.toDouble()))
                                                     : std::nullopt;
    case AttributeType::Date:
        return value.isInteger() ? std::optional(QVariant(
                                       QDateTime::fromMSecsSinceEpoch(value.toInteger(), Qt::UTC)))
                                 : std::nullopt;
    case AttributeType::Binary:
        return value.isByteArray() ? std::optional(QVariant(value.toByteArray())) : std::nullopt;
    case AttributeType::Transformable:
        if (!value.isByteArray())
            return std::nullopt;
        if (const std::optional<QVariant> archived = KeyedArchive::unarchive(value.toByteArray()))
            return *archived;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace SyncLogFormat {

QByteArray encode(const SyncChangeLog &log, const ManagedObjectModel &model)
{
    QCborMap seen;
    for (auto it = log.seen.begin(); it != log.seen.end(); ++it)
        seen.insert(it.key(), it.value());
    QCborArray changes;
    for (const SyncRecordChange &change : log.changes) {
        const EntityDescription *entity = model.entity(change.entity);
        // Without its entity the types of the values are unknown, so the whole change is left out,
        // deletions included.
        if (!entity)
            continue;
        QCborMap record{{QStringLiteral("e"), change.entity},
                        {QStringLiteral("id"), change.identity}};
        if (change.kind == SyncRecordChange::Kind::Delete) {
            record.insert(QStringLiteral("del"), true);
            // A zero clock is left out to save space. decode reads the missing key as 0 again,
            // which clockOf resolves to the log's own clock.
            if (change.clock)
                record.insert(QStringLiteral("c"), change.clock);
        } else {
            QCborArray values;
            for (const SyncPropertyValue &v : change.values) {
                QCborValue encoded;
                if (const AttributeDescription *a = entity->attribute(v.name))
                    encoded = encodeValue(v.value, a->type);
                else if (entity->relationship(v.name))
                    encoded = v.value.isValid() ? QCborValue(v.value.toString())
                                                : QCborValue(QCborValue::Null);
                else
                    continue;
                // An entry is [name, value] or [name, value, clock]. The clock has to stay last,
                // since decode reads the three by position and takes a missing third element as 0.
                QCborArray entry{v.name, encoded};
                if (v.clock)
                    entry.append(v.clock);
                values.append(entry);
            }
            record.insert(QStringLiteral("v"), values);
        }
        changes.append(record);
    }
    const QCborMap root{
        {QStringLiteral("format"), kFormatVersion},
        {QStringLiteral("kind"), log.kind == SyncChangeLog::Kind::Snapshot
                                     ? QStringLiteral("snapshot")
                                     : QStringLiteral("changes")},
        {QStringLiteral("device"), log.device},
        {QStringLiteral("sequence"), log.sequence},
        {QStringLiteral("clock"), log.clock},
        {QStringLiteral("seen"), seen},
        {QStringLiteral("changes"), changes},
    };
    // The digest covers the encoded bytes, so decode can check them as they are, without having to
    // reproduce the same encoding.
    const QByteArray payload = root.toCborValue().toCbor();
    return kSignature + QCryptographicHash::hash(payload, QCryptographicHash::Sha256) + payload;
}

// Damage to the file or a value of the wrong type fails the whole log, and no partial result is
// returned. Entities and properties missing from the model are skipped instead, so a log from a
// device with a newer model can still be read.
std::optional<SyncChangeLog> decode(const QByteArray &data, const ManagedObjectModel &model,
                                    QString *problem)
{
    const auto fail = [&](const QString &why) -> std::optional<SyncChangeLog> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!data.startsWith(kSignature))
        return fail(QStringLiteral("not a change log"));
    // A file of exactly 40 bytes passes here with an empty payload; the later checks deal with it.
    // The test keeps the digest below from being taken from fewer than 32 bytes.
    if (data.size() < kSignature.size() + kChecksumSize)
        return fail(QStringLiteral("cut short"));
    const QByteArray payload = data.mid(kSignature.size() + kChecksumSize);
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) !=
        data.mid(kSignature.size(), kChecksumSize))
        return fail(QStringLiteral("checksum mismatch (incomplete or damaged)"));
    QCborParserError parseError;
    // A payload that is valid CBOR but not a map becomes an empty map, whose missing format reads
    // as 0 and is refused below.
    const QCborMap root = QCborValue::fromCbor(payload, &parseError).toMap();
    if (parseError.error != QCborError::NoError)
        return fail(parseError.errorString());
    if (root.value(QStringLiteral("format")).toInteger() != kFormatVersion)
        return fail(QStringLiteral("unknown format %1")
                        .arg(root.value(QStringLiteral("format")).toInteger()));

    SyncChangeLog log;
    log.kind = root.value(QStringLiteral("kind")).toString() == QLatin1String("snapshot")
                   ? SyncChangeLog::Kind::Snapshot
                   : SyncChangeLog::Kind::Changes;
    log.device = root.value(QStringLiteral("device")).toString();
    log.sequence = root.value(QStringLiteral("sequence")).toInteger();
    log.clock = root.value(QStringLiteral("clock")).toInteger();
    // Missing keys read as an empty string or 0, so this one test catches absent as well as bad
    // fields. Sequences start at 1, and a log clock of 0 would leave clockOf with nothing to fall
    // back on.
    if (log.device.isEmpty() || log.sequence < 1 || log.clock < 1)
        return fail(QStringLiteral("no device, sequence or clock"));
    const QCborMap seen = root.value(QStringLiteral("seen")).toMap();
    for (auto it = seen.begin(); it != seen.end(); ++it)
        log.seen.insert(it.key().toString(), it.value().toInteger());
    const QCborArray changes = root.value(QStringLiteral("changes")).toArray();
    log.changes.reserve(changes.size());
    for (const QCborValue &item : changes) {
        const QCborMap record = item.toMap();
        SyncRecordChange change;
        change.entity = record.value(QStringLiteral("e")).toString();
        change.identity = record.value(QStringLiteral("id")).toString();
        const EntityDescription *entity = model.entity(change.entity);
        // Tested before the entity, so a change without an identity fails the log even when its
        // entity is unknown and would have been skipped.
        if (change.identity.isEmpty())
            return fail(QStringLiteral("a change without a record identity"));
        if (!entity)
            continue; // an entity of a newer model
        if (record.value(QStringLiteral("del")).toBool()) {
            change.kind = SyncRecordChange::Kind::Delete;
            change.clock = record.value(QStringLiteral("c")).toInteger();
            log.changes.append(std::move(change));
            continue;
        }
        for (const QCborValue &entryValue : record.value(QStringLiteral("v")).toArray()) {
            const QCborArray entry = entryValue.toArray();
            SyncPropertyValue value;
            value.name = entry.at(0).toString();
            value.clock = entry.at(2).toInteger();
            if (const AttributeDescription *a = entity->attribute(value.name)) {
                const std::optional<QVariant> decoded = decodeValue(entry.at(1), a->type);
                // One misfit refuses the log as a whole; dropping just this property would let the
                // log count as applied with a change missing.
                if (!decoded)
                    return fail(QStringLiteral("%1.%2 has a value of the wrong type")
                                    .arg(change.entity, value.name));
                value.value = *decoded;
            } else if (const RelationshipDescription *r = entity->relationship(value.name);
                       r && !r->toMany) {
                // Anything but a string leaves the value invalid, which stands for a relationship
                // with no destination.
                if (entry.at(1).isString())
                    value.value = entry.at(1).toString();
            } else {
                continue; // a property of a newer model
            }
            change.values.append(std::move(value));
        }
        log.changes.append(std::move(change));
    }
    return log;
}

QString fileName(SyncChangeLog::Kind kind, qint64 sequence)
{
    // Padding to 12 digits makes names of one kind sort by sequence, and parseFileName accepts
    // exactly 12.
    const QString number = QStringLiteral("%1").arg(sequence, 12, 10, QLatin1Char('0'));
    return kind == SyncChangeLog::Kind::Snapshot ? QStringLiteral("snapshot-%1.jmsnap").arg(number)
                                                 : QStringLiteral("%1.jmlog").arg(number);
}

std::optional<std::pair<SyncChangeLog::Kind, qint64>> parseFileName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(\\d{12})\\.jmlog|snapshot-(\\d{12})\\.jmsnap)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    // Just one of the two groups takes part in a match, and the other has length 0, so a filled
    // first group means a change log.
    if (match.capturedLength(1) > 0)
        return std::pair{SyncChangeLog::Kind::Changes, match.captured(1).toLongLong()};
    return std::pair{SyncChangeLog::Kind::Snapshot, match.captured(2).toLongLong()};
}

// Returns false with the system's reason in `problem` on failure, after removing the temporary
// file if it was created. A file already at `path` stays untouched until the rename replaces it.
bool writeAtomically(const QString &path, const QByteArray &data, QString *problem)
{
    const QFileInfo info(path);
    // The same folder keeps the rename within one file system, which rename needs. A name such as
    // ".000000000042.jmlog.tmp" does not match parseFileName, so one left by a crash is not taken
    // for a log.
    const QString temporary = info.dir().filePath(QStringLiteral(".%1.tmp").arg(info.fileName()));
    const auto fail = [&](const QString &what) {
        if (problem)
            *problem = QStringLiteral("%1 %2: %3")
                           .arg(what, path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(QStringLiteral("cannot create"));
    qint64 written = 0;
    while (written < data.size()) {
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
        // byte 4 and asks for 6. A call interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // close and unlink can set errno themselves, so the first cause is put back for
            // `fail`, which reads errno for its message.
            const int saved = errno;
            ::close(fd);
            ::unlink(temporaryName.constData());
            errno = saved;
            return fail(QStringLiteral("cannot write"));
        }
        written += n;
    }
    // The data must be on the disk before the rename; otherwise a power cut could leave the final
    // name on an incomplete file. close runs even after a failed fsync, and in that case the fsync
    // error is the one reported.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        const int saved = synced ? errno : syncError;
        ::unlink(temporaryName.constData());
        errno = saved;
        return fail(QStringLiteral("cannot flush"));
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(temporaryName.constData());
        errno = saved;
        return fail(QStringLiteral("cannot rename into place"));
    }
    // The rename itself reaches the disk with its folder.
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, because the complete file already stands under its final
    // name.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace SyncLogFormat
