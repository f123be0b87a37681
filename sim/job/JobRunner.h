// Runs a whole job the way the host software does: loads the module, does the handshake,
// Initialize, PowerUp, the job's operations over image windows, PowerDown and the destroy
// request, and collects what a production engineer wants to see afterwards.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/Board.h"
#include "sim/board/BoardHostLink.h"
#include "sim/host/SimHost.h"
#include "sim/job/ModuleLink.h"
#include "sim/nand/NandDescription.h"
#include "sim/nand/NandFaults.h"

namespace sim {

// PowerCycle: PowerDown and PowerUp between two device cycles on the same devices.
enum class JobOp { IdCheck, Erase, BlankCheck, Program, Verify, Read, PowerCycle };
const char* JobOpName(JobOp op);

struct SocketSetup {
    bool present = true;
    NandFaults faults;
    // Blocks the device holds before the job (physical block, BlockBytes() bytes as ReadBlockRaw
    // gives them), stored before the faults so that the faults' marks apply on top.
    std::vector<std::pair<u32, std::vector<u8>>> contents;
};

struct JobDescription {
    std::vector<u8> image;  // pages of main and spare bytes, block by block, words high byte first
    // The image block `image` starts at: the host holds only the end of a full-size image and
    // hands windows from there on (0: the image from block 0).
    u32 imageFirstBlock = 0;
    std::vector<JobOp> operations{JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify};
    u8 sockets = 0xF;       // bit i = socket index i (host socket 4-i)
    u32 readSocket = 0;     // socket index Read reads
    u32 windowBlocks = 16;  // image blocks per window handed to Program, Verify and Read
    bool accelerated = false;
    std::map<std::string, u32> features;
    std::map<std::string, std::string> stringFeatures;
    std::map<u32, int> hostFlags;
    std::array<SocketSetup, 4> socketSetups{};
    NandDescription device = NandDescription::ThisDevice();
    u32 abortAtSysEventCall = 0;  // 0 = the operator never aborts
    // The job record's operation (JOB_OP_*); unset: from the operations (program and verify: 10).
    std::optional<u32> jobOperation;
    // Blocks [first, last] selected for programming; unset: the blocks the image holds.
    std::optional<std::pair<u32, u32>> programBlocks;
    // Blocks [first, last] selected for erasing; unset: every block of the device.
    std::optional<std::pair<u32, u32>> eraseBlocks;
    // The job type (JOB_TYPE_PROGRAM or 0); unset: a program job when Program is among the
    // operations.
    std::optional<u32> jobType;
    // Told what the job is doing, before each operation and each window.
    std::function<void(const std::string&)> progress;
    // Read delivers into the job's image, as a host that reads a master device does, so the
    // operations after it work with what was read (readData then stays empty).
    bool readIntoImage = false;
    // Runs once the devices sit in their sockets, before the module is loaded.
    std::function<void(Board&)> prepareBoard;
    // Runs once the host holds the job's settings and block selection, before the module is
    // loaded: a selection of several ranges, a smaller work space.
    std::function<void(SimHost&)> prepareHost;
    // Builds the algorithm in place of the module's device entry point (a test-only device
    // description); the runner then registers the host and destroys the algorithm itself, as
    // the module's process would.
    std::function<KSAlgorithm*()> algorithm;
    // Once Initialize has run, before any device is powered, erased or programmed: stop the job
    // when a feature given here is one the module did not ask for, or asked for as the other
    // type (featureProblems tells which).
    bool checkFeaturesAsked = false;
};

// A feature of the job that the module cannot have taken as given.
struct FeatureProblem {
    enum Why { kNeverAsked, kWantsNumber, kWantsString };
    std::string name;
    Why why = kNeverAsked;
};

struct OperationResult {
    std::string name;
    int code = 0;
    double seconds = 0;  // wall-clock time of the call
    u64 ns = 0;          // modelled time the operation took on the programmer
};

struct JobResult {
    bool handshake = false;
    std::vector<OperationResult> operations;
    std::optional<HostErrorRecord> error;  // the module raised an error; the job stopped there
    std::string errorStage;                // the call that raised it
    u8 inJob = 0;
    u8 failed = 0;
    std::vector<FailureRecord> failures;
    std::vector<std::string> eventLog;
    std::vector<u64> eventTicks;           // the bus cycle of each entry
    std::vector<FeatureRead> featuresRead;
    std::vector<FeatureProblem> featureProblems;  // non-empty: the job stopped after Initialize
    std::vector<u8> readData;              // what Read delivered
    std::vector<std::string> violations;   // protocol violations the board recorded
    // What the devices were made to do that datasheets forbid but a format may do on purpose.
    std::vector<std::string> warnings;
    // Modelled time on the programmer at the devices' timing preset: power-up (scan included),
    // power-down (its scan included), and the whole job from Initialize to the end.
    std::string timing;
    u64 powerUpNs = 0;
    u64 powerDownNs = 0;
    u64 jobNs = 0;
    std::vector<std::string> memoryProblems;
    bool destroyed = false;
    bool alignedBufferEmpty = false;

    bool SocketPassed(u32 index) const { return ((inJob >> index) & 1) && !((failed >> index) & 1); }
};

class JobRunner {
public:
    static constexpr u16 kStandardFpga = 0x0010;
    static constexpr u16 kAcceleratedFpga = 0xF111;
    static constexpr u8 kAcceleratedRevision = 6;

    JobRunner();
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    JobResult Run(const JobDescription& jobDesc);

    // Features the module reads only after Initialize, and only on some paths (all numbers): the
    // check counts them as asked for, so that giving one is never mistaken for a typo.
    static const std::vector<std::string>& FeaturesReadLater();

    // The board keeps the devices after the job, so their contents can be looked at.
    Board& GetBoard() { return *m_board; }
    SimHost& Host() { return *m_host; }

private:
    void Prepare(const JobDescription& jobDesc);
    int RunOperation(JobOp op, const JobDescription& jobDesc, KSAlgorithm* alg, JobResult& result);
    int OverWindows(const JobDescription& jobDesc, JobOp op, KSAlgorithm* alg, JobResult& result);
    std::vector<FeatureProblem> FeatureProblems(const JobDescription& jobDesc) const;
    void StageStart();

    std::unique_ptr<Board> m_board;
    std::unique_ptr<BoardHostLink> m_link;
    std::unique_ptr<SimHost> m_host;
    // The image the windows and the host's image calls reach: the job's own bytes, as a host's
    // windows are its own buffer, so that it is held once; a copy only where a Read delivers
    // into it (the job's stays as given).
    std::vector<u8> m_imageCopy;
    u8* m_image = nullptr;
    size_t m_imageBytes = 0;
};

}  // namespace sim
