/*
 * Builds the pages in one braced list, whose elements C++ evaluates from left to right, so the
 * order of the rows sets both the order of construction and the order of the returned pointers.
 * Moving a row moves its tab.
 */
#include "pages/all_pages.h"

#include "pages/battery_module_page.h"
#include "pages/event_log_page.h"
#include "pages/gsensor_page.h"
#include "pages/inputs_and_outputs_page.h"
#include "pages/poe_page.h"
#include "pages/power_management_page.h"
#include "pages/system_and_radios_page.h"

namespace morvane::utility {

std::vector<Page*> CreatePages(const PageServices& services, QWidget* parent) {
    return {
        new SystemAndRadiosPage(services, parent),   // "Config 1"
        new InputsAndOutputsPage(services, parent),  // "Config 2"
        new PowerManagementPage(services, parent),   // "Config 3"
        new GSensorPage(services, parent),
        new BatteryModulePage(services, parent),
        new PoePage(services, parent),
        new EventLogPage(services, parent),
    };
}

}  // namespace morvane::utility
