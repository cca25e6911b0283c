// Writes the installed agent.conf (every key commented out at its default) and the
// journal's catalog of the agent's messages, from the agent's own rows.
#include "agent_config.h"
#include "journal_messages.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    using namespace morvane::agent;
    if (argc != 3) {
        std::cerr << "usage: write_agent_files AGENT.CONF CATALOG\n";
        return 2;
    }
    std::ofstream conf(argv[1]);
    conf << DefaultConfigText();
    std::ofstream catalog(argv[2]);
    catalog << "# The journal messages of morvane-agent (journalctl -x explains them).\n";
    for (const MessageRow& row : MessageRows()) {
        catalog << "\n-- " << row.id << "\nSubject: " << row.subject << "\nDefined-By: morvane-agent\n"
                << "Support: man:morvane-agent(8)\n\n"
                << row.explanation << "\n";
    }
    return conf && catalog ? 0 : 1;
}
