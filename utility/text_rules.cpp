#include "text_rules.h"

namespace morvane::utility {

QString EnableStateText(int value) {
    static const char* const kTexts[] = {"Disable", "Enable"};
    return TableText(kTexts, value);
}

}  // namespace morvane::utility
