#include "platform/markdown/ElementListsBuilder.h"
#include "platform/markdown/MarkdownElements.h"

pmh_ElementListsPtr pmh_parse_markdown(const char *, int)
{
    pmh_ElementListsBuilder builder;
    return builder.finish();
}
