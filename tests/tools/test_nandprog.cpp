// nandprog as a user runs it: job files in, exit status, summary and outputs out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/nand/NandDevice.h"
#include "tests/tools/nandprog_run.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Sha256.h"

namespace {

namespace fs = std::filesystem;

using nandprogtest::RunResult;

// Drives the nandprog binary end to end: a test writes a job file into its scratch folder, passes
// the path from Job() to Run, then checks the exit status, both streams and the files under --out.
// The base class empties the folder before and after each test, so tests share nothing on disk,
// while runs inside one test do and must clear "out" themselves where old results could mislead.
// The plain TEST cases call the job loader, image generator, hash and job runner in process
// instead. The whole-job tests at the end run a table of scenarios through this same path.
class NandprogTest : public nandprogtest::NandprogRunTest {
protected:
    // The path goes unquoted into a shell command line, so the name must hold no spaces or shell
    // characters. Run does not change directory, so a job file that says "image.bin" relies on
    // relative paths being taken from the job file's own folder.
    std::string Job(const std::string& name = "job.toml") const { return (dir / name).string(); }
};

// 2048 main plus 64 spare bytes, the same page as kDumpPageBytes in nandprog_run.h. Several tests
// below write 2112 out as a literal, so a change of page size has to reach those too.
constexpr u32 kPageBytes = 2112;
// 64 * 2112 = 135168 bytes, the size one block-NNNN.bin file must have and the figure that the
// wrong-size message in the table below quotes.
constexpr u32 kBlockBytes = 64 * kPageBytes;

// Whatever the input, a rejected job names what is wrong, exits 2, runs nothing and writes
// nothing; never a crash or a hang.
TEST_F(NandprogTest, RejectsJobFilesItCannotRunWithTheKeysName) {
    // Opening a FIFO for reading waits for a writer, and there is none here, so the program must
    // look at the file type before it opens the image. If it did not, Run's one-minute limit would
    // end it and the status would not be 2. ASSERT_EQ in a lambda leaves the lambda alone, not the
    // test.
    const auto fifo = [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0); };
    // A sparse file one page larger than the device: refused by its size, never read.
    const auto huge = [](const fs::path& d) {
        // resize_file needs a file that exists, so an empty one is created and closed first.
        std::ofstream(d / "huge.bin").close();
        // 8192 * 135168 = 1107296256 bytes is the whole device, the limit quoted in the expected
        // message; one more page makes 1107298368. Growing the file this way writes no data, so
        // the case stays quick.
        fs::resize_file(d / "huge.bin", 8192ull * kBlockBytes + kPageBytes);
    };
    // Builds a setup step that fills a "before" folder with files of the given names and sizes,
    // all bytes 0xFF. The inner lambda holds its own copy of the list, because it runs long after
    // the braced list in the table row is gone.
    const auto blockFiles = [](std::vector<std::pair<std::string, size_t>> files) {
        return [files](const fs::path& d) {
            fs::create_directories(d / "before");
            for (const auto& f : files) std::ofstream(d / "before" / f.first, std::ios::binary) << std::string(f.second, '\xFF');
        };
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
        std::function<void(const fs::path&)> setup = nullptr;
    } cases[] = {
        {"missing image", "operations = [\"program\"]\n", "image: missing"},
        {"image file absent", "image = \"nothere.bin\"\n", "image: cannot read"},
        {"image is a folder", "image = \".\"\n", "/. is not a regular file"},
        {"image is a FIFO", "image = \"fifo\"\n", "fifo is not a regular file", fifo},
        {"image is a device", "image = \"/dev/zero\"\n", "/dev/zero is not a regular file"},
        {"image larger than the device", "image = \"huge.bin\"\n", "more than 1107296256", huge},
        {"image names no file", "image = \"\"\n", "image: names no file"},
        {"generated image without blocks", "image = { pattern = \"counter\" }\n", "image.blocks: missing"},
        {"unknown key", "image = { blocks = 1 }\ncolour = 3\n", "colour: unknown key"},
        {"unknown key with a suggestion", "image = { blocks = 1 }\noperation = []\n",
         "operation: unknown key (did you mean \"operations\"?)"},
        {"unknown key in a table", "image = { blocks = 1, shape = 2 }\n", "image.shape: unknown key"},
        {"wrong type", "image = { blocks = \"many\" }\n", "image.blocks: must be an integer"},
        {"out of range", "image = { blocks = 1 }\nwindow_blocks = 0\n", "job.toml:2:17: window_blocks: out of range"},
        {"bad pattern", "image = { blocks = 1, pattern = \"zebra\" }\n", "image.pattern: must be one of"},
        {"bad operation", "image = { blocks = 1 }\noperations = [\"polish\"]\n", "operations: entries must be"},
        {"bad socket", "image = { blocks = 1 }\nsockets = [5]\n", "sockets: out of range"},
        {"read socket not active", "image = { blocks = 1 }\nsockets = [1]\nread_socket = 2\n", "read_socket: is not an active socket"},
        {"socket table key", "image = { blocks = 1 }\n[socket.2]\nbad_blockz = [1]\n",
         "socket.2.bad_blockz: unknown key (did you mean \"bad_blocks\"?)"},
        {"socket number", "image = { blocks = 1 }\n[socket.7]\nempty = true\n", "socket.7: host socket numbers are 1 to 4"},
        {"block out of the device", "image = { blocks = 1 }\n[socket.1]\nbad_blocks = [8192]\n", "socket.1.bad_blocks: out of range"},
        {"bad-block extent", "image = { blocks = 1 }\n[socket.1]\nbad_block_extent = \"half\"\n",
         "socket.1.bad_block_extent: must be one of \"word\", \"spare\", \"block\""},
        {"bad-block pages empty", "image = { blocks = 1 }\n[socket.1]\nbad_block_pages = []\n", "socket.1.bad_block_pages: names no page"},
        {"bad-block page past the block", "image = { blocks = 1 }\n[socket.1]\nbad_block_pages = [64]\n",
         "socket.1.bad_block_pages: out of range (0 to 63)"},
        {"bad-block erase", "image = { blocks = 1 }\n[socket.1]\nbad_block_erase = true\n", "socket.1.bad_block_erase: must be a string"},
        {"bad-block table without its block", "image = { blocks = 1 }\n[socket.1]\nbad_blocks = [{ extent = \"word\" }]\n",
         "socket.1.bad_blocks.block: missing"},
        {"bad-block table key", "image = { blocks = 1 }\n[socket.1]\nbad_blocks = [{ block = 2, programs = \"fails\" }]\n",
         "socket.1.bad_blocks.programs: unknown key (did you mean \"program\"?)"},
        {"bad-block entry of another kind", "image = { blocks = 1 }\n[socket.1]\nbad_blocks = [\"two\"]\n",
         "socket.1.bad_blocks: entries must be block numbers or tables"},
        {"timing", "image = { blocks = 1 }\ntiming = \"slow\"\n", "timing: must be one of \"fast\", \"typical\", \"max\""},
        // Without a page a program failure would fail every page of the block.
        {"program failure without a page", "image = { blocks = 1 }\n[socket.1]\nprogram_fail = [{ block = 3 }]\n",
         "socket.1.program_fail.page: missing"},
        {"program failure without a block", "image = { blocks = 1 }\n[socket.1]\nprogram_fail = [{ page = 3 }]\n",
         "socket.1.program_fail.block: missing"},
        {"bit flips without a page", "image = { blocks = 1 }\n[socket.1]\nbit_flips = [{ block = 1, bits = 2 }]\n",
         "socket.1.bit_flips.page: missing"},
        {"fault entry not a table", "image = { blocks = 1 }\n[socket.1]\nbit_flips = [3]\n", "socket.1.bit_flips: entries must be tables"},
        {"feature type", "image = { blocks = 1 }\n[features]\n\"Verify Level\" = 1.5\n", "features.Verify Level: must be an integer or a string"},
        {"host job", "image = { blocks = 1 }\n[host]\njob = \"sing\"\n", "host.job: must be one of"},
        {"selection outside the image", "image = { blocks = 2 }\n[host]\nblocks = [5, 10]\n",
         "host.blocks: [5, 10] reaches past the image (2 blocks)"},
        {"selection reaching past the image", "image = { blocks = 2 }\n[host]\nblocks = [1, 2]\n", "reaches past the image"},
        {"contents of an empty socket", "image = { blocks = 1 }\n[socket.1]\nempty = true\ncontents = \"x\"\n",
         "socket.1: an empty socket has no contents"},
        {"contents folder absent", "image = { blocks = 1 }\n[socket.1]\ncontents = \"before\"\n", "before is not a folder"},
        {"contents block of the wrong size", "image = { blocks = 1 }\n[socket.1]\ncontents = \"before\"\n",
         "block-0003.bin holds 2112 bytes, not a block of 135168", blockFiles({{"block-0003.bin", kPageBytes}})},
        {"contents block outside the device", "image = { blocks = 1 }\n[socket.1]\ncontents = \"before\"\n",
         "block 8192 is outside the device", blockFiles({{"block-8192.bin", kBlockBytes}})},
        {"contents folder of another kind", "image = { blocks = 1 }\n[socket.1]\ncontents = \"before\"\n",
         "report.json is not a block file", blockFiles({{"block-0001.bin", kBlockBytes}, {"report.json", 3}})},
        {"not TOML", "image = = 1\n", "job.toml:1:9: "},
        {"only a bracket", "[", "job.toml"},
        {"a bracket line", "[\n", "job.toml"},
        {"a bracket and an equals sign", "image = { blocks = 1 }\nbad_blocks =. [1]\n", "job.toml"},
        {"a non-ASCII bare key", "\xC3\xA9 = 1\n", "job.toml:1:1: a non-ASCII character"},
        {"a non-ASCII escape in a string", "image = \"\"\"\\\xC3\xA9\"\"\"\n", "job.toml:1:13: a non-ASCII character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each row. A "before" folder left by one row would change what
        // the next reports: a leftover short block-0003.bin could be refused before the file that
        // row is about. It also makes the check for a missing "out" mean this run.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Calling an empty std::function throws, so rows without a setup step must be skipped
        // here. The step has to run after the folder is made again and before the program starts.
        if (c.setup) c.setup(dir);
        Write("job.toml", c.text);
        // --out is given in each case although nothing should be written: it lets the last check
        // tell a job refused up front from one that got as far as creating its output folder.
        const RunResult r = Run("run " + Job() + " --out " + (dir / "out").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing runs: " << r.out;
        EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is written";
    }
}

// Three pages and five bytes, 6341 in all. A file that ends inside a page is refused, while one
// that ends between pages but inside a block is accepted and completed, as
// AnImageOfPartBlocksIsProgrammedWhole shows. The job names no scheme, so the size has to be
// refused before that matters.
TEST_F(NandprogTest, AnImageMustBeWholePages) {
    std::ofstream(dir / "odd.bin", std::ios::binary) << std::string(2112 * 3 + 5, '\xFF');
    Write("job.toml", "image = \"odd.bin\"\n");
    const RunResult r = Run("run " + Job());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not a whole number of 2112-byte pages"), std::string::npos) << r.err;
}

TEST_F(NandprogTest, CommandLineErrorsExitTwoWithTheUsage) {
    Write("job.toml", "image = { blocks = 1 }\n");
    // In order: no command at all, a command without its job file, a valid job with an unknown
    // option, and an unknown command. The job file exists and is valid, so the third case can fail
    // on the option alone.
    for (const std::string& args : std::vector<std::string>{"", "run", "run " + Job() + " --bogus", "frobnicate"}) {
        SCOPED_TRACE(args);
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    }
    // The escaped quotes reach the shell, which turns them into a real empty argument. Without
    // them --out would simply have no value, which is another error than the one checked here.
    const RunResult r = Run("run " + Job() + " --out \"\"");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--out: names no folder"), std::string::npos) << r.err;
}

// Opens the [features] table with scheme 0x01, "Skip Bad Blocks" in the scheme list. It is a bare
// literal so that it can be joined to its neighbours. In TOML everything after it belongs to
// [features] until the next table header, so top-level keys such as sockets or timing must come
// before it and extra features directly after it.
#define SKIP "[features]\n\"Bad block handling type\" = 0x01\n"

// Three failures at three moments: standard output that cannot take the summary, an output folder
// refused before the job, and a block file that cannot be written after the job has run. All three
// exit with 2, the status for a run whose results cannot be used, not 1 as for a failed socket.
TEST_F(NandprogTest, OutputsThatCannotBeWrittenFailTheRun) {
    Write("job.toml", "image = { blocks = 1 }\nsockets = [1]\n" SKIP);
    // A summary that cannot be written.
    EXPECT_EQ(Run("run " + Job(), "/dev/full").status, 2);
    // The RunResult of the run above was a temporary, so the text is read again from the file Run
    // sent stderr to. That has to happen before the next Run, which overwrites the file.
    EXPECT_NE(Slurp(dir / "stderr.txt").find("cannot write standard output"), std::string::npos);

    // An output folder that cannot be made is refused before the job runs.
    Write("taken", "a file where the output directory should be");
    // "taken" is a regular file, so no folder of that name can be made. The empty stdout checked
    // below shows that the refusal came before any operation was reported.
    RunResult r = Run("run " + Job() + " --out " + (dir / "taken").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nandprog: --out " + (dir / "taken").string() + ": "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;

    // A write that fails half-way leaves no report, not even an earlier one that said PASS.
    fs::create_directories(dir / "out" / "socket1" / "block-0000.bin");
    // Plants a report that claims a pass. The folder standing at socket1/block-0000.bin makes the
    // run fail while it writes its dumps, and the planted report must be gone afterwards, or a
    // reader would take the old verdict for this run's. Write creates no folders, so "out" must
    // exist by now.
    Write("out/report.json", "{\"sockets\": [{\"passed\": true}]}");
    r = Run("run " + Job() + " --out " + (dir / "out").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("block-0000.bin is a folder where nandprog writes a file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "report.json"));
}

// An output folder used again shows the new run alone, and nothing is written through a
// symbolic link found in it.
TEST_F(NandprogTest, AReusedOutputFolderShowsThisRunAlone) {
    // The first job leaves more behind than the second writes: four blocks against two, and a
    // read.bin. The second job names no operations and so uses the defaults, which do not include
    // a read; that is what makes a surviving read.bin or block-0003.bin recognisable as stale.
    Write("four.toml", "image = { blocks = 4 }\nsockets = [1, 2]\noperations = [\"erase\", \"program\", \"read\"]\n" SKIP);
    Write("two.toml", "image = { blocks = 2 }\nsockets = [1, 2]\n" SKIP);
    const fs::path out = dir / "out";
    ASSERT_EQ(Run("run " + Job("four.toml") + " --out " + out.string()).status, 0);
    ASSERT_TRUE(fs::exists(out / "socket2" / "block-0003.bin"));
    // Together with the check above, this proves that the stale files were there to begin with;
    // otherwise the checks for their absence at the end would pass for nothing.
    ASSERT_TRUE(fs::exists(out / "read.bin"));

    fs::create_directories(dir / "elsewhere");
    Write("outside.txt", "keep");
    // The real folder has to go before the link takes its name, as a symbolic link cannot be
    // created over an existing entry. The same holds for events.log below.
    fs::remove_all(out / "socket1");
    fs::create_directory_symlink(dir / "elsewhere", out / "socket1");
    fs::remove(out / "events.log");
    fs::create_symlink(dir / "outside.txt", out / "events.log");
    ASSERT_EQ(Run("run " + Job("two.toml") + " --out " + out.string()).status, 0);

    // Had the second run written through the links, its block files would be in "elsewhere" and
    // its log in outside.txt. The links themselves must also be gone, replaced by a real folder
    // and a real file.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(Slurp(dir / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(out / "events.log"));
    EXPECT_FALSE(fs::is_symlink(out / "socket1"));
    EXPECT_FALSE(fs::exists(out / "read.bin")) << "this run did not read";
    for (const char* socket : {"socket1", "socket2"}) {
        std::set<std::string> files;
        // Comparing whole sets of names catches both a missing block and a stale one:
        // block-0002.bin or block-0003.bin from the first run would show up as an extra entry.
        for (const auto& e : fs::directory_iterator(out / socket)) files.insert(e.path().filename().string());
        EXPECT_EQ(files, (std::set<std::string>{"block-0000.bin", "block-0001.bin"})) << socket;
    }
}

// Checks the generator in process for its three patterns over two blocks, that is 128 pages. A
// mark anywhere in a generated image could be taken for a bad block, so the whole 64-byte spare
// area must read 0xFF, not just the mark word.
TEST(JobFile, GeneratedImagesCarryNoBadBlockMarks) {
    const sim::NandDescription dev = sim::NandDescription::ThisDevice();
    for (const char* pattern : {"random", "counter", "erased"}) {
        const std::vector<u8> img = nandprog::GenerateImage(dev, 2, pattern, 5);
        ASSERT_EQ(img.size(), 2u * 64u * 2112u);
        // Stays true while every main byte seen so far is 0xFF. It is gathered over all 128 pages
        // and compared once per pattern, so "erased" must be blank throughout and the other two
        // must not be.
        bool mainAllFF = true;
        std::set<std::string> pages;
        for (u32 page = 0; page < 128; ++page) {
            const u8* p = img.data() + page * 2112;
            for (u32 i = 2048; i < 2112; ++i) ASSERT_EQ(p[i], 0xFF) << pattern << " page " << page;
            for (u32 i = 0; i < 2048; ++i) mainAllFF = mainAllFF && p[i] == 0xFF;
            // The set holds the main area of each page by value, so two equal pages collapse into
            // one entry and the count falls below 128. Distinct pages are what lets a test notice
            // data written to the wrong page.
            pages.insert(std::string(p, p + 2048));
        }
        EXPECT_EQ(mainAllFF, std::string(pattern) == "erased") << pattern;
        if (std::string(pattern) != "erased") {
            EXPECT_EQ(pages.size(), 128u) << pattern << ": every page differs";
        }
    }
    // The counter names its page in its first words: block, then page, high byte first.
    const std::vector<u8> counter = nandprog::GenerateImage(dev, 2, "counter", 5);
    // Page 9 of block 1 is page 64 + 9 = 73 of the image and starts at byte 154176. Its first two
    // words are block 1 and page 9, high byte first, hence 0, 1, 0, 9.
    const u8* page = counter.data() + (64 + 9) * 2112;
    EXPECT_EQ((std::vector<u8>(page, page + 4)), (std::vector<u8>{0, 1, 0, 9}));
    // The same seed must give the same image and another seed another one. WholeJobTest depends on
    // this when it generates an example job's image a second time to compare it with the dumps.
    EXPECT_EQ(nandprog::GenerateImage(dev, 1, "random", 5), nandprog::GenerateImage(dev, 1, "random", 5));
    EXPECT_NE(nandprog::GenerateImage(dev, 1, "random", 5), nandprog::GenerateImage(dev, 1, "random", 6));
}

TEST(Sha256, KnownDigests) {
    const std::string abc = "abc";
    // 56 bytes: the length no longer fits the block, so the padding takes a second one.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // A null pointer with length zero has to be accepted, since an empty buffer may hand over just
    // that; the hash must not touch the data in this case.
    EXPECT_EQ(nandprog::Sha256Hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(nandprog::Sha256Hex(reinterpret_cast<const u8*>(abc.data()), abc.size()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(nandprog::Sha256Hex(reinterpret_cast<const u8*>(two.data()), two.size()),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Loads one job file that uses most keys and inspects the resulting description without running
// anything. The rule behind most of the indexes is that host socket n has index 4 - n, so
// [socket.2] is socketSetups[2], [socket.3] is socketSetups[1] and [socket.4] is socketSetups[0].
TEST_F(NandprogTest, JobFileKeysReachTheJob) {
    Write("job.toml",
          "image = { blocks = 2, pattern = \"counter\" }\n"
          "operations = [\"erase\", \"program\", \"read\"]\n"
          "sockets = [2, 3]\nread_socket = 3\nwindow_blocks = 1\nfpga = \"accelerated\"\ntiming = \"max\"\n"
          "[features]\n\"Bad block handling type\" = 0x01\n\"Some Name\" = \"text\"\n"
          "[host]\njob = \"program\"\nbyte_order = 1\nblocks = [0, 1]\n"
          "[socket.2]\nbad_blocks = [5, 6]\nbad_block_mark = 0x00FF\nprogram_fail = [{ block = 7, page = 3 }]\n"
          "erase_fail = [9]\nbit_flips = [{ block = 1, page = 2, bits = 3 }]\ndevice_id = 0xB4\nstuck_busy = \"erase\"\n"
          "[socket.3]\nbad_blocks = [4, { block = 8, extent = \"block\", erase = \"fails\", pages = [63] }]\n"
          "bad_block_extent = \"word\"\nbad_block_pages = [0, 62, 63, 62]\nbad_block_erase = \"succeeds\"\n"
          "bad_block_program = \"succeeds\"\n"
          "[socket.4]\nempty = true\n");
    const nandprog::JobFile job = nandprog::LoadJobFile(Job());
    const sim::JobDescription& s = job.jobDesc;
    // Bit 2 for host socket 2 and bit 1 for host socket 3: 4 + 2 = 6.
    EXPECT_EQ(s.sockets, 0x6) << "host sockets 2 and 3 are indexes 2 and 1";
    // read_socket = 3 in the file becomes index 4 - 3 = 1, not a bit mask like the line above.
    EXPECT_EQ(s.readSocket, 1u);
    EXPECT_EQ(s.windowBlocks, 1u);
    EXPECT_TRUE(s.accelerated);
    EXPECT_EQ(s.operations.size(), 3u);
    EXPECT_EQ(s.features.at("Bad block handling type"), 1u);
    EXPECT_EQ(s.stringFeatures.at("Some Name"), "text");
    EXPECT_EQ(*s.jobOperation, static_cast<u32>(JOB_OP_PROGRAM));
    EXPECT_EQ(s.hostFlags.at(HOST_FLAG_BYTE_ORDER), 1);
    // The pair holds the first and the last block, both included, so blocks = [0, 1] gives second
    // = 1 rather than a count of 2.
    EXPECT_EQ(s.programBlocks->second, 1u);
    const sim::NandFaults& f = s.socketSetups[2].faults;
    ASSERT_EQ(f.badBlocks.size(), 2u);
    EXPECT_EQ(f.badBlocks[1].block, 6u);
    EXPECT_EQ(f.badBlocks[1].mark, 0x00FF) << "the mark applies to blocks listed before it too";
    ASSERT_EQ(f.programFailures.size(), 1u);
    EXPECT_EQ(f.programFailures[0].page, 3u);
    EXPECT_EQ(f.eraseFailures.at(0).block, 9u);
    // One table with bits = 3 is expanded into three separate flips, each on a bit of the same
    // page.
    EXPECT_EQ(f.bitFlips.size(), 3u);
    EXPECT_TRUE(f.bitFlips[2].onlyOnceProgrammed) << "an erased page reads clean";
    // device_id replaces the second ID byte, index 1, and the fault carries the ID bytes as a
    // whole.
    EXPECT_EQ((*f.idBytes)[1], 0xB4);
    EXPECT_EQ(f.stuckBusy, static_cast<u32>(sim::kStuckOnErase));
    EXPECT_FALSE(s.socketSetups[0].present);
    EXPECT_EQ(s.image.size(), 2u * 64u * 2112u);
    EXPECT_STREQ(s.device.timing.preset, "max");
    EXPECT_EQ(s.device.timing.program, sim::NandTiming::Max().program);

    // Factory bad blocks as devices ship them, by default; a socket's settings, then one
    // block's own, whichever order the file gives them in.
    EXPECT_EQ(f.badBlocks[0].extent, sim::MarkExtent::Spare);
    // Socket 2 sets a mark but neither extent, pages, erase nor program, so this and its
    // neighbours pin the defaults: marks across the spare area of pages 0 and 1, and a block that
    // can be neither erased nor programmed.
    EXPECT_EQ(f.badBlocks[0].markPages, (std::vector<u32>{0, 1}));
    EXPECT_FALSE(f.badBlocks[0].erasable);
    EXPECT_FALSE(f.badBlocks[0].programmable);
    const std::vector<sim::FactoryBadBlock>& g = s.socketSetups[1].faults.badBlocks;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].block, 4u);
    EXPECT_EQ(g[0].extent, sim::MarkExtent::Word);
    // The file lists [0, 62, 63, 62]: the repeated page 62 is dropped. Block 4 is a plain number
    // in the list, so it takes all its settings from the socket, although those keys come later in
    // the file than bad_blocks.
    EXPECT_EQ(g[0].markPages, (std::vector<u32>{0, 62, 63}));
    EXPECT_TRUE(g[0].erasable);
    EXPECT_TRUE(g[0].programmable);
    EXPECT_EQ(g[1].block, 8u);
    EXPECT_EQ(g[1].extent, sim::MarkExtent::Block);
    EXPECT_EQ(g[1].markPages, std::vector<u32>{63});
    // Block 8 says erase = "fails" itself, which beats the socket's "succeeds". It says nothing
    // about programming, so the next line still sees the socket's setting: a block's own table
    // overrides key by key, not as a whole.
    EXPECT_FALSE(g[1].erasable);
    EXPECT_TRUE(g[1].programmable);
}

// Every scheme the system carries, once, by ID, with its display name exactly as the operator
// picks it (misspellings and repeated names included), sorted by ID.
TEST_F(NandprogTest, SchemesListsEverySchemeByIdWithItsName) {
    const RunResult r = Run("schemes");
    EXPECT_EQ(r.status, 0);
    // One scheme per line: the ID in hexadecimal, a tab and the name. The ID is the key, because
    // names repeat: 0x33 and 0x41 share one, and 0x42, 0x78 and 0x95 share another. Spelling must
    // match byte for byte. IDs have gaps, and one of them, 0x02, serves as the unknown scheme in
    // the scenarios below.
    const std::string expected =
        "0x00\tNone\n"
        "0x01\tSkip Bad Blocks\n"
        "0x06\tQualcomm MSM6100 style\n"
        "0x09\tQualcomm MSM6100 EFS style\n"
        "0x0B\tFile System style\n"
        "0x10\tSamsung Windows CE style\n"
        "0x15\t1000 Logical Block Skip\n"
        "0x17\tOstrin Navigation Skip\n"
        "0x1A\tQualcomm Multiple Partition style\n"
        "0x1C\tSamsung GBBM2_UPCB\n"
        "0x21\tSamsung GBBM2\n"
        "0x27\tSkip Dravikon\n"
        "0x2B\tQualcomm MSM EFS Skip\n"
        "0x33\tLirabelko2\n"
        "0x35\tAmbrelsin Mode4 style\n"
        "0x36\t1000 Logical Block Skip 2.0\n"
        "0x38\tQualcomm MSM6280 EFS style\n"
        "0x3C\tSkip with Specail Bad Block Mark\n"
        "0x41\tLirabelko2\n"
        "0x42\tSkip with Partition style\n"
        "0x48\tAmbrelsin Mode5 style\n"
        "0x4C\tDatalight FlashFX Pro 3.0\n"
        "0x4D\tSamsung GBBM2.2 For PIA File\n"
        "0x54\tSkip with HLW\n"
        "0x56\tBroadCom XOR Remapping\n"
        "0x58\tSkip_Trumekon\n"
        "0x5D\tDravik MultiPartition\n"
        "0x5E\tSkip with Required Good Blocks\n"
        "0x5F\tGBBM v2.2 for KLR Image Format\n"
        "0x62\tSkip Bad Blocks for MLC\n"
        "0x63\tMTK File Trans format\n"
        "0x69\tMarvell File System\n"
        "0x6B\tSkip Bad Blocks within PrivateArea\n"
        "0x6C\tMonahans BBM\n"
        "0x6F\tSamsung PocketMory Filesystem\n"
        "0x70\tKVOR GBBM v2.2\n"
        "0x72\tX-Loader Skip\n"
        "0x73\tQualcomm Multiple Partition v2.1\n"
        "0x74\tGeneric Multiple Partition\n"
        "0x78\tSkip with Partition style\n"
        "0x7F\tTEV No Map style\n"
        "0x81\tNFC MPF\n"
        "0x86\tSkip_MX31\n"
        "0x88\tInfinion Multiple Partitions style\n"
        "0x8A\tSkip bad blocks MLC2\n"
        "0x8B\tSkip bad blocks MLC3\n"
        "0x8C\tBBM_ReadBack\n"
        "0x8D\tTI X-Loader and FFX3.0\n"
        "0x8E\tFlashFX Pro 3.0 with MarvelECC\n"
        "0x92\tOKT File System for SDKQ4C\n"
        "0x94\tQEL NAND Training\n"
        "0x95\tSkip with Partition style\n"
        "0x96\tHestrava Navigation large blocks\n"
        "0x98\tBBM ICERA\n"
        "0x99\tMultiple Parition Skip for MLC\n"
        "0x9C\tMixed style Multiple Partition\n"
        "0x9D\tMTK NAND FDM 4.5\n"
        "0xA0\tMulti-Partition w NFC an BBT\n"
        "0xA6\tSkip HCC EFFS\n"
        "0xA9\tTEV No Map Config style\n"
        "0xAC\tXSR with UVO solution\n"
        "0xAD\tGeneric MPF NFC_IMX_ECC & BBT\n"
        "0xAE\tTervolin NAND\n"
        "0xB0\tSkip bad blocks MLC4\n"
        "0xB1\tSkip_MX51\n"
        "0xB2\tMTK PJN/RB7/VM4 Style\n"
        "0xB5\tSkip with Atmel BBM Largepage\n"
        "0xB6\tQuendrix K418 0.4\n"
        "0xB7\tSkip in Partitions with Table\n"
        "0xB8\tMultiple Partition Uboot\n"
        "0xB9\tMTK PJN/RB7/VM4 Style V306\n"
        "0xBA\tSkip bad blocks MLC5\n"
        "0xBE\tVelmor Multiple Partition style\n"
        "0xC0\tSkip With Monahans ECC\n"
        "0xC5\tSkip_iMX51_2Kpage\n"
        "0xC9\tMonahans with AtmelECC\n"
        "0xCB\tMixed style Multiple Partition\n"
        "0xCE\tDatalight FlashFX Pro 3.3\n"
        "0xD0\tFlashFX Pro 3.3 with BCM5892\n"
        "0xD1\tBlock 0 Only\n"
        "0xD2\tDatalight FlashFX Pro 4.1\n"
        "0xD4\tFlashFX Pro 4.1 with OMAP\n"
        "0xD5\tMTK_MTD_MP\n"
        "0xD6\tMTK_MTD_MP\n"
        "0xD7\tSkip with Partition V21 style\n"
        "0xD9\tQualcomm Multiple Partition style\n"
        "0xDB\tQMP with Special BB Mark\n"
        "0xDC\tGeneric MPF NFC BBT ECC\n"
        "0xDD\tVelmor Multiple Partition V2 style\n"
        "0xDE\tBrismal RBA style\n"
        "0xE1\tBoot Rom\n"
        "0xE3\tSkip_YR_BBT\n"
        "0xE6\tMonahans with InternalECC\n"
        "0xE7\tQMP with BRCM ECC\n"
        "0xE8\tMTK PJN/RB7/VM4 Style V310\n"
        "0xE9\tMonahans with InternalECC V2\n"
        "0xEC\tMonahans_FX41_MIX\n"
        "0xED\tSkip MPF WQRD\n"
        "0xEE\tMTK Android Nand Writer 6516\n";
    EXPECT_EQ(r.out, expected);
    // The comparison above already implies this count, so it mainly guards the expected text
    // itself: whoever adds or drops a line there has to change the number knowingly.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 99);
}

TEST_F(NandprogTest, HelpAndVersion) {
    EXPECT_EQ(Run("--version").status, 0);
    // Help that was asked for goes to stdout with status 0, whereas the usage text after a bad
    // command line goes to stderr with status 2.
    const RunResult h = Run("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("run"), std::string::npos);
}

// ---- Settings --------------------------------------------------------------------------------

// A feature the module does not take as given changes the verdict unseen: the job stops after
// Initialize, naming it and the name the module asks for.
TEST_F(NandprogTest, FeaturesTheModuleDoesNotTakeAsGivenStopTheJob) {
    // The features text is appended directly after SKIP and so lands in [features]. That is how a
    // top-level key such as window_blocks ends up as a feature and earns its own hint. The message
    // for the name far from all others ends in a newline right after the sentence, which proves
    // that no suggestion was added.
    const struct {
        const char* name;
        const char* features;
        int status;
        const char* message;
    } cases[] = {
        {"mistyped", "\"Error bits allowed per page\" = 2\n", 2,
         "features.Error bits allowed per page: the module never asks for this feature (did you mean \"Error bits allowed "
         "in one page\"?)"},
        {"a top-level key after [features]", "window_blocks = 4\n", 2,
         "features.window_blocks: the module never asks for this feature (\"window_blocks\" is a top-level key: write "
         "it before [features])"},
        {"a string for a number", "\"Verify Level\" = \"100\"\n", 2,
         "features.Verify Level: given as a string; the module reads it as a number"},
        {"a string for a number read later", "\"Hardware ECC\" = \"on\"\n", 2,
         "features.Hardware ECC: given as a string; the module reads it as a number"},
        {"far from every name", "\"Colour of the sky\" = 1\n", 2, "features.Colour of the sky: the module never asks for this feature\n"},
        // Read only after Initialize, or only on some paths: given, they are not typos.
        {"read later", "\"Hardware ECC\" = 0\n\"Fill bad block with zero\" = 0\n\"Bad Block Flag Type\" = 0\n\"Special BB flag\" = 0\n"
         "\"Debug Messages in Eventlog\" = 0\n",
         0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("job.toml", std::string("image = { blocks = 1 }\nsockets = [1]\n" SKIP) + c.features);
        const RunResult r = Run("run " + Job() + " --out " + (dir / "out").string());
        EXPECT_EQ(r.status, c.status) << r.err;
        // For the row that is accepted the message is empty, and an empty string is found in any
        // text, so for it the status is the check that counts.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("nothing was erased or programmed"), std::string::npos) << r.err;
            // Status 2 alone would also fit a job that ran and then broke down; an empty stdout
            // shows that no summary was printed, so the job stopped at the check.
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

// The check comes before the devices are powered: nothing is erased or programmed.
TEST(JobRunnerFeatureCheck, StopsBeforeAnyDeviceIsTouched) {
    // The same check as above, one level down, where the simulated devices can be inspected. Two
    // problems are set up: a misspelt name with a number, and a correct name with a string where a
    // number is read.
    sim::JobDescription job;
    job.image = nandprog::GenerateImage(job.device, 1, "random", 1);
    job.features["Bad block handling type"] = 1;
    job.features["Eror bits allowed in one page"] = 1;
    job.stringFeatures["Verify Level"] = "100";
    // The comparison of given features with those the module asks for is requested by this flag;
    // the two problems below depend on it.
    job.checkFeaturesAsked = true;
    sim::JobRunner runner;
    const sim::JobResult r = runner.Run(job);
    ASSERT_EQ(r.featureProblems.size(), 2u);
    EXPECT_EQ(r.featureProblems[0].name, "Eror bits allowed in one page");
    EXPECT_EQ(r.featureProblems[0].why, sim::FeatureProblem::kNeverAsked);
    EXPECT_EQ(r.featureProblems[1].why, sim::FeatureProblem::kWantsNumber);
    // No operation was started, and yet the next line wants destroyed to be true: stopping early
    // must still go through the normal teardown.
    EXPECT_TRUE(r.operations.empty());
    EXPECT_TRUE(r.destroyed);
    // All four sockets hold a device, because the job leaves its sockets at the default. The
    // pointer is borrowed from the runner's board, so the runner has to stay in scope while the
    // counters are read.
    for (u32 i = 0; i < 4; ++i) {
        const sim::NandDevice* d = runner.GetBoard().Device(i);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->Powered());
        // Every block of every socket is checked, 4 * 8192 counters, with ASSERT so that a
        // regression reports one block instead of thousands. Programming is checked on block 0,
        // where the first block of an image would go on a device without bad blocks.
        for (u32 b = 0; b < 8192; ++b) ASSERT_EQ(d->EraseCount(b), 0u) << "socket index " << i << " block " << b;
        for (u32 p = 0; p < 64; ++p) EXPECT_EQ(d->ProgramCount(0, p), 0u);
    }
    // What the module read is known either way: the scheme key came from the job file.
    const auto scheme = std::find_if(r.featuresRead.begin(), r.featuresRead.end(),
                                     [](const sim::FeatureRead& f) { return f.name == "Bad block handling type"; });
    // The iterator is dereferenced on the next lines, so a missing entry must end the test here.
    // That the scheme is listed shows that Initialize did run and read its features before the job
    // was stopped.
    ASSERT_NE(scheme, r.featuresRead.end());
    EXPECT_TRUE(scheme->found);
    EXPECT_EQ(scheme->value, 1u);
}

// Values the module cannot honour are refused with the setting and its range, never cut or
// ignored; the values the algorithm and its schemes take pass.
TEST_F(NandprogTest, SettingsTheModuleCannotHonourAreRefused) {
    // The rows stand in pairs around each limit: 0xFFFF passes and 0x10000 = 65536 is refused, 31
    // passes and 32 is refused, 8191 passes and 8192 is refused. Mark position 0x0FFFFFFF passes
    // although it is far above 31, so a plain upper limit in its place would break that row.
    const struct {
        const char* feature;
        int status;
        const char* message;
    } cases[] = {
        {"\"BB: mark mask\" = 0x10000", 2, "module error 553 in Initialize at ..\\StdNand line 1173: BB: mark mask=65536 out of range (0 to 65535)"},
        {"\"BB: mark mask\" = 0xFFFF", 0, ""},
        {"\"BB: mark position\" = 32", 2, "line 1166: BB: mark position=32 out of range (0 to 31)"},
        {"\"BB: mark position\" = 31", 0, ""},
        {"\"BB: mark position\" = 0x0FFFFFFF", 0, ""},
        {"\"BB: max allowed\" = 8192", 2, "line 1161: BB: max allowed=8192 out of range (0 to 8191)"},
        {"\"BB: max allowed\" = 8191", 0, ""},
        // Reported by name, "unkonw option" beyond the names, and acted on by the schemes that read it.
        {"\"Spare area\" = 0xFFFFFFFF", 0, ""},
        // "2 and above": the scheme's scan style with the default scan to fall back on.
        {"\"bad block detection\" = 0xFFFFFFFF", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        // SKIP leaves the [features] table open, so the feature can simply follow it. There is no
        // --out in this test: the status and the error text tell the whole result.
        Write("job.toml", std::string("image = { blocks = 1 }\nsockets = [1]\n" SKIP) + c.feature + "\n");
        const RunResult r = Run("run " + Job());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// ---- Time and the device protocol ---------------------------------------------------------------

// The summary and the report give the modelled time on the programmer at the job's busy times
// ("typical" unless the job says otherwise): the datasheet's longest times make the same job
// take longer, and "fast" counts nothing but the processor's own accesses.
TEST_F(NandprogTest, ModelledTimeFollowsTheTimingPreset) {
    // Holds the reports of the three named presets for the comparisons after the loop. The run
    // with an empty name leaves the key out of the job file to prove that "typical" is the
    // default; it is checked inside the loop and not stored.
    std::map<std::string, nlohmann::json> reports;
    for (const std::string timing : {"", "fast", "typical", "max"}) {
        SCOPED_TRACE(timing);
        // The timing line has to be put in front of SKIP. After it, the key would be read as a
        // feature and the job refused.
        Write("job.toml", "image = { blocks = 1 }\nsockets = [1]\noperations = [\"erase\", \"program\"]\n" +
                              (timing.empty() ? "" : "timing = \"" + timing + "\"\n") + SKIP);
        fs::remove_all(dir / "out");
        const RunResult r = Run("run " + Job() + " --out " + (dir / "out").string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const nlohmann::json rep = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
        const std::string preset = timing.empty() ? "typical" : timing;
        EXPECT_EQ(rep["timing"]["preset"], preset);
        EXPECT_NE(r.out.find("modelled time (" + preset + " busy times): power-up "), std::string::npos) << r.out;
        // Power-up, power-down and each operation are summed and compared with the job's total.
        // The test asks for at least the sum, not equality, so the total may include time that
        // belongs to none of these parts.
        u64 parts = rep["timing"]["power_up_ns"].get<u64>() + rep["timing"]["power_down_ns"].get<u64>();
        for (const auto& op : rep["operations"]) parts += op["modelled_ns"].get<u64>();
        EXPECT_GE(rep["timing"]["job_ns"].get<u64>(), parts);
        if (!timing.empty()) reports[timing] = rep;
    }
    // Operation 0 is the erase and 1 the program, in the order of the job file. Looking a preset
    // up with [] would insert an empty entry if it were missing; the ASSERT in the loop makes sure
    // that all three were stored before this is used.
    const auto op = [&](const std::string& t, size_t i) { return reports[t]["operations"][i]["modelled_ns"].get<u64>(); };
    // The full-device erase: 8192 blocks of tBERS; 64 pages of tPROG.
    EXPECT_GE(op("typical", 0), 8192ull * sim::NandTiming::Typical().erase);
    EXPECT_GE(op("max", 0), 8192ull * sim::NandTiming::Max().erase);
    EXPECT_GE(op("typical", 1), 64ull * sim::NandTiming::Typical().program);
    EXPECT_GE(op("max", 1), 64ull * sim::NandTiming::Max().program);
    // A margin of ten rather than a plain "less than": with "fast", the device's busy times must
    // all but disappear from the erase, not merely shrink.
    EXPECT_LT(op("fast", 0), op("typical", 0) / 10);
}

// A job that breaks the device protocol (here: five program passes over pages erased once,
// where a page takes four) has verdicts nobody can trust: the violations are listed in the
// summary and the report, and the exit status is 2 (the later passes also program pages below
// ones programmed already: warnings). Warnings alone (a bad block the None scheme erases on
// purpose) are listed too and leave the status as the verdicts make it.
TEST_F(NandprogTest, DeviceProtocolViolationsExitTwoAndWarningsDoNot) {
    // In both rows the socket's verdict is "pass", so the difference in exit status comes from the
    // violation alone. Bad block 100 is told to let itself be erased; otherwise the erase would
    // fail, the verdict would change, and the row would no longer show that a warning by itself
    // leaves status 0.
    const struct {
        const char* name;
        std::string job;
        int status;
        const char* record;  // in the summary's list and in the report
        bool violation;
    } cases[] = {
        {"a page programmed five times", "operations = [\"erase\", \"program\", \"program\", \"program\", \"program\", \"program\"]\n" SKIP,
         2, "socket 1: die 0: page 0 of block 0 programmed more than 4 times since the block's erase", true},
        {"the None scheme erases a bad block",
         "operations = [\"erase\"]\n[features]\n\"Bad block handling type\" = 0x00\n\"Check BB Marker In DataFile\" = 0\n"
         "[socket.1]\nbad_blocks = [{ block = 100, erase = \"succeeds\" }]\n",
         0, "socket 1: die 0: erase of factory bad block 100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("job.toml", "image = { blocks = 1 }\nsockets = [1]\n" + c.job);
        fs::remove_all(dir / "out");
        const RunResult r = Run("run " + Job() + " --out " + (dir / "out").string());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.violation ? "violations of the device protocol: " : "warnings: "), std::string::npos) << r.out;
        // Two spaces before and a line break after the record pin it as a whole line of the list,
        // so a longer message that merely contains it does not pass.
        EXPECT_NE(r.out.find("  " + std::string(c.record) + "\n"), std::string::npos) << r.out;
        // Compares two truth values, so the sentence must be on stderr for the violation and must
        // be absent for the warning.
        EXPECT_EQ(r.err.find("the verdicts cannot be trusted") != std::string::npos, c.violation) << r.err;
        const nlohmann::json rep = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
        const nlohmann::json& list = rep[c.violation ? "violations" : "warnings"];
        EXPECT_NE(std::find(list.begin(), list.end(), c.record), list.end()) << list;
        if (!c.violation) {
            EXPECT_TRUE(rep["violations"].empty()) << rep["violations"];
        }
        EXPECT_EQ(rep["sockets"][0]["verdict"], "pass");
    }
}

// ---- Images and devices ------------------------------------------------------------------------

// A last block the image leaves short is programmed with what the image holds and erased pages
// after it; no page is dropped.
TEST_F(NandprogTest, AnImageOfPartBlocksIsProgrammedWhole) {
    // 70 pages end 6 pages into the second block, and 10 pages end inside the first and only
    // block, so the completion is tried both after a full block and without one.
    for (const u32 pages : {70u, 10u}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        std::vector<u8> image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), 2, "counter", 3);
        // The generated image has 128 pages and is cut here to 70 * 2112 = 147840 bytes or to 10 *
        // 2112 = 21120.
        image.resize(static_cast<size_t>(pages) * kPageBytes);
        WriteBytes("part.bin", image);
        Write("job.toml", "image = \"part.bin\"\nsockets = [2]\n" SKIP);
        fs::remove_all(dir / "out");
        const RunResult r = Run("run " + Job() + " --out " + (dir / "out").string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // For 70 pages 70 % 64 = 6, leaving 58 to add; for 10 pages it is 54. The outer % 64 makes
        // the result 0 instead of 64 for an image that already ends on a block boundary.
        const u32 padded = (64 - pages % 64) % 64;
        EXPECT_NE(r.out.find("(" + std::to_string(pages) + " pages; the last block is completed with " + std::to_string(padded) +
                             " erased pages)"),
                  std::string::npos)
            << r.out;
        // From here on the image is what the device should hold: the cut pages followed by erased
        // ones, up to a whole block. The job file's image was written earlier and stays short.
        image.resize(image.size() + static_cast<size_t>(padded) * kPageBytes, 0xFF);
        std::vector<u8> device;
        // The socket has no bad blocks, so image block b sits in physical block b and the dumps
        // can be joined in order. A dump that is missing reads as no bytes, which makes the joined
        // data too short and fails the comparison.
        for (u32 b = 0; b < image.size() / kBlockBytes; ++b) {
            char name[32];
            std::snprintf(name, sizeof name, "socket2/block-%04u.bin", b);
            const std::vector<u8> block = FileBytes(dir / "out" / name);
            device.insert(device.end(), block.begin(), block.end());
        }
        EXPECT_TRUE(device == image) << "every page of the image is on the device";
        const nlohmann::json rep = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
        EXPECT_EQ(rep["image"]["padded_pages"], padded);
        // The report counts the bytes of the file as given, without the added pages, which are
        // reported separately in padded_pages.
        EXPECT_EQ(rep["image"]["bytes"], pages * kPageBytes);
    }
}

// Image blocks that hold data and that the job leaves on no socket are named: here a selection
// shorter than the image; a scheme's layout shorter than the image reads the same.
TEST_F(NandprogTest, ImageBlocksOnNoSocketAreWarnedAbout) {
    // Five blocks with three fates: 0 and 1 are selected and programmed, 2 and 3 hold data but are
    // left out, and 4 is made blank below. The warning must name 2-3 and keep silent about 4.
    std::vector<u8> image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), 5, "random", 4);
    std::fill(image.begin() + 4 * kBlockBytes, image.end(), 0xFF);  // an erased block: nothing to miss
    WriteBytes("image.bin", image);
    Write("job.toml", "image = \"image.bin\"\nsockets = [1, 3]\n[host]\nblocks = [0, 1]\n" SKIP);
    const RunResult r = Run("run " + Job() + " --out " + (dir / "out").string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nwarning: image blocks holding data are on no socket that passed: 2-3\n"), std::string::npos) << r.out;
    // "2 of 4" counts blocks that hold data, so the blank fifth block is missing from the total as
    // well. The warning does not touch the exit status, which the ASSERT above wants to be 0.
    EXPECT_NE(r.out.find("\nimage blocks on device (socket 1): 2 of 4\n"), std::string::npos) << r.out;
    const nlohmann::json rep = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
    EXPECT_EQ(rep["image"]["on_no_socket"], (std::vector<u32>{2, 3}));
    EXPECT_EQ(rep["image"]["data_blocks"], 4);
    // The report lists sockets in host order from 1, so entry 2 is host socket 3, the second one
    // the job uses.
    EXPECT_EQ(rep["sockets"][2]["image_blocks_on_device"], 2);
}

// A second run starts its devices from the block files the first one left, factory marks
// included, and reads back exactly what the first one programmed; faults given apply on top.
TEST_F(NandprogTest, ASecondJobReadsTheDevicesTheFirstLeft) {
    // Physical block 1 of socket 2 is bad, so its three image blocks go to physical blocks 0, 2
    // and 3, while on socket 3 they go to 0, 1 and 2. The two sockets therefore leave different
    // dumps of the same image.
    Write("first.toml", "image = { blocks = 3, pattern = \"counter\", seed = 9 }\nsockets = [2, 3]\n" SKIP
                        "[socket.2]\nbad_blocks = [1]\nbad_block_mark = 0x00FF\n");
    RunResult r = Run("run " + Job("first.toml") + " --out " + (dir / "first").string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<u8> image = FileBytes(dir / "first" / "image.bin");
    ASSERT_EQ(image.size(), 3u * kBlockBytes) << "a generated image is saved with the outputs";

    Write("second.toml", "image = \"first/image.bin\"\nsockets = [2, 3]\nread_socket = 2\noperations = [\"read\", \"verify\"]\n"
                         "[host]\njob = \"verify\"\n" SKIP
                         "[socket.2]\ncontents = \"first/socket2\"\n[socket.3]\ncontents = \"first/socket3\"\nbad_blocks = [7]\n");
    r = Run("run " + Job("second.toml") + " --out " + (dir / "second").string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // second.toml lists no bad block for socket 2, so block 1 can be known from the mark in the
    // dumped block file alone. If marks were lost on the way out or in, the scan would find none
    // and the read would be shifted.
    EXPECT_NE(r.out.find("socket 2: PASS  bad blocks: 1 (1)\n"), std::string::npos) << r.out;
    // Block 7 comes from second.toml, on top of contents that had no bad block. It lies behind the
    // three image blocks, so the image does not move.
    EXPECT_NE(r.out.find("socket 3: PASS  bad blocks: 1 (7)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(FileBytes(dir / "second" / "read.bin") == image);
    // Reading and verifying must leave the devices as they were. The three files cover an image
    // block, the marked bad block and the last image block, which the skip pushed to physical
    // block 3.
    for (const char* f : {"socket2/block-0000.bin", "socket2/block-0001.bin", "socket2/block-0003.bin"})
        EXPECT_TRUE(FileBytes(dir / "second" / f) == FileBytes(dir / "first" / f)) << f;
}

// ---- Whole jobs ------------------------------------------------------------------------------

#define IMAGE "image = \"image.bin\"\n"

// Both ends are included: (10, 13) gives "10, 11, 12, 13". The separator is the one that a TOML
// array accepts and that the summary line prints, so one helper serves the job text and the
// expected result. With first above last the string is empty.
std::string BlockList(u32 first, u32 last) {
    std::string s;
    for (u32 b = first; b <= last; ++b) s += (s.empty() ? "" : ", ") + std::to_string(b);
    return s;
}
std::string BadBlocksKey(u32 first, u32 last) {
    return "bad_blocks = [" + BlockList(first, last) + "]\n";
}

// One row of the table below. The expected result is written once, as the summary line a user
// sees, and Parse turns the same line into what report.json must say, so the two outputs cannot
// drift apart unnoticed. Members with defaults may be left out at the end of a row.
struct Scenario {
    // Becomes the last part of the test's name and, through SetUp, of its scratch folder, so it
    // must be unique and made of letters, digits and underscores.
    const char* name;
    std::string job;  // the job file's text, or "@" and a job file of the source tree
    int status;
    // Each host socket's summary line after "socket N: "; report.json must tell the same.
    std::array<std::string, 4> sockets;
    std::vector<std::string> events = {};  // each is part of some event-log line
    std::string err = "";                  // part of stderr; empty: stderr stays empty
    bool reads = false;                    // the job reads: read.bin holds the image
    // The dump check expects each image block on the next good block, so it suits jobs with a
    // skipping scheme in which all active sockets pass.
    bool dumps = false;                    // every socket passes: check each dump
    u32 emptySocket = 0;                   // the host socket without a device: nothing to dump
};
// GoogleTest finds this by its name and argument type and uses it when it prints the parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// What a summary line says, taken apart: "not in the job", or PASS/FAIL/ERROR, "bad blocks: -"
// (the scan listed none) or "bad blocks: N[ found, M listed][ (b, ...)]", then "  failed: OP
// block B page P" for the first failure, what the device did and what the module said.
struct SocketLine {
    bool active = true;
    bool passed = false;
    // Keeps "no list" apart from "an empty list": "bad blocks: -" must be null in the report, "bad
    // blocks: 0" an empty array.
    bool listed = false;
    std::vector<u32> bad;
    std::string op;
    u32 address = 0;
    std::string device;  // after "device: "
    std::string reason;  // within module: "..."
};

// Takes "FAIL  bad blocks: 1 (1)  failed: program block 1 page 18  device: block 2 page 17 program
// status FAIL" apart into passed = false, bad = {1}, op = "program", address = 4096 + 18 = 4114
// and the device text. Fields are separated by two spaces, so no field but the last may contain
// two spaces in a row.
SocketLine Parse(const std::string& line) {
    SocketLine k;
    if (line == "not in the job") {
        k.active = false;
        return k;
    }
    // FAIL and ERROR both give false; the report's passed field is the same for the two.
    k.passed = line.compare(0, 4, "PASS") == 0;
    const size_t bad = line.find("bad blocks: ");
    // "bad blocks: " is 12 characters long, so this looks at the first character of the value: a
    // dash or a digit.
    k.listed = line.compare(bad + 12, 1, "-") != 0;
    const size_t open = line.find('(', bad);
    // The module's text can hold parentheses too, as in "(in one page)". An opening one counts as
    // the block list only if it comes before the two spaces that end this field. If the line ends
    // here, find returns npos, the largest value, and the test still holds.
    if (open != std::string::npos && open < line.find("  ", bad + 12)) {
        std::istringstream list(line.substr(open + 1, line.find(')', open) - open - 1));
        // Splits at the commas; stoul skips the space that follows each one.
        for (std::string b; std::getline(list, b, ',');) k.bad.push_back(static_cast<u32>(std::stoul(b)));
    }
    const size_t failed = line.find("failed: ");
    if (failed != std::string::npos) {
        char op[32] = "";
        unsigned block = 0, page = 0;
        // The width 31 leaves room for the terminating zero in op[32]. All three values must be
        // found, or the expected line in the table is itself malformed.
        EXPECT_EQ(std::sscanf(line.c_str() + failed, "failed: %31s block %u page %u", op, &block, &page), 3) << line;
        k.op = op;
        // The report packs block and page into one number with the page in the low 12 bits, enough
        // for the column 1024 that a read time-out gives in the page's place. Block 1 page 18
        // becomes 4114.
        k.address = block << 12 | page;
    }
    const size_t device = line.find("  device: ");
    // Skips the 10 characters of the label and runs to the next two spaces. If there are none, the
    // computed length is huge and substr stops at the end of the line.
    if (device != std::string::npos) k.device = line.substr(device + 10, line.find("  ", device + 10) - device - 10);
    const size_t module = line.find("  module: \"");
    // The label with its opening quote is 11 characters; taking 12 off the length also drops the
    // closing quote. This works because the module's text is the last field of a line.
    if (module != std::string::npos) k.reason = line.substr(module + 11, line.size() - module - 12);
    return k;
}

// Compared with a full set of names, so a key added to the report fails the test just as a lost
// one does: the report's layout cannot change without a change here.
std::set<std::string> Keys(const nlohmann::json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

const std::string kGood = "PASS  bad blocks: 0";  // a good device without bad blocks
// A socket the job never got to: the module's error stopped it, and its device did nothing wrong.
const std::string kStopped = "ERROR  bad blocks: -  stopped by module error 553";

// The generated image has two blocks. "failed:" counts image blocks and "device:" physical ones:
// with block 1 bad, a fault in physical block 2 is reported as program block 1. In the module's
// own texts Dut#n is the index, so host socket 1 is Dut#3, while Skt3 is host socket 3. Rows are
// built from joined literals, so top-level keys stand before SKIP and socket tables after it.
const Scenario kScenarios[] = {
    {"good_devices_two_sockets_and_a_read",
     IMAGE "operations = [\"id_check\", \"erase\", \"blank_check\", \"program\", \"verify\", \"read\"]\n"
           "sockets = [2, 3]\nread_socket = 3\n" SKIP,
     0, {"not in the job", kGood, kGood, "not in the job"}, {}, "", true, true},
    {"bad_blocks_per_socket",
     IMAGE SKIP "[socket.1]\nbad_blocks = [1]\n[socket.2]\nbad_blocks = [2, 3]\n[socket.3]\n" + BadBlocksKey(1000, 1030) +
         "[socket.4]\nbad_blocks = [1, 4000]\nbad_block_mark = 0x00FF\n",
     0,
     // Socket 3's listing is longer than one event-log line: it comes in pieces.
     {"PASS  bad blocks: 1 (1)", "PASS  bad blocks: 2 (2, 3)", "PASS  bad blocks: 31 (" + BlockList(1000, 1030) + ")",
      "PASS  bad blocks: 2 (1, 4000)"},
     {}, "", false, true},
    // A page's status is read before the next page is programmed, so a failure is reported
    // under the next page; the pass's closing status check reports address 0.
    // The device names the page that failed and its physical block.
    {"program_fail", IMAGE SKIP "[socket.2]\nbad_blocks = [1]\nprogram_fail = [{ block = 2, page = 17 }]\n", 1,
     {kGood, "FAIL  bad blocks: 1 (1)  failed: program block 1 page 18  device: block 2 page 17 program status FAIL", kGood,
      kGood}},
    {"program_fail_on_the_last_page", IMAGE SKIP "[socket.3]\nprogram_fail = [{ block = 1, page = 63 }]\n", 1,
     {kGood, kGood, "FAIL  bad blocks: 0  failed: program block 0 page 0  device: block 1 page 63 program status FAIL",
      kGood}},
    {"erase_fail", IMAGE SKIP "[socket.3]\nerase_fail = [1]\n", 1,
     {kGood, kGood, "FAIL  bad blocks: 0  failed: erase block 1 page 0  device: block 1 erase status FAIL", kGood}},
    // Three flipped bits exceed an allowance of two, two stay within it; the flips show only
    // once the pages are programmed, so the blank check passes.
    {"bit_flips_beyond_the_allowance",
     IMAGE SKIP "\"Error bits allowed in one page\" = 2\n[socket.1]\nbit_flips = [{ block = 0, page = 7, bits = 3 }]\n"
                "[socket.4]\nbit_flips = [{ block = 1, page = 0, bits = 2 }]\n",
     1,
     {"FAIL  bad blocks: 0  failed: verify block 0 page 7  device: block 0 page 7 3 bits read flipped  module: \"Dut#3 "
      "found ErrorBits#3 till byte#74 (in one page), block=#0, page=#7\"",
      kGood, kGood, kGood},
     {"Dut#3 found ErrorBits#3 till byte#74 (in one page), block=#0, page=#7"}},
    // A program failure is found when the next page starts and named by it, on both FPGA kinds;
    // a verify failure names the page that failed.
    {"faults_on_the_sequencer_path",
     IMAGE "fpga = \"accelerated\"\n" SKIP "[socket.1]\nprogram_fail = [{ block = 1, page = 5 }]\n"
                                           "[socket.3]\nbit_flips = [{ block = 0, page = 7, bits = 1 }]\n",
     1,
     {"FAIL  bad blocks: 0  failed: program block 1 page 6  device: block 1 page 5 program status FAIL", kGood,
      "FAIL  bad blocks: 0  failed: verify block 0 page 7  device: block 0 page 7 1 bit read flipped  module: \"Verify blk 0 "
      "page 7 - fail Skt3 (1 bit-errors)\"",
      kGood}},
    {"device_id_wrong", IMAGE SKIP "[socket.2]\ndevice_id = 0xB4\n", 1,
     {kGood,
      "FAIL  bad blocks: -  failed: id_check block 0 page 0  device: answered another device ID  module: "
      "\"StdNand::IDCheckLoop(): failed on socket(s): 2\"",
      kGood, kGood},
     {"StdNand::IDCheckLoop(): failed on socket(s): 2, "}},
    {"empty_socket", IMAGE SKIP "[socket.4]\nempty = true\n", 1,
     {kGood, kGood, kGood,
      "FAIL  bad blocks: -  failed: id_check block 0 page 0  device: no device in the socket  module: "
      "\"StdNand::IDCheckLoop(): failed on socket(s): 4\""},
     {}, "", false, false, 4},
    // The scan reports a read time-out at the mark word's column (1024) of page 0.
    {"stuck_busy_on_read", IMAGE SKIP "[socket.2]\nstuck_busy = \"read\"\n", 1,
     {kGood, "FAIL  bad blocks: -  failed: read block 0 page 1024  device: block 0 page 0 stuck busy after the read", kGood,
      kGood}},
    {"stuck_busy_on_program", IMAGE SKIP "[socket.2]\nstuck_busy = \"program\"\n", 1,
     {kGood, "FAIL  bad blocks: 0  failed: program block 0 page 1  device: block 0 page 0 stuck busy after the program",
      kGood, kGood}},
    {"stuck_busy_on_erase", IMAGE SKIP "[socket.2]\nstuck_busy = \"erase\"\n", 1,
     {kGood, "FAIL  bad blocks: 0  failed: erase block 0 page 0  device: block 0 stuck busy after the erase", kGood,
      kGood}},
    {"stuck_busy_on_reset", IMAGE SKIP "[socket.2]\nstuck_busy = \"reset\"\n", 1,
     {kGood, "FAIL  bad blocks: -  failed: read block 0 page 0  device: stuck busy after the reset", kGood, kGood}},
    {"more_bad_blocks_than_allowed", IMAGE SKIP "\"BB: max allowed\" = 3\n[socket.3]\n" + BadBlocksKey(10, 14), 1,
     {kGood, kGood,
      "FAIL  bad blocks: 5 found, 4 listed (10, 11, 12, 13)  failed: read block 0 page 0  module: \"To many bad blocks on "
      "Skt3, need:5 blocks\"",
      kGood},
     {"To many bad blocks on Skt3, need:5 blocks"}},
    {"unknown_scheme_id", IMAGE "[features]\n\"Bad block handling type\" = 0x02\n", 2,
     {kStopped, kStopped, kStopped, kStopped}, {},
     "nandprog: module error 553 in Initialize at ..\\BadBlockMgr line 200: Unsupported Bad block handling type ID=0x 2\n"},
    {"missing_scheme", IMAGE, 2, {kStopped, kStopped, kStopped, kStopped}, {},
     "nandprog: module error 553 in Initialize at ..\\BadBlockMgr line 190: Missing parameter: Bad block handling type\n"},
    {"demo", "@examples/demo.toml", 0,
     {"PASS  bad blocks: 1 (3)", "PASS  bad blocks: 2 (16, 17)", kGood, "PASS  bad blocks: 3 (1, 30, 4000)"}, {}, "",
     false, true},
    {"failures_example", "@examples/failures.toml", 1,
     {"FAIL  bad blocks: 0  failed: program block 2 page 18  device: block 2 page 17 program status FAIL",
      "FAIL  bad blocks: 0  failed: erase block 5 page 0  device: block 5 erase status FAIL",
      "FAIL  bad blocks: 0  failed: verify block 3 page 9  device: block 3 page 9 4 bits read flipped  module: \"Dut#1 found "
      "ErrorBits#3 till byte#74 (in one page), block=#3, page=#9\"",
      "PASS  bad blocks: 1 (2)"},
     {"Dut#1 found ErrorBits#3"}},
};

// Adds the scenario as a parameter to the same fixture, so each row of the table runs as a test of
// its own with its own scratch folder.
class WholeJobTest : public NandprogTest, public ::testing::WithParamInterface<Scenario> {};

// Runs one scenario and checks stdout, stderr, report.json, events.log and the dumps against the
// same row, and against each other. The early checks use ASSERT where later ones would index into
// something that may be missing.
TEST_P(WholeJobTest, SummaryReportAndDumpsTellWhatHappened) {
    const Scenario& c = GetParam();
    fs::path job = dir / "job.toml";
    // An "@" row runs an example where it lies in the source tree, so that paths inside it resolve
    // as they do for a user; the results still go to the scratch folder.
    if (c.job[0] == '@')
        job = fs::path(NANDPROG_SOURCE_DIR) / c.job.substr(1);
    else
        Write("job.toml", c.job);
    // Words of distinct high and low bytes, so a swapped byte pair shows; mark words 0xFFFF.
    std::vector<u8> image = nandprog::GenerateImage(sim::NandDescription::ThisDevice(), 2, "random", 11);
    // An example job generates its own image, so the expected one is obtained by loading the same
    // job file in process. For the other rows the image goes to disk, where IMAGE refers to it,
    // before the run starts.
    if (c.job[0] == '@')
        image = nandprog::LoadJobFile(job.string()).jobDesc.image;
    else
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    const fs::path out = dir / "out";
    const RunResult r = Run("run " + job.string() + " --out " + out.string());
    // Shows both streams and stops here if the status is wrong, since the outputs read below may
    // then not exist.
    ASSERT_EQ(r.status, c.status) << r.out << r.err;
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }

    const nlohmann::json rep = nlohmann::json::parse(Slurp(out / "report.json"));
    EXPECT_EQ(Keys(rep), (std::set<std::string>{"nandprog", "image", "scheme", "features", "operations", "error", "timing",
                                                "sockets", "violations", "warnings", "event_log"}));
    EXPECT_EQ(Keys(rep["timing"]), (std::set<std::string>{"preset", "power_up_ns", "power_down_ns", "job_ns"}));
    // The injected faults make devices fail, but none of them should make the job break the device
    // protocol; a violation here would mean the algorithm handled a failure wrongly.
    EXPECT_TRUE(rep["violations"].empty()) << rep["violations"];
    EXPECT_EQ(Keys(rep["nandprog"]), (std::set<std::string>{"version", "job_file", "start_time"}));
    EXPECT_EQ(rep["nandprog"]["job_file"], job.string());
    EXPECT_EQ(Keys(rep["image"]), (std::set<std::string>{"source", "generated", "bytes", "sha256", "padded_pages", "blocks",
                                                         "first_block", "data_blocks", "on_no_socket"}));
    EXPECT_EQ(rep["image"]["first_block"], 0);
    EXPECT_EQ(rep["image"]["bytes"], image.size());
    EXPECT_EQ(rep["image"]["sha256"], nandprog::Sha256Hex(image));
    EXPECT_EQ(Keys(rep["scheme"]), (std::set<std::string>{"id", "name"}));
    for (const auto& op : rep["operations"]) {
        EXPECT_EQ(Keys(op), (std::set<std::string>{"name", "result", "result_name", "seconds", "modelled_ns"}));
        // Each operation's line in the summary is rebuilt from its report entry, so name, result
        // number and result name must agree in both places.
        EXPECT_NE(r.out.find("operation " + op["name"].get<std::string>() + ": result " + std::to_string(op["result"].get<int>()) +
                             " " + op["result_name"].get<std::string>() + "\n"),
                  std::string::npos);
    }
    // The scheme key came from the job file; a feature the module read and the job left out
    // took the module's default.
    for (const auto& f : rep["features"]) {
        EXPECT_EQ(Keys(f), (std::set<std::string>{"name", "value", "source"}));
        // Looks in the job text for the key, so the row without a scheme is left out, and so are
        // the examples, whose job member holds a path and not the text.
        if (f["name"] == "Bad block handling type" && c.job.find("handling type") != std::string::npos) {
            EXPECT_EQ(f["source"], "job file");
        }
        // No scenario sets this feature, so it serves as the sample for a default: the module
        // asked, the job had no answer, and the report gives null instead of inventing a value.
        if (f["name"] == "Verify Level") {
            EXPECT_EQ(f["source"], "default");
            EXPECT_TRUE(f["value"].is_null());
        }
    }
    if (c.status == 2) {
        const auto& e = rep["error"];
        ASSERT_EQ(Keys(e), (std::set<std::string>{"code", "line", "file", "text", "stage"}));
        // The error, with the event-log entries that led up to it: no log file is needed to see them.
        EXPECT_NE(r.err.find("nandprog: the event log's last entries (all of them in " + out.string() + "/events.log):\n  "),
                  std::string::npos)
            << r.err;
        // When the module stops with an error, sockets are shown as ERROR. The word FAIL would
        // blame a device that was not tried.
        EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << "no socket failed on its device: " << r.out;
        // The message on stderr is put together again from the fields of the report's error
        // object. The stage is written out as Initialize because both error rows, the unknown and
        // the missing scheme, stop there.
        EXPECT_NE(r.err.find("module error " + std::to_string(e["code"].get<int>()) + " in Initialize at " +
                             e["file"].get<std::string>() + " line " + std::to_string(e["line"].get<int>()) + ": " +
                             e["text"].get<std::string>() + "\n"),
                  std::string::npos)
            << r.err;
    } else {
        EXPECT_TRUE(rep["error"].is_null());
    }

    ASSERT_EQ(rep["sockets"].size(), 4u);
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE("socket " + std::to_string(n));
        const std::string& line = c.sockets[n - 1];
        // The line break at the end makes this the whole line: anything printed after the expected
        // text, such as a failure on a socket meant to be good, breaks the match.
        EXPECT_NE(r.out.find("socket " + std::to_string(n) + ": " + line + "\n"), std::string::npos) << r.out;
        const SocketLine want = Parse(line);
        const auto& k = rep["sockets"][n - 1];
        EXPECT_EQ(Keys(k), (std::set<std::string>{"socket", "index", "active", "passed", "verdict", "bad_blocks", "failures",
                                                  "blocks", "image_blocks_on_device"}));
        EXPECT_EQ(k["socket"], n);
        // Host sockets 1 to 4 have the indexes 3 to 0, the same mirror image that the job loader
        // uses.
        EXPECT_EQ(k["index"], 4 - n);
        EXPECT_EQ(k["active"], want.active);
        if (want.active) {
            EXPECT_EQ(k["passed"], want.passed);
        } else {
            EXPECT_TRUE(k["passed"].is_null()) << "a socket outside the job neither passed nor failed";
        }
        if (want.listed) {
            EXPECT_EQ(k["bad_blocks"].get<std::vector<u32>>(), want.bad);
        } else {
            EXPECT_TRUE(k["bad_blocks"].is_null()) << k["bad_blocks"];
        }
        if (want.op.empty()) {
            EXPECT_TRUE(k["failures"].empty()) << k["failures"];
        } else {
            ASSERT_FALSE(k["failures"].empty());
            // The summary names the first failure alone, so the first entry is compared and later
            // ones may follow it.
            const auto& f = k["failures"][0];
            EXPECT_EQ(Keys(f), (std::set<std::string>{"op", "address", "block", "page", "data", "device", "reason"}));
            EXPECT_EQ(f["op"], want.op);
            EXPECT_EQ(f["address"], want.address);
            // Takes the packed address apart again: 4114 >> 12 = 1 and 4114 & 0xFFF = 18. The
            // report must give the parts and the packed number consistently.
            EXPECT_EQ(f["block"], want.address >> 12);
            EXPECT_EQ(f["page"], want.address & 0xFFF);
            if (want.device.empty()) {
                EXPECT_TRUE(f["device"].is_null()) << f["device"];
            } else {
                EXPECT_EQ(f["device"]["text"], want.device);
            }
            if (want.reason.empty()) {
                EXPECT_TRUE(f["reason"].is_null()) << f["reason"];
            } else {
                EXPECT_EQ(f["reason"], want.reason);
            }
        }
        const fs::path sock = out / ("socket" + std::to_string(n));
        // An active socket with a device gets its folder even if it failed or the module stopped
        // early; an inactive or empty one gets none.
        EXPECT_EQ(fs::exists(sock), want.active && n != c.emptySocket);
        if (!c.dumps || !want.active) continue;
        // Image block i lands on the socket's i-th good block; a bad block holds its marks only.
        // The report's block map says the same.
        std::set<std::string> expected, found;
        // The block map keyed by physical block. Looking up a block the report left out yields
        // null, which differs from the expected entry and so fails the check.
        std::map<u32, nlohmann::json> map;
        for (const auto& e : k["blocks"]) map[e["block"].get<u32>()] = e;
        EXPECT_EQ(k["image_blocks_on_device"], image.size() / kBlockBytes);
        EXPECT_NE(r.out.find("image blocks on device (socket " + std::to_string(n) + "): " +
                             std::to_string(image.size() / kBlockBytes) + " of " + std::to_string(image.size() / kBlockBytes) + "\n"),
                  std::string::npos);
        // The next physical block to use. It moves on with each image block and once more for each
        // bad block in the way: with block 1 bad, image blocks 0 and 1 land on 0 and 2.
        u32 phys = 0;
        for (u32 b = 0; b < image.size() / kBlockBytes; ++b, ++phys) {
            while (std::find(want.bad.begin(), want.bad.end(), phys) != want.bad.end()) ++phys;
            EXPECT_EQ(map[phys], (nlohmann::json{{"block", phys}, {"holds", "image"}, {"image_block", b}}));
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", phys);
            expected.insert(name);
            const std::vector<u8> block(image.begin() + static_cast<std::ptrdiff_t>(b) * kBlockBytes,
                                        image.begin() + static_cast<std::ptrdiff_t>(b + 1) * kBlockBytes);
            // EXPECT_TRUE on the comparison rather than EXPECT_EQ, so that a mismatch names the
            // file and does not print two blocks of 135168 bytes.
            EXPECT_TRUE(FileBytes(sock / name) == block) << name << " holds image block " << b;
        }
        // Bad blocks behind the image count too: their dumps exist because of the marks, so they
        // belong in the expected set of files.
        for (u32 bad : want.bad) {
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", bad);
            expected.insert(name);
            EXPECT_EQ(map[bad], (nlohmann::json{{"block", bad}, {"holds", "bad_block_mark"}}));
            const std::vector<u8> bytes = FileBytes(sock / name);
            // The loop below reads through a pointer, so a missing or short dump must stop the
            // test first.
            ASSERT_EQ(bytes.size(), kBlockBytes) << name;
            for (u32 page = 0; page < 64; ++page) {
                const u8* p = bytes.data() + page * 2112;
                EXPECT_EQ(std::count(p, p + 2048, 0xFF), 2048) << name << " page " << page << " was programmed";
                // Marks are put on pages 0 and 1 by default, as the job loader test shows, so rows
                // with dumps must not choose other mark pages. Any word other than 0xFFFF counts:
                // a mark of 0x00FF still has one byte erased.
                if (page < 2) {
                    EXPECT_NE(p[2048] << 8 | p[2049], 0xFFFF) << name << " lost its mark";
                }
            }
        }
        for (const auto& e : fs::directory_iterator(sock)) found.insert(e.path().filename().string());
        // Equal sets mean that no other block was dumped: a stray program or erase that left data
        // in a third place would add a file.
        EXPECT_EQ(found, expected);
    }

    // events.log: each entry on its own line, without the line break some entries end with.
    std::istringstream events(Slurp(out / "events.log"));
    std::vector<std::string> lines, entries;
    for (std::string l; std::getline(events, l);) lines.push_back(l);
    for (std::string e : rep["event_log"].get<std::vector<std::string>>()) {
        // Takes off one line break, at the end. One inside an entry would make two lines in
        // events.log, and the comparison below would fail.
        if (!e.empty() && e.back() == '\n') e.pop_back();
        entries.push_back(e);
    }
    // Same entries in the same order, nothing lost or repeated, which is what lets the file stand
    // in for the report's list.
    EXPECT_EQ(lines, entries);
    for (const std::string& want : c.events)
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const std::string& e) { return e.find(want) != std::string::npos; }))
            << "no event-log line holds \"" << want << "\"";

    // Checked in both directions: a job that does not read must not leave a read.bin either.
    EXPECT_EQ(fs::exists(out / "read.bin"), c.reads);
    if (c.reads) {
        EXPECT_TRUE(FileBytes(out / "read.bin") == image) << "read.bin holds the read socket's image";
    }
}

// Names the tests after their rows instead of numbering them, so a row can be picked with a test
// filter and keeps its name when others are added before it.
INSTANTIATE_TEST_SUITE_P(Scenarios, WholeJobTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
