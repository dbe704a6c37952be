// Parses arbitrary bytes as a style sheet and checks the messages and the parsed lists.
#include "platform/markdown/StyleSheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Limits {
    int lines;
};

// Runs during the parse. The context is the Limits of the current input, so its line count must be
// complete before parsing starts.
void onError(const char *message, int line, void *context)
{
    check(message != nullptr && message[0] != '\0');
    check(line >= 1 && line <= static_cast<Limits *>(context)->lines);
}

void checkList(const pmh_style_attribute *list, bool editorRule)
{
    for (const pmh_style_attribute *a = list; a; a = a->next) {
        const bool inRange = a->lang_element_type >= 0 && a->lang_element_type < pmh_NUM_LANG_TYPES;
        // Holds when exactly one of the two is true: an editor rule has a type outside the
        // language range, an element rule one inside it.
        check(inRange != editorRule);
        check(a->type >= pmh_attr_type_foreground_color && a->type <= pmh_attr_type_other);
        // Relies on the enum placing the colour attributes up to the caret colour; value is read
        // as a colour for these only.
        if (a->type <= pmh_attr_type_caret_color) {
            for (int component : {a->value.color.red, a->value.color.green, a->value.color.blue,
                                  a->value.color.alpha})
                check(component >= 0 && component <= 255);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    Limits limits{1};
    // An upper bound for line numbers: CR and LF each add one, so "a\r\nb" allows 3. Like the
    // parser's C string, it ends at the first NUL.
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i)
        limits.lines += text[i] == '\n' || text[i] == '\r';
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet(text.c_str(), onError, &limits);
    check(sheet != nullptr);
    checkList(sheet->editor_styles, true);
    checkList(sheet->editor_current_line_styles, true);
    checkList(sheet->editor_selection_styles, true);
    for (const pmh_style_attribute *list : sheet->element_styles)
        checkList(list, false);
    return 0;
}
