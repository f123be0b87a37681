#pragma once
#include <ostream>
#include <string>

namespace nandprog {

// Exit status: 0 all active sockets passed, 1 some socket failed, 2 the job was rejected, the
// module raised an error or the outputs could not be written.
int RunJobCommand(const std::string& jobPath, const std::string& outDir, bool fullDump, std::ostream& out,
                  std::ostream& err);

// One line per registered scheme: ID in hex, a tab, the display name; sorted by ID.
int ListSchemesCommand(std::ostream& out);

}  // namespace nandprog
