#include "platform/markdown/StyleSheet.h"

void pmh_free_style_sheet(pmh_StyleSheet *sheet)
{
    delete sheet;
}

pmh_StyleSheetPtr pmh_parse_style_sheet(const char *, pmh_stylesheet_error_callback, void *)
{
    return pmh_StyleSheetPtr(new pmh_StyleSheet);
}
