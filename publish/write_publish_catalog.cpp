// Writes the journal's catalog of morvane-publish's messages from the publisher's own rows.
#include "publish_log.h"

#include <fstream>
#include <iostream>

// Turns each row from EntryRows() into one catalog entry in the file named by the argument. The
// exit status is 2 for a wrong argument count and 1 when the stream has failed.
int main(int argc, char** argv) {
    using namespace morvane::publish;
    if (argc != 2) {
        std::cerr << "usage: write_publish_catalog CATALOG\n";
        return 2;
    }
    std::ofstream catalog(argv[1]);
    catalog << "# The journal messages of morvane-publish (journalctl -x explains them).\n";
    for (const EntryRow& row : EntryRows()) {
        // The blank line ends the header fields; what follows it is the explanation.
        catalog << "\n-- " << row.id << "\nSubject: " << row.subject << "\nDefined-By: morvane-publish\n"
                << "Support: man:morvane-publish(8)\n\n"
                << row.explanation << "\n";
    }
    return catalog ? 0 : 1;
}
