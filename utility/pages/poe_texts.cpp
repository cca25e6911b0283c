#include "pages/poe_texts.h"

#include "board_vocabulary/poe.h"
#include "text_rules.h"

namespace morvane::utility {
namespace v = vocabulary;
namespace {

// The page's name of a detection or class code: the board's, with code 0 spelled
// "Unknow" as the page always has; a code the board leaves unnamed reads empty.
QString CodeText(std::span<const std::string_view> names, int code) {
    if (code == 0) return QStringLiteral("Unknow");
    const auto name = v::NameOf(names, code);
    return name ? ViewText(*name) : QString();
}

}  // namespace

QString PowerStateText(uint8_t states, int port) {
    return v::PoePortPowered(states, port) ? QStringLiteral("Power on") : QStringLiteral("Power off");
}

QString FormatLinkStatus(uint8_t status) {
    return CodeText(v::kPoeDetections, v::PoeDetectionCode(status)) + QStringLiteral(", ") +
           CodeText(v::kPoeClasses, v::PoeClassCode(status));
}

}  // namespace morvane::utility
