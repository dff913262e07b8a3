/*
 * Passes the command line to runDaemon and returns its exit status.
 */
#include "StewardDNS/Daemon.h"

int main(int argc, char** argv) {
    return steward::dns::runDaemon(std::vector<std::string>(argv, argv + argc));
}
