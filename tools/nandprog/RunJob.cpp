#include <toml++/toml.h>

#include <cstring>
#include <string>

#include "FlashAlg.h"
#include "frame/LmModule.h"
#include "sim/host/SimHost.h"
#include "sim/job/ModuleLink.h"
#include "tools/nandprog/Commands.h"

namespace nandprog {

namespace {

std::string RecordText(const u8* p, size_t max) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

// The module's identity as the host reads it from the two records.
void PrintIdentity(std::ostream& out) {
    const std::string settings = RecordText(lm_configuration.data() + 0x44, kLmSettingsAreaBytes);
    const std::string key = "OSE_LM_IDENTITY=";
    const size_t at = settings.find(key);
    out << "module: " << RecordText(algo_signature.data(), 40);
    if (at != std::string::npos) out << ", identity " << settings.substr(at + key.size(), 8);
    out << "\n";
    const std::string sig = RecordText(algo_signature.data() + 40, kAlgoSignatureBytes - 40);
    size_t pos = 0;
    while (pos < sig.size()) {
        const size_t end = sig.find('\n', pos);
        out << "  " << sig.substr(pos, end == std::string::npos ? std::string::npos : end - pos) << "\n";
        if (end == std::string::npos) break;
        pos = end + 1;
    }
}

}  // namespace

int RunJobCommand(const std::string& jobPath, const std::string& outDir, bool fullDump, std::ostream& out,
                  std::ostream& err) {
    (void)outDir;
    (void)fullDump;
    toml::table job;
    try {
        job = toml::parse_file(jobPath);
    } catch (const toml::parse_error& e) {
        err << "nandprog: " << jobPath << ": " << e.description() << "\n";
        return 2;
    }
    for (const auto& kv : job) {
        err << "nandprog: " << jobPath << ": unknown key '" << kv.first.str() << "'\n";
        return 2;
    }

    PrintIdentity(out);
    sim::SimHost host;
    sim::ModuleLink link;
    link.Load();
    KSAlgorithm* alg = link.Handshake(&host);
    if (!alg) {
        err << "nandprog: the module did not answer the handshake (no algorithm)\n";
        return 2;
    }
    out << "handshake: algorithm type " << static_cast<u32>(alg->AlgoTypeGet()) << ", API type "
        << static_cast<u32>(alg->APITypeGet()) << ", " << alg->GetDevParms()->numSectors << " blocks\n";
    const bool destroyed = link.Destroy();
    out << "destroy: " << (destroyed ? "answered" : "no answer") << "\n";
    link.Unload();
    for (const auto& problem : host.MemoryProblems()) err << "nandprog: host memory: " << problem << "\n";
    return destroyed ? 0 : 2;
}

}  // namespace nandprog
