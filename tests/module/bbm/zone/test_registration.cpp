#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bbm/schemes/skip/BBMgrTEV_No_Map.h"
#include "bbm/schemes/skip/BBMgrTEV_No_Map_Config.h"
#include "bbm/schemes/skip/BBMgr_1000_Logical_Block_Skip.h"
#include "bbm/schemes/skip/BBMgr_2_1000_LogBlock_Skip.h"
#include "bbm/schemes/skip/BBMgr_CalbrexSkipType.h"
#include "bbm/schemes/skip/BBMgr_ReadBack.h"
#include "tests/module/bbm/zone/ZoneSchemeFixture.h"

namespace {

class RegistrationTest : public zonetest::SchemeTest {};

template <class T>
bool IsA(BadBlockMgr* s) {
    return dynamic_cast<T*>(s) != nullptr;
}

TEST_F(RegistrationTest, EachSchemeIsRegisteredUnderItsNameAndIdAndBuildsItsClass) {
    const struct {
        u32 id;
        const char* name;
        const char* file;
        const char* dtorTrace;  // the class's and its bases' destructor traces
        bool (*isClass)(BadBlockMgr*);
        u32 mainWords;
    } cases[] = {
        {0x15, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip",
         "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n", IsA<BBMgr_1000_Logical_Block_Skip>, 1024},
        {0x36, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2",
         "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n", IsA<BBMgr_2_1000_LogBlock_Skip>, 1024},
        {0xCB, "Mixed style Multiple Partition", "..\\BBMgr_CalbrexSkipType",
         "BBMgr_CalbrexSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n", IsA<BBMgr_CalbrexSkipType>, 1024},
        {0x7F, "TEV No Map style", "..\\BBMgr_TEV_No_Map", "BBMgrTEV_No_Map: dtor\nBadBlockMgr: dtor\n",
         IsA<BBMgrTEV_No_Map>, 2048},
        {0xA9, "TEV No Map Config style", "..\\BBMgr_TEV_No_Map_Config",
         "BBMgrTEV_No_Map_Config: dtor\nBadBlockMgr: dtor\n", IsA<BBMgrTEV_No_Map_Config>, 2048},
        {0x8C, "BBM_ReadBack", "..\\BBMgr_ReadBack", "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n", IsA<BBMgr_ReadBack>,
         1024},
    };
    const std::vector<BadBlockMgr::BB_SCHEME_INFO> listed = BadBlockMgr::RegisteredSchemesGet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BadBlockMgr::BBSchemeQuery q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &q));
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, c.name);
        void* file = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_FILE_NAME, &file));
        EXPECT_STREQ(static_cast<const char*>(file), c.file);
        // What the front end's scheme listing shows.
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [&](const BadBlockMgr::BB_SCHEME_INFO& i) {
                                    return i.id == c.id && std::string(i.name) == c.name;
                                }),
                  1);

        params.mainWords = c.mainWords;
        host.SetFeature("Bad block handling type", c.id);
        sim::DebugChannel::Clear();
        BadBlockMgr* s = BadBlockMgr::Construct(&params, nullptr);
        EXPECT_EQ(sim::DebugChannel::Contains("BBMgr_CalbrexSkipType: construct\n"), c.id == 0xCB);
        EXPECT_EQ(host.EventLog().back(), std::string("Bad blocking scheme = ") + c.name);
        EXPECT_TRUE(c.isClass(s));
        sim::DebugChannel::Clear();
        s->DeleteObj();
        EXPECT_EQ(sim::DebugChannel::Text(), c.dtorTrace);
    }
}

}  // namespace
