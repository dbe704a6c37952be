#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Substring tests for CONTAINS. Without regard to case means: the haystack, case folded code
// point by code point over all of Unicode, contains the case-folded needle ("ÄPFEL" finds
// "äpfel"). The same rule runs in memory and inside SQL, so both sides agree.
namespace TextSearch {

struct Needle {
    QString text;
    QString folded;
    QByteArray utf8;
    QByteArray foldedUtf8;
    bool foldedIsAscii = false;
};

Needle prepare(const QString &needle);

// The text as matching without regard to case compares it: case folded code point by code
// point (the search index keeps texts in this form).
QString fold(const QString &text);

// An empty needle matches nothing.
bool contains(QStringView haystack, const Needle &needle, bool caseInsensitive);
bool containsUtf8(const char *haystack, qsizetype size, const Needle &needle, bool caseInsensitive);

} // namespace TextSearch
