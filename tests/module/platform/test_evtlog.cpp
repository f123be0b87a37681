/*
 * Exercises the text output and the allocation records of the platform layer. Messages are split
 * into event log lines that the simulated host collects, while plain traces land in the debug
 * channel. The fixture registers the host after the base set-up and then marks the platform as
 * initialized.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ModuleTest.h"

namespace {

class EvtLogTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        RegisterHost();
        LM_Phapi::m_initialized = true;  // the platform is set up; these tests need no registers
    }
};

TEST_F(EvtLogTest, LinesAreSplitAtLineEndsAndIntoPiecesOf85) {
    const std::string a85(85, 'a'), b86(86, 'b'), c171(171, 'c');
    // A run of line ends makes no empty lines: "p\n\r\n\rq" gives just p and q. Longer text is cut
    // every 85 characters, so 171 gives 85, 85 and 1.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {a85, {a85}},
        {b86, {std::string(85, 'b'), "b"}},
        {c171, {std::string(85, 'c'), std::string(85, 'c'), "c"}},
        {"x\r\ny", {"x\r", "y"}},  // the line feed is looked for first
        {"x\ry", {"x", "y"}},
        {"\n\nz", {"z"}},
        {"one\ntwo\n", {"one", "two"}},
        {"", {}},
        {"p\n\r\n\rq", {"p", "q"}},
    };
    for (const auto& c : cases) {
        // A new host for each case starts with an empty event log.
        sim::SimHost fresh;
        LM_Phapi::LMRegisterAPI(&fresh);
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(fresh.EventLog(), c.lines) << c.text;
    }
}

TEST_F(EvtLogTest, QpPrintfGoesToTheEventLogOnlyWhenAsked) {
    theLM_Phapi.m_bDebugToEvtLog = false;
    qp_printf("value %d\n", 7);
    EXPECT_TRUE(host.EventLog().empty());
    EXPECT_TRUE(sim::DebugChannel::Contains("value 7\n"));
    theLM_Phapi.m_bDebugToEvtLog = true;
    const std::string longText(1500, 'x');
    qp_printf("%s", longText.c_str());
    size_t total = 0;
    for (const auto& l : host.EventLog()) total += l.size();
    // The last byte of the buffer holds the terminator. The pieces are added up because the event
    // log splits the text: 999 = 11 * 85 + 64, twelve lines.
    EXPECT_EQ(total, 999u) << "formatted into the 1000-byte buffer, truncated";
}

TEST_F(EvtLogTest, MallocInfoRecordsAndRemoves) {
    int a = 0, b = 0;
    LM_Phapi::AddMallocInfo(&a, 10, "fileA");
    LM_Phapi::AddMallocInfo(&b, 20, std::string(300, 'f').c_str());
    EXPECT_EQ(LM_Phapi::MallocInfoCount, 2);
    // Longer file names are cut to 100 characters, not refused.
    EXPECT_EQ(std::string(LM_Phapi::MallocInfo[1]->file).size(), 100u);
    LM_Phapi::RemoveMallocInfo(&a);
    EXPECT_EQ(LM_Phapi::MallocInfoCount, 1);
    // Removing an entry closes the gap, so the record of b moves from index 1 to 0.
    EXPECT_EQ(LM_Phapi::MallocInfo[0]->ptr, &b);
    // A pointer that is no longer listed is only traced; the record of b stays.
    LM_Phapi::RemoveMallocInfo(&a);
    EXPECT_TRUE(sim::DebugChannel::Contains("DynPtrArray::Remove: element not in list\n"));
    LM_Phapi::DumpMallocInfo();
    EXPECT_TRUE(sim::DebugChannel::Contains("DumpMallocInfo:\n"));
    LM_Phapi::RemoveMallocInfo(&b);
    EXPECT_EQ(LM_Phapi::MallocInfoCount, 0);
}

}  // namespace
