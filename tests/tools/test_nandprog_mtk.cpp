// Jobs of the MTK file-translation and PJN families through the nandprog binary, on both FPGA kinds: the
// exit status, what report.json says of every socket, and the dumped blocks: each image block
// the job programs where the layout puts it, with the pages the target reads its layout from,
// the factory bad blocks with nothing programmed into them, and nothing else. The two formats
// whose tables follow a whole-device image refuse a shorter one before any device is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "support/MtkLayouts.h"
#include "tests/tools/nandprog_run.h"

namespace {

using namespace nandprogtest;
using mtklayout::Layout;

constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;

std::string JobText(const Layout& l, const std::string& fpga) {
    std::ostringstream job;
    job << "image = \"image.bin\"\nwindow_blocks = 4\nfpga = \"" << fpga << "\"\n[features]\n"
        << "\"Bad block handling type\" = " << l.scheme << "\n";
    for (const auto& f : l.features) job << "\"" << f.first << "\" = " << f.second << "\n";
    for (u32 i = 0; i < 4; ++i) {
        if (l.sockets[i].bad.empty()) continue;
        job << "[socket." << 4 - i << "]\nbad_blocks = [";
        for (size_t k = 0; k < l.sockets[i].bad.size(); ++k) job << (k ? ", " : "") << l.sockets[i].bad[k];
        job << "]\n";
    }
    return job.str();
}

class NandprogMtkRun : public NandprogRunTest {
protected:
    // Socket index i's dump holds the blocks `placed` puts there, as the target reads them, and
    // its factory bad blocks with nothing programmed into them; no other block.
    void ExpectDumps(const fs::path& out, const Layout& l, u32 i, const std::map<u32, u32>& placed) {
        const std::map<u32, std::vector<u8>> dumped = Dumps(out, 4 - i);
        const std::vector<u32>& bad = l.sockets[i].bad;
        std::set<u32> expected(bad.begin(), bad.end()), found;
        for (const auto& p : placed) {
            expected.insert(p.second);
            const auto d = dumped.find(p.second);
            ASSERT_TRUE(d != dumped.end()) << "block " << p.second;
            EXPECT_TRUE(d->second == l.DeviceBlock(i, p.first)) << "block " << p.second << " (image block " << p.first << ")";
        }
        for (u32 b : bad) {
            const auto d = dumped.find(b);
            ASSERT_TRUE(d != dumped.end()) << "bad block " << b;
            for (u32 page = 0; page < 64; ++page)
                EXPECT_EQ(std::count(d->second.begin() + page * kPageBytes, d->second.begin() + page * kPageBytes + 2048, 0xFF),
                          2048)
                    << "bad block " << b << " page " << page << " was programmed";
        }
        for (const auto& d : dumped) found.insert(d.first);
        EXPECT_EQ(found, expected);
    }
};

using Case = std::tuple<Layout (*)(), const char*>;  // the layout, the FPGA kind

class NandprogMtkTest : public NandprogMtkRun, public ::testing::WithParamInterface<Case> {};

TEST_P(NandprogMtkTest, DumpsHoldTheLayoutTheTargetReads) {
    const Layout l = std::get<0>(GetParam())();
    ASSERT_EQ(l.imageFirst, 0u);
    WriteBytes("image.bin", *l.image);
    const fs::path job = Write("job.toml", JobText(l, std::get<1>(GetParam())));
    const fs::path out = dir / "out";
    const RunResult r = Run("run " + job.string() + " --out " + out.string());
    EXPECT_EQ(r.status, l.FailedMask() ? 1 : 0) << r.out << r.err;

    const nlohmann::json report = nlohmann::json::parse(Slurp(out / "report.json"));
    EXPECT_EQ(report["scheme"]["id"], l.scheme);
    EXPECT_TRUE(report["error"].is_null());
    for (const auto& k : report["sockets"]) {
        const u32 i = k["index"];
        SCOPED_TRACE("socket index " + std::to_string(i));
        const mtklayout::LayoutSocket& want = l.sockets[i];
        EXPECT_EQ(k["passed"], !want.fails);
        EXPECT_EQ(k["bad_blocks"].get<std::vector<u32>>(), want.bad);
        if (want.fails) {
            ASSERT_EQ(k["failures"].size(), 1u);
            EXPECT_EQ(k["failures"][0]["op"], "read");
        }
        ExpectDumps(out, l, i, want.placed);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::get<0>(info.param)().name + "_" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(Layouts, NandprogMtkTest,
                         ::testing::Combine(::testing::Values(&mtklayout::FileTrans, &mtklayout::Fdm45, &mtklayout::MtdMp,
                                                              &mtklayout::PjnFormat3Fmd4, &mtklayout::PjnFormat2Fmd5,
                                                              &mtklayout::PjnFormat1Fmd5, &mtklayout::PjnV306),
                                            ::testing::Values("standard", "accelerated")),
                         CaseName);

// A job file holds the whole image; the QEL tables and the 6516 table block follow a
// whole-device image, so a short one is refused with the scheme's text and nothing runs.
using Short = std::tuple<Layout (*)(), std::string>;
class NandprogMtkShortImageTest : public NandprogMtkRun, public ::testing::WithParamInterface<Short> {};

TEST_P(NandprogMtkShortImageTest, IsRefusedBeforeAnyDeviceIsPowered) {
    const Layout l = std::get<0>(GetParam())();
    WriteBytes("image.bin", *l.image);
    const RunResult r = Run("run " + Write("job.toml", JobText(l, "standard")).string() + " --out " + (dir / "out").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::get<1>(GetParam())), std::string::npos) << r.err;
    const nlohmann::json report = nlohmann::json::parse(Slurp(dir / "out" / "report.json"));
    EXPECT_EQ(report["error"]["code"], 553);
    for (u32 i = 0; i < 4; ++i) ExpectDumps(dir / "out", l, i, {});
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, NandprogMtkShortImageTest,
    ::testing::Values(Short{&mtklayout::Qel,
                            "QEL NAND Training needs an image of the device's 8192 blocks: its last two are the table "
                            "blocks (the image holds 16)"},
                      Short{&mtklayout::Mtk6516,
                            "MTK Android Nand Writer 6516 needs an image of more than 8032 blocks: its table block is "
                            "image block 8032 (the image holds 5)"}),
    [](const ::testing::TestParamInfo<Short>& i) { return std::get<0>(i.param)().name; });

}  // namespace
