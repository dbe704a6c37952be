/*
 * Cuts the front matter off the head of a string with a regular expression and has libyaml parse
 * the block between the delimiters. Each YAML document loaded is converted recursively from
 * libyaml's node table into QVariant values that own their data, so the document can be deleted at
 * once. A conversion that fails at any depth gives up its whole document.
 */
#include "editor/FrontMatter.h"

#include "editor/IcuRegex.h"
#include "editor/Lookup.h"

#include <QVariantMap>

#include <yaml.h>

namespace YamlReader {

namespace {

// Aliases make a document a graph; these bounds stop its expansion into a tree.
constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 100000;

// Converts one document. The node count runs across the whole conversion, so one instance must not
// be used for a second document.
class DocumentConverter {
public:
    explicit DocumentConverter(yaml_document_t *document) : m_document(document) {}

    std::optional<QVariant> convert(int nodeId, int depth)
    {
        // An alias is just the id of a node met before, so that node is converted and counted
        // again at each use. A node that contains itself recurses until the depth passes 64.
        yaml_node_t *node = yaml_document_get_node(m_document, nodeId);
        if (!node || depth > kMaxDepth || ++m_nodes > kMaxNodes)
            return std::nullopt;
        switch (node->type) {
        case YAML_SCALAR_NODE:
            return scalar(node);
        case YAML_SEQUENCE_NODE: {
            QVariantList list;
            for (yaml_node_item_t *item = node->data.sequence.items.start;
                 item < node->data.sequence.items.top; ++item) {
                std::optional<QVariant> value = convert(*item, depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(std::move(*value));
            }
            return list;
        }
        case YAML_MAPPING_NODE: {
            QVariantMap map;
            for (yaml_node_pair_t *pair = node->data.mapping.pairs.start;
                 pair < node->data.mapping.pairs.top; ++pair) {
                yaml_node_t *key = yaml_document_get_node(m_document, pair->key);
                // The value is converted before the key's type is looked at, so even a pair
                // skipped for its non-scalar key counts towards the limits and can fail the
                // document.
                std::optional<QVariant> value = convert(pair->value, depth + 1);
                if (!key || !value)
                    return std::nullopt;
                // For a repeated key, insert() replaces the earlier value.
                if (key->type == YAML_SCALAR_NODE)
                    map.insert(scalar(key), std::move(*value));
            }
            return map;
        }
        case YAML_NO_NODE:
            break;
        }
        return std::nullopt;
    }

private:
    static QString scalar(const yaml_node_t *node)
    {
        // The length is passed along because a scalar may hold NUL characters.
        return QString::fromUtf8(reinterpret_cast<const char *>(node->data.scalar.value),
                                 qsizetype(node->data.scalar.length));
    }

    yaml_document_t *m_document;
    int m_nodes = 0;
};

} // namespace

QVariantList documents(const QString &yaml)
{
    // The parser keeps a pointer to these bytes and does not copy them, so they must live until it
    // is deleted.
    const QByteArray utf8 = yaml.toUtf8();
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser))
        return {};
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(utf8.constData()),
                                 size_t(utf8.size()));
    QVariantList result;
    for (;;) {
        yaml_document_t document;
        if (!yaml_parser_load(&parser, &document))
            break; // a parse error ends the reading; what was read so far stands
        yaml_node_t *root = yaml_document_get_root_node(&document);
        if (!root) {
            // The empty document that marks the end of the stream.
            yaml_document_delete(&document);
            break;
        }
        // Node ids in libyaml start at 1, and the first is the root.
        std::optional<QVariant> value = DocumentConverter(&document).convert(1, 0);
        // Deleted before the result is checked, so that a failed conversion frees the document
        // too.
        yaml_document_delete(&document);
        if (!value)
            break;
        result.append(std::move(*value));
    }
    yaml_parser_delete(&parser);
    return result;
}

} // namespace YamlReader

namespace Lookup {

std::optional<QVariant> frontMatter(const QString &string, quint64 *length)
{
    // Set first, so that each early return below leaves 0.
    if (length)
        *length = 0;
    // Without AnchorsMatchLines, ^ matches at the start of the string alone. The lazy group may
    // span lines and stops at the first line that begins with a closing delimiter.
    static const IcuRegex delimited(QStringLiteral("^-{3}\n(.*?\n)((?:-{3})|(?:\\.{3}))"),
                                    IcuRegex::DotMatchesLineSeparators);
    const std::optional<PatternMatch> match = delimited.firstMatch(string);
    if (!match)
        return std::nullopt;
    const QVariantList documents = YamlReader::documents(match->captured(string, 1));
    if (documents.isEmpty())
        return std::nullopt;
    // For "---\na: 1\n---\nText" the captured block is "a: 1\n" and the length 4 + 5 + 3 = 12; the
    // line feed after the closing delimiter is not counted.
    if (length)
        *length = quint64(match->rangeAt(0).end());
    return documents.first();
}

} // namespace Lookup
