/*
 * Runs one described job from start to finish: Prepare builds a fresh board and host, and Run then
 * obtains the algorithm, initializes it, powers up, performs the operations in order, powers down
 * and destroys it. Program, verify and read go through OverWindows, which hands the image over in
 * pieces. The host and the board collect events, failures and violations along the way, and Run
 * copies them into the result last, once the algorithm is gone.
 */
#include "sim/job/JobRunner.h"

#include <algorithm>
#include <chrono>

#include "FlashAlg.h"
#include "platform/LM_Phapi.h"
#include "sim/nand/NandDevice.h"

namespace sim {

const char* JobOpName(JobOp op) {
    switch (op) {
    case JobOp::IdCheck: return "id_check";
    case JobOp::Erase: return "erase";
    case JobOp::BlankCheck: return "blank_check";
    case JobOp::Program: return "program";
    case JobOp::Verify: return "verify";
    case JobOp::Read: return "read";
    case JobOp::PowerCycle: return "power_cycle";
    }
    return "?";
}

// Features that Initialize need not have asked for yet. FeatureProblems runs before power-up, so
// without this list it would report them as never asked.
const std::vector<std::string>& JobRunner::FeaturesReadLater() {
    static const std::vector<std::string> names = {
        "Hardware ECC",              // verify
        "Fill bad block with zero",  // program
        "Bad Block Flag Type",       // the power-up scan, with a scheme's mark table
        "Special BB flag",           // the same, when "Bad Block Flag Type" is set
        "Debug Messages in Eventlog",  // when the platform layer first sets itself up
        // the power-up, when the XSR and PIA schemes build their partition pages
        "Partition Table Format start size",
    };
    return names;
}

// Compares the features the job sets with those the module has asked for so far, and reports names
// never asked for or asked for as the other type. It is meaningful only after Initialize.
std::vector<FeatureProblem> JobRunner::FeatureProblems(const JobDescription& jobDesc) const {
    std::vector<FeatureProblem> out;
    const auto asked = [&](const std::string& name) -> const FeatureRead* {
        for (const FeatureRead& f : m_host->FeaturesRead())
            if (f.name == name) return &f;
        return nullptr;
    };
    const auto later = [](const std::string& name) {
        const auto& l = FeaturesReadLater();
        return std::find(l.begin(), l.end(), name) != l.end();
    };
    for (const auto& f : jobDesc.features) {
        const FeatureRead* a = asked(f.first);
        // A name on the later list passes as a number without having been asked for.
        if (later(f.first) || (a && a->asNumber)) continue;
        out.push_back({f.first, a ? FeatureProblem::kWantsString : FeatureProblem::kNeverAsked});
    }
    for (const auto& f : jobDesc.stringFeatures) {
        const FeatureRead* a = asked(f.first);
        if (a && a->asString) continue;
        // The later list holds number features, so a string given under one of those names is
        // reported as the wrong type and not as unknown.
        out.push_back({f.first, a || later(f.first) ? FeatureProblem::kWantsNumber : FeatureProblem::kNeverAsked});
    }
    return out;
}

// Each call starts with the devices' fault records cleared, so that a failure is matched with
// what its own call did to the device.
void JobRunner::StageStart() {
    // Sockets without a device are skipped.
    for (u32 i = 0; i < Board::kSockets; ++i)
        if (NandDevice* d = m_board->Device(i)) d->ClearLastFault();
}

JobRunner::JobRunner() = default;
JobRunner::~JobRunner() = default;

void JobRunner::Prepare(const JobDescription& jobDesc) {
    // The old host points to the link and the link refers to the board, so they are torn down in
    // that order before the board is replaced.
    m_host.reset();
    m_link.reset();
    m_board = std::make_unique<Board>();
    if (jobDesc.accelerated)
        m_board->Fpga().SetVersion(kAcceleratedFpga, kAcceleratedRevision);
    else
        m_board->Fpga().SetVersion(kStandardFpga, 0);
    for (u32 i = 0; i < Board::kSockets; ++i) {
        const SocketSetup& s = jobDesc.socketSetups[i];
        if (!s.present) continue;
        NandDevice& dev = m_board->InsertDevice(i, jobDesc.device);
        for (const auto& block : s.contents) dev.WriteBlockRaw(block.first, block.second.data(), block.second.size());
        dev.Inject(s.faults);
    }
    m_link = std::make_unique<BoardHostLink>(*m_board);
    m_host = std::make_unique<SimHost>();
    for (const auto& f : jobDesc.features) m_host->SetFeature(f.first, f.second);
    for (const auto& f : jobDesc.stringFeatures) m_host->SetFeatureString(f.first, f.second);
    for (const auto& f : jobDesc.hostFlags) m_host->SetHostFlag(f.first, f.second);
    if (jobDesc.readIntoImage) {
        // Reads are to land in the image here, so the job gets its own copy and the description's
        // image stays unchanged.
        m_imageCopy = jobDesc.image;
        m_image = m_imageCopy.data();
    } else {
        m_imageCopy.clear();
        // The job's image is used in place, without a copy. OverWindows sends reads to
        // result.readData in this case, so the cast does not make the description's image a read
        // target.
        m_image = const_cast<u8*>(jobDesc.image.data());
    }
    m_imageBytes = jobDesc.image.size();
    const u32 blockBytes = jobDesc.device.BlockBytes();
    m_host->SetImageView(m_image, m_imageBytes, static_cast<u64>(jobDesc.imageFirstBlock) * blockBytes);
    // Rounds up, so a last partial block is selected too: an image of two and a half blocks gives
    // 3.
    const u32 imageBlocks = blockBytes ? static_cast<u32>((jobDesc.image.size() + blockBytes - 1) / blockBytes) : 0;
    // A range given selects exactly its blocks; none given selects the first `all` blocks.
    auto select = [this](u32 kind, const std::optional<std::pair<u32, u32>>& range, u32 all) {
        // With a range, the count of 0 first empties the selection, or blocks outside the range
        // would stay selected. Both ends are included: 4 to 6 selects three blocks.
        m_host->SelectBlocks(kind, range ? 0 : all);
        if (range)
            for (u32 b = range->first; b <= range->second; ++b) m_host->BlockFlagSet(kind, b, true);
    };
    std::optional<std::pair<u32, u32>> programBlocks = jobDesc.programBlocks;
    // An image that starts further up the device moves the default program range with it: 20 image
    // blocks from block 100 on select 100 to 119. An image at block 0 needs no range, since the
    // first imageBlocks blocks are then the right ones.
    if (!programBlocks && jobDesc.imageFirstBlock && imageBlocks)
        programBlocks = std::make_pair(jobDesc.imageFirstBlock, jobDesc.imageFirstBlock + imageBlocks - 1);
    select(BLK_FLAG_PROGRAM, programBlocks, imageBlocks);
    select(BLK_FLAG_ERASE, jobDesc.eraseBlocks, jobDesc.device.blocks);

    const bool program = std::find(jobDesc.operations.begin(), jobDesc.operations.end(), JobOp::Program) != jobDesc.operations.end();
    const bool verify = std::find(jobDesc.operations.begin(), jobDesc.operations.end(), JobOp::Verify) != jobDesc.operations.end();
    // The operation told to the module follows from the list: program with verify, program alone,
    // or verify/read when nothing is programmed. An explicit jobOperation or jobType in the
    // description wins over this.
    u32 jobOp = JOB_OP_VERIFY_READ;
    if (program) jobOp = verify ? JOB_OP_PROGRAM_VERIFY : JOB_OP_PROGRAM;
    if (jobDesc.jobOperation) jobOp = *jobDesc.jobOperation;
    const u32 jobType = jobDesc.jobType ? *jobDesc.jobType : (program ? static_cast<u32>(JOB_TYPE_PROGRAM) : 0u);
    m_host->SetJob(jobOp, jobType);
    m_host->AbortAtCall(jobDesc.abortAtSysEventCall);
    m_host->AttachBoard(m_link.get());
    m_host->SetSocketsInJob(jobDesc.sockets);
    // The single-socket port reads the read DUT (REG_DUT_SEL bits 8-9).
    Fpga& fpga = m_board->Fpga();
    // Only bits 8-9 are replaced and the rest of the register is kept, including the socket gates
    // in bits 12-15. Read socket 2, for example, puts 0x0200 there.
    fpga.SetDutSel(static_cast<u16>((fpga.DutSel() & ~0x0300u) | ((jobDesc.readSocket & 3u) << 8)));
    // The hooks come last, so a test can override whatever was set up above.
    if (jobDesc.prepareBoard) jobDesc.prepareBoard(*m_board);
    if (jobDesc.prepareHost) jobDesc.prepareHost(*m_host);
}

// Walks the image in windows of at most windowBlocks blocks and calls the paging interface once
// for each. Ten blocks in windows of four, with the image starting at block 100, give windows at
// 100, 104 and 108 of 4, 4 and 2 blocks.
int JobRunner::OverWindows(const JobDescription& jobDesc, JobOp op, KSAlgorithm* alg, JobResult& result) {
    AlgImagePaging* paging = FlashAlg64FromKSAlgorithm(alg);
    const u32 blockBytes = jobDesc.device.BlockBytes();
    const u32 imageBlocks = blockBytes ? static_cast<u32>(m_imageBytes / blockBytes) : 0;
    // At least one block per window; with a step of 0 the loop would never advance.
    const u32 per = std::max<u32>(1, jobDesc.windowBlocks);
    const bool intoReadData = op == JobOp::Read && !jobDesc.readIntoImage;
    // Prefilled with 0xFF, so if a window fails, the part not reached reads like erased flash.
    if (intoReadData) result.readData.assign(static_cast<size_t>(imageBlocks) * blockBytes, 0xFF);
    for (u32 held = 0; held < imageBlocks; held += per) {
        const u32 n = std::min(per, imageBlocks - held);
        // held counts blocks within the buffer, first counts blocks on the device; they differ
        // when the image does not start at block 0.
        const u32 first = jobDesc.imageFirstBlock + held;
        u8* base = (intoReadData ? result.readData.data() : m_image) + static_cast<size_t>(held) * blockBytes;
        ImagePageInfo w{};
        w.buf_p = base;
        w.bufEnd_p = base + static_cast<size_t>(n) * blockBytes - 1;  // the window's last byte
        w.imageOffset = first * blockBytes;
        w.startBlk = first;
        w.numBlks = n;
        if (jobDesc.progress)
            jobDesc.progress(std::string(JobOpName(op)) + ": blocks " + std::to_string(first) + "-" +
                          std::to_string(first + n - 1) + " of " + std::to_string(imageBlocks));
        int rc = 0;
        if (op == JobOp::Program) rc = paging->Program(w);
        else if (op == JobOp::Verify) rc = paging->Verify(w);
        else rc = paging->Read(w);
        // The first window that does not return RES_OK ends the operation, and its code becomes
        // the operation's result.
        if (rc != RES_OK) return rc;
    }
    return RES_OK;
}

int JobRunner::RunOperation(JobOp op, const JobDescription& jobDesc, KSAlgorithm* alg, JobResult& result) {
    // An unchecked cast: the algorithm must really be a FlashAlg.
    FlashAlg* flash = static_cast<FlashAlg*>(alg);
    switch (op) {
    // IDCheck answers true for success, the reverse of a result code, so it is translated; the 1
    // makes Run stop before the next operation.
    case JobOp::IdCheck: return flash->IDCheck() ? RES_OK : 1;
    case JobOp::Erase: return flash->Erase();
    case JobOp::BlankCheck: return flash->BlankCheck();
    case JobOp::Program:
    case JobOp::Verify:
    case JobOp::Read: return OverWindows(jobDesc, op, alg, result);
    // Reports RES_OK unless one of the two calls throws.
    case JobOp::PowerCycle:
        alg->PowerDown();
        alg->PowerUp();
        return RES_OK;
    }
    return RES_OK;
}

JobResult JobRunner::Run(const JobDescription& jobDesc) {
    Prepare(jobDesc);
    JobResult result;
    // Declared before module, so the board stays installed until after module has been destroyed
    // on leaving this function.
    Board::Installation installed(*m_board);
    ModuleLink module;
    KSAlgorithm* alg = nullptr;
    // An algorithm supplied by the job is created directly and given the host; otherwise the
    // module is loaded and its handshake yields the algorithm. The two ways need matching clean-up
    // further down.
    if (jobDesc.algorithm) {
        // The platform layer as a load leaves it: not set up, no host registered.
        LM_Phapi::m_initialized = false;
        LM_Phapi::m_flashapi_p = nullptr;
        alg = jobDesc.algorithm();
        if (alg) alg->ProgApiPtrSet(m_host.get());
    } else {
        module.Load();
        alg = module.Handshake(m_host.get());
    }
    result.handshake = alg != nullptr;
    result.timing = jobDesc.device.timing.preset;
    // Times from Nanoseconds are simulated board time; only the steady_clock reading around each
    // operation is real elapsed time.
    const u64 jobStart = m_board->Nanoseconds();
    // Modelled time since `from`.
    const auto since = [this](u64 from) { return m_board->Nanoseconds() - from; };
    if (alg) {
        // Names the step in progress, so that an exception can be reported with the place it came
        // from.
        std::string stage = "Initialize";
        // True from the return of PowerUp until the final PowerDown returns; it decides whether
        // the clean-up after an error still has to power down.
        bool powered = false;
        try {
            StageStart();
            alg->Initialize();
            if (jobDesc.checkFeaturesAsked) result.featureProblems = FeatureProblems(jobDesc);
            // With feature problems found, the job ends before the device is powered, but the
            // algorithm is still destroyed below.
            if (result.featureProblems.empty()) {
                stage = "PowerUp";
                StageStart();
                u64 t = m_board->Nanoseconds();
                alg->PowerUp();
                result.powerUpNs = since(t);
                powered = true;
                for (JobOp op : jobDesc.operations) {
                    stage = JobOpName(op);
                    if (jobDesc.progress) jobDesc.progress(stage);
                    StageStart();
                    const auto start = std::chrono::steady_clock::now();
                    t = m_board->Nanoseconds();
                    const int rc = RunOperation(op, jobDesc, alg, result);
                    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                    result.operations.push_back({JobOpName(op), rc, took.count(), since(t)});
                    // A failing code skips the remaining operations but is not an error: the
                    // normal PowerDown still follows and result.error stays empty.
                    if (rc != RES_OK) break;  // no socket is left, or the operator aborted
                }
                stage = "PowerDown";
                StageStart();
                t = m_board->Nanoseconds();
                alg->PowerDown();
                result.powerDownNs = since(t);
                powered = false;
            }
        } catch (const ProgApiError&) {
            // Copied now, because a second error in the PowerDown below would overwrite the host's
            // record.
            result.error = m_host->LastError();
            result.errorStage = stage;
        }
        if (powered) {
            // The host always switches the sockets off, even after an error.
            try {
                alg->PowerDown();
            } catch (const ProgApiError&) {
            }
        }
        // Destruction has to match the way the algorithm was obtained.
        if (jobDesc.algorithm) {
            KSAlgorithm::AlgorithmDestruct(alg);
            result.destroyed = true;
        } else {
            result.destroyed = module.Destroy();
        }
    }
    module.Unload();
    result.jobNs = since(jobStart);
    result.alignedBufferEmpty = LM_Phapi::pPSCurPtrNum == 0;
    result.inJob = m_host->InJobMask();
    result.failed = m_host->FailedMask();
    result.failures = m_host->Failures();
    result.eventLog = m_host->EventLog();
    result.eventTicks = m_host->EventTicks();
    result.featuresRead = m_host->FeaturesRead();
    result.violations = m_board->Violations();
    result.warnings = m_board->Warnings();
    // Read only after the algorithm is destroyed, so memory it frees on its way out is not counted
    // as a leak.
    result.memoryProblems = m_host->MemoryProblems();
    return result;
}

}  // namespace sim
