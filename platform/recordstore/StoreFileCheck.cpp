#include "platform/recordstore/StoreFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace StoreFileCheck {

namespace {

constexpr int kHeaderSize = 100;
constexpr int kWalHeaderSize = 32;
constexpr int kFrameHeaderSize = 24;
constexpr quint32 kWalMagic = 0x377f0682;

quint32 bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

// The WAL's running checksum over `size` bytes (a multiple of 8), words read in the byte order
// the WAL's magic names.
void checksum(const char *data, qsizetype size, bool bigEndianWords, quint32 *s0, quint32 *s1)
{
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        quint32 x0;
        quint32 x1;
        if (bigEndianWords) {
            x0 = bigEndian32(data + i);
            x1 = bigEndian32(data + i + 4);
        } else {
            std::memcpy(&x0, data + i, 4);
            std::memcpy(&x1, data + i + 4, 4);
        }
        *s0 += x0 + *s1;
        *s1 += x1 + *s0;
    }
}

Finding damaged(const QString &reason)
{
    return {Verdict::Damaged, reason, false};
}

// Walks the frames: a frame that fails its checksum ends what SQLite reads. When a commit frame
// of the same generation follows it, a save that completed would be dropped: the WAL is
// damaged. Otherwise the WAL merely ends in a transaction whose write never completed (frames
// of an unfinished transaction may reach the disk in any order when the power fails).
Finding checkWal(const QString &walPath)
{
    QFile wal(walPath);
    if (!wal.exists() || wal.size() < kWalHeaderSize)
        return {};
    if (!wal.open(QIODevice::ReadOnly))
        return {}; // SQLite reports what it cannot read
    const QByteArray bytes = wal.readAll();
    const char *header = bytes.constData();
    const quint32 magic = bigEndian32(header);
    if ((magic & ~1u) != kWalMagic)
        return {}; // not a WAL SQLite would use: it starts a new one
    const bool bigEndianWords = (magic & 1u) != 0;
    const quint32 pageSize = bigEndian32(header + 8);
    quint32 s0 = 0;
    quint32 s1 = 0;
    checksum(header, 24, bigEndianWords, &s0, &s1);
    if (s0 != bigEndian32(header + 24) || s1 != bigEndian32(header + 28))
        return {}; // an invalid header: SQLite ignores the whole WAL, which held nothing valid
    const quint32 salt1 = bigEndian32(header + 16);
    const quint32 salt2 = bigEndian32(header + 20);
    const qsizetype frameSize = kFrameHeaderSize + qsizetype(pageSize);
    qsizetype offset = kWalHeaderSize;
    for (; offset + frameSize <= bytes.size(); offset += frameSize) {
        const char *frame = header + offset;
        if (bigEndian32(frame + 8) != salt1 || bigEndian32(frame + 12) != salt2)
            return {}; // frames of an earlier generation: the current one ended cleanly here
        checksum(frame, 8, bigEndianWords, &s0, &s1);
        checksum(frame + kFrameHeaderSize, qsizetype(pageSize), bigEndianWords, &s0, &s1);
        if (s0 != bigEndian32(frame + 16) || s1 != bigEndian32(frame + 20))
            break;
    }
    if (offset >= bytes.size())
        return {};
    for (qsizetype later = offset + frameSize; later + frameSize <= bytes.size();
         later += frameSize) {
        const char *frame = header + later;
        const bool commits = bigEndian32(frame + 4) != 0;
        if (commits && bigEndian32(frame + 8) == salt1 && bigEndian32(frame + 12) == salt2)
            return damaged(QStringLiteral("a page of its journal (at byte %1) is damaged, and "
                                          "saves written after it would be lost")
                               .arg(offset));
    }
    Finding finding;
    finding.tornTail = true;
    return finding;
}

} // namespace

Finding check(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // SQLite reports why it cannot be opened
    const QByteArray header = file.read(kHeaderSize);
    const qint64 size = file.size();
    if (header.size() < kHeaderSize || !header.startsWith(QByteArrayLiteral("SQLite format 3")))
        return {Verdict::NotSqlite, QStringLiteral("it is not an SQLite database"), false};
    const quint32 rawPageSize = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return damaged(QStringLiteral("its header is damaged"));
    if (size % pageSize != 0)
        return damaged(QStringLiteral("it ends in the middle of a page (%1 bytes, pages of %2)")
                           .arg(size)
                           .arg(pageSize));
    // The page count in the header is valid when written with the change counter beside it.
    const quint32 pages = bigEndian32(header.constData() + 28);
    if (pages != 0 &&
        bigEndian32(header.constData() + 92) == bigEndian32(header.constData() + 24) &&
        size < qint64(pages) * pageSize)
        return damaged(
            QStringLiteral("it is cut short (%1 of %2 pages)").arg(size / pageSize).arg(pages));
    return checkWal(path + QStringLiteral("-wal"));
}

} // namespace StoreFileCheck
