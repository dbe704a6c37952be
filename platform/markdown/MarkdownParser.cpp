/*
 * Turns Markdown text into element lists in two passes that write to one builder: the inline pass
 * needs the references and regions that the block pass has collected.
 */
#include "platform/markdown/BlockParser.h"
#include "platform/markdown/CodePointIndex.h"
#include "platform/markdown/ElementListsBuilder.h"
#include "platform/markdown/InlineParser.h"
#include "platform/markdown/MarkdownElements.h"

#include <string_view>

pmh_ElementListsPtr pmh_parse_markdown(const char *text, int)
{
    std::string_view markdown = text ? std::string_view(text) : std::string_view();
    if (markdown.substr(0, 3) == "\xEF\xBB\xBF")
        markdown.remove_prefix(3);

    pmh_ElementListsBuilder builder;
    markdown::BlockParser blocks(markdown, builder);
    blocks.parse();
    markdown::InlineParser inlines(markdown, blocks.references(), builder);
    for (const markdown::InlineRegion &region : blocks.regions())
        inlines.parse(region);

    // Positions are mapped once, after both passes, and count from behind a leading byte-order
    // mark because `markdown` no longer includes it.
    const markdown::CodePointIndex index(markdown);
    if (!index.isIdentity()) {
        builder.mapPositions([&index](pmh_Element &e) {
            e.pos = index.at(e.pos);
            e.end = index.at(e.end);
        });
    }
    return builder.finish();
}
