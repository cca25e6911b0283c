/*
 * Builds two controls: a "Status :" caption and the field that the caption is tied to.
 */
#include "pages/config_tab5.h"

namespace morvane::utility {

CDialogConfigTab5::CDialogConfigTab5(QWidget* parent) : Page(parent) {
    Build({{ControlKind::kLabel, kNoId, {274, 37, 26, 8}, QStringLiteral("Status :"), kPlain, kStatusField},
           {ControlKind::kField, kStatusField, {304, 35, 92, 14}}});
}

}  // namespace morvane::utility
