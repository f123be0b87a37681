/*
 * Prints each registered scheme on its own line as hex id, tab and name; id 5 gives 0x05.
 */
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "tools/nandprog/Commands.h"

namespace nandprog {

int ListSchemesCommand(std::ostream& out) {
    for (const auto& s : BadBlockMgr::RegisteredSchemesGet()) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(s.id));
        out << id << '\t' << s.name << '\n';
    }
    return 0;
}

}  // namespace nandprog
