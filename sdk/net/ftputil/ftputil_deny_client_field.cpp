/*
 * Narrows a view of the line step by step and copies only the final piece into *pField.
 */
#include "ftputil_internal.h"

namespace orva::ftputil {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool DenyClientField(std::string_view line, std::string *pField)
{
    const size_t first = line.find(':');
    if (first == std::string_view::npos) {
        return false;
    }
    // For "ALL: "host1" : deny" the view becomes " "host1" ", then ""host1"" and at last "host1".
    std::string_view field = line.substr(first + 1);
    const size_t second = field.find(':');
    if (second != std::string_view::npos) {
        field = field.substr(0, second);
    }
    while (!field.empty() && IsBlank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && IsBlank(field.back())) {
        field.remove_suffix(1);
    }
    // The size test keeps a lone quote, which is both front and back, from counting as a pair.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
    }
    pField->assign(field);
    return true;
}

}  // namespace orva::ftputil
