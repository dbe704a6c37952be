#pragma once

#include <QString>
#include <QVariantList>

// The YAML reader behind the front-matter lookup: a thin layer over libyaml that reads every
// scalar as a string, whatever its tag or look ("1", "true" and "~" stay text). Mappings become
// QVariantMap (non-scalar keys are skipped), sequences QVariantList, scalars QString.
namespace YamlReader {

// The documents of `yaml` in order, up to the first that fails to parse or whose aliases nest
// deeper or expand larger than any front matter needs (a document that refers to itself, a
// "billion laughs" blow-up). Text without a document gives an empty list.
QVariantList documents(const QString &yaml);

} // namespace YamlReader
