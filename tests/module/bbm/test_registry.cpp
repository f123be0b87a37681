#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <typeinfo>

#include "bbm/schemes/skip/BBMgr_None.h"
#include "bbm/schemes/skip/BBMgr_Qualcomm.h"
#include "bbm/schemes/skip/BBMgr_Skip.h"
#include "support/BbmFixture.h"

using testsupport::ExpectHostError;
using testsupport::RegistryScope;

namespace {

// Every scheme of the system: unique ID and display name, as the operator knows them.
const std::map<u32, std::string> kAllSchemes = {
    {0x00, "None"},
    {0x01, "Skip Bad Blocks"},
    {0x06, "Qualcomm MSM6100 style"},
    {0x09, "Qualcomm MSM6100 EFS style"},
    {0x0B, "File System style"},
    {0x10, "Samsung Windows CE style"},
    {0x15, "1000 Logical Block Skip"},
    {0x17, "Ostrin Navigation Skip"},
    {0x1A, "Qualcomm Multiple Partition style"},
    {0x1C, "Samsung GBBM2_UPCB"},
    {0x21, "Samsung GBBM2"},
    {0x27, "Skip Dravikon"},
    {0x2B, "Qualcomm MSM EFS Skip"},
    {0x33, "Lirabelko2"},
    {0x35, "Ambrelsin Mode4 style"},
    {0x36, "1000 Logical Block Skip 2.0"},
    {0x38, "Qualcomm MSM6280 EFS style"},
    {0x3C, "Skip with Specail Bad Block Mark"},
    {0x41, "Lirabelko2"},
    {0x42, "Skip with Partition style"},
    {0x48, "Ambrelsin Mode5 style"},
    {0x4C, "Datalight FlashFX Pro 3.0"},
    {0x4D, "Samsung GBBM2.2 For PIA File"},
    {0x54, "Skip with HLW"},
    {0x56, "BroadCom XOR Remapping"},
    {0x58, "Skip_Trumekon"},
    {0x5D, "Dravik MultiPartition"},
    {0x5E, "Skip with Required Good Blocks"},
    {0x5F, "GBBM v2.2 for KLR Image Format"},
    {0x62, "Skip Bad Blocks for MLC"},
    {0x63, "MTK File Trans format"},
    {0x69, "Marvell File System"},
    {0x6B, "Skip Bad Blocks within PrivateArea"},
    {0x6C, "Monahans BBM"},
    {0x6F, "Samsung PocketMory Filesystem"},
    {0x70, "KVOR GBBM v2.2"},
    {0x72, "X-Loader Skip"},
    {0x73, "Qualcomm Multiple Partition v2.1"},
    {0x74, "Generic Multiple Partition"},
    {0x78, "Skip with Partition style"},
    {0x7F, "TEV No Map style"},
    {0x81, "NFC MPF"},
    {0x86, "Skip_MX31"},
    {0x88, "Infinion Multiple Partitions style"},
    {0x8A, "Skip bad blocks MLC2"},
    {0x8B, "Skip bad blocks MLC3"},
    {0x8C, "BBM_ReadBack"},
    {0x8D, "TI X-Loader and FFX3.0"},
    {0x8E, "FlashFX Pro 3.0 with MarvelECC"},
    {0x92, "OKT File System for SDKQ4C"},
    {0x94, "QEL NAND Training"},
    {0x95, "Skip with Partition style"},
    {0x96, "Hestrava Navigation large blocks"},
    {0x98, "BBM ICERA"},
    {0x99, "Multiple Parition Skip for MLC"},
    {0x9C, "Mixed style Multiple Partition"},
    {0x9D, "MTK NAND FDM 4.5"},
    {0xA0, "Multi-Partition w NFC an BBT"},
    {0xA6, "Skip HCC EFFS"},
    {0xA9, "TEV No Map Config style"},
    {0xAC, "XSR with UVO solution"},
    {0xAD, "Generic MPF NFC_IMX_ECC & BBT"},
    {0xAE, "Tervolin NAND"},
    {0xB0, "Skip bad blocks MLC4"},
    {0xB1, "Skip_MX51"},
    {0xB2, "MTK PJN/RB7/VM4 Style"},
    {0xB5, "Skip with Atmel BBM Largepage"},
    {0xB6, "Quendrix K418 0.4"},
    {0xB7, "Skip in Partitions with Table"},
    {0xB8, "Multiple Partition Uboot"},
    {0xB9, "MTK PJN/RB7/VM4 Style V306"},
    {0xBA, "Skip bad blocks MLC5"},
    {0xBE, "Velmor Multiple Partition style"},
    {0xC0, "Skip With Monahans ECC"},
    {0xC5, "Skip_iMX51_2Kpage"},
    {0xC9, "Monahans with AtmelECC"},
    {0xCB, "Mixed style Multiple Partition"},
    {0xCE, "Datalight FlashFX Pro 3.3"},
    {0xD0, "FlashFX Pro 3.3 with BCM5892"},
    {0xD1, "Block 0 Only"},
    {0xD2, "Datalight FlashFX Pro 4.1"},
    {0xD4, "FlashFX Pro 4.1 with OMAP"},
    {0xD5, "MTK_MTD_MP"},
    {0xD6, "MTK_MTD_MP"},
    {0xD7, "Skip with Partition V21 style"},
    {0xD9, "Qualcomm Multiple Partition style"},
    {0xDB, "QMP with Special BB Mark"},
    {0xDC, "Generic MPF NFC BBT ECC"},
    {0xDD, "Velmor Multiple Partition V2 style"},
    {0xDE, "Brismal RBA style"},
    {0xE1, "Boot Rom"},
    {0xE3, "Skip_YR_BBT"},
    {0xE6, "Monahans with InternalECC"},
    {0xE7, "QMP with BRCM ECC"},
    {0xE8, "MTK PJN/RB7/VM4 Style V310"},
    {0xE9, "Monahans with InternalECC V2"},
    {0xEC, "Monahans_FX41_MIX"},
    {0xED, "Skip MPF WQRD"},
    {0xEE, "MTK Android Nand Writer 6516"},
};

// Registration sites in the scheme sources: one per registered scheme.
size_t RegistrationSitesInTree() {
    namespace fs = std::filesystem;
    size_t sites = 0;
    const fs::path root = fs::path(NANDPROG_SOURCE_DIR) / "module" / "bbm" / "schemes";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const size_t code = line.find_first_not_of(" \t");
            if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;
            if (line.find("BB_SCHEME_REGISTRATION(") != std::string::npos ||
                line.find("AddBBScheme(") != std::string::npos)
                ++sites;
        }
    }
    return sites;
}

class RegistryTest : public testsupport::BbmTest {
protected:
    BadBlockMgr* Build() { return BadBlockMgr::Construct(&params, nullptr); }
};

// Test-only schemes of tests/support register in this range; the module's lie below it.
constexpr u32 kFirstTestOnlyId = 0xF0;

TEST_F(RegistryTest, HoldsEverySchemeOfTheTreeWithItsIdNameAndFile) {
    const auto registered = BadBlockMgr::RegisteredSchemesGet();
    ASSERT_EQ(static_cast<int>(registered.size()), BadBlockMgr::iNumBBQEntries) << "every entry names itself";
    std::vector<BadBlockMgr::BB_SCHEME_INFO> all;
    for (const auto& s : registered)
        if (s.id < kFirstTestOnlyId) all.push_back(s);
    EXPECT_EQ(all.size(), RegistrationSitesInTree()) << "registrations lost at link time";
    std::set<u32> ids;
    std::set<std::string> files;
    for (const auto& s : all) {
        ASSERT_TRUE(kAllSchemes.count(s.id)) << "unknown ID " << s.id;
        EXPECT_EQ(s.name, kAllSchemes.at(s.id));
        EXPECT_TRUE(ids.insert(s.id).second) << "ID registered twice: " << s.id;
        EXPECT_FALSE(std::string(s.fileName).empty());
        EXPECT_TRUE(files.insert(s.fileName).second) << "one registration per file: " << s.fileName;
    }
    const std::map<u32, std::string> ownFiles = {{0x00, "..\\BBMgr_None"},
                                                 {0x01, "..\\BBMgr_Skip"},
                                                 {0x06, "..\\BBMgr_Qualcomm"},
                                                 {0xB5, "..\\BBMgr_Skip_AtmelLargepage"}};
    for (const auto& f : ownFiles) {
        bool found = false;
        for (const auto& s : all)
            if (s.id == f.first) {
                found = true;
                EXPECT_EQ(s.fileName, f.second);
            }
        EXPECT_TRUE(found) << "scheme " << f.first << " is not registered";
    }
}

bool QueryNameless(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    if (q != BadBlockMgr::BB_UNIQUE_ID) return false;
    *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x02));
    return true;
}
bool QueryNoFactory(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, "No factory", 0x03, "..\\NoFactory", nullptr);
}
BadBlockMgr* BuildNothing(BadBlockMgr::BB_SCHEME_PARAMS*) { return nullptr; }
bool QueryDuplicateOfSkip(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, "Second skip", 0x01, "..\\Second", BuildNothing);
}
bool QueryLast(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, "Between", 0x04, "..\\Between", BuildNothing);
}

TEST_F(RegistryTest, ListingIsSortedByIdWhateverTheRegistrationOrder) {
    RegistryScope scope;
    BadBlockMgr::AddBBScheme(QueryLast);  // registered last, listed between 0x01 and 0x06
    BadBlockMgr::AddBBScheme(QueryNameless);
    const auto all = BadBlockMgr::RegisteredSchemesGet();
    for (size_t k = 1; k < all.size(); ++k) EXPECT_LE(all[k - 1].id, all[k].id);
    size_t between = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        if (all[k].id == 0x02) ADD_FAILURE() << "an entry without a name is not listed";
        if (all[k].id == 0x04) between = k;
    }
    ASSERT_GT(between, 0u);
    EXPECT_STREQ(all[between].name, "Between");
    EXPECT_EQ(all[between - 1].id, 0x01u);
}

TEST_F(RegistryTest, ConstructBuildsTheChosenSchemeInTheAlignedBufferAndLogsItsName) {
    const struct {
        u32 id;
        const char* name;
        const std::type_info& type;
        const char* dtorTrace;
    } cases[] = {
        {0x00, "None", typeid(BBMgr_None), "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
        {0x01, "Skip Bad Blocks", typeid(BBMgr_Skip), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {0x06, "Qualcomm MSM6100 style", typeid(BBMgr_Qualcomm),
         "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {0xB5, "Skip with Atmel BBM Largepage", typeid(BBMgr_Skip), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& c : cases) {
        host.SetFeature("Bad block handling type", c.id);
        BadBlockMgr* s = Build();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(typeid(*s), c.type) << c.name;
        EXPECT_EQ(static_cast<void*>(s), static_cast<void*>(LM_Phapi::PsHeapBuff));
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
        EXPECT_EQ(host.EventLog().back(), std::string("Bad blocking scheme = ") + c.name);
        sim::DebugChannel::Clear();
        s->DeleteObj();
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u) << "the block is given back";
        EXPECT_EQ(sim::DebugChannel::Text(), c.dtorTrace);
    }
}

TEST_F(RegistryTest, ConstructRefusesAMissingKeyAndAnUnknownId) {
    const struct {
        const char* keyName;  // null: the default key
        const char* setKey;   // the key the host holds, or null
        u32 id;
        const char* text;
    } cases[] = {
        {nullptr, nullptr, 0, "Missing parameter: Bad block handling type"},
        {nullptr, "Bad block handling type", 5, "Unsupported Bad block handling type ID=0x 5"},
        {nullptr, "Bad block handling type", 0x2C, "Unsupported Bad block handling type ID=0x2C"},
        {nullptr, "Bad block handling type", 0x12345, "Unsupported Bad block handling type ID=0x12345"},
        {"Alt scheme key", "Bad block handling type", 1, "Missing parameter: Alt scheme key"},
        {"Alt scheme key", "Alt scheme key", 0xEF, "Unsupported Alt scheme key ID=0xEF"},
    };
    for (const auto& c : cases) {
        host.ClearFeature("Bad block handling type");
        host.ClearFeature("Alt scheme key");
        if (c.setKey) host.SetFeature(c.setKey, c.id);
        const ProgApiError e = ExpectHostError([&] { BadBlockMgr::Construct(&params, c.keyName); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.File(), "..\\BadBlockMgr");
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    }
    host.SetFeature("Alt scheme key", 6);
    BadBlockMgr* s = BadBlockMgr::Construct(&params, "Alt scheme key");
    EXPECT_EQ(typeid(*s), typeid(BBMgr_Qualcomm)) << "the given key replaces the default one";
    s->DeleteObj();
}

TEST_F(RegistryTest, ConstructReportsEntriesThatCannotNameOrBuildThemselves) {
    RegistryScope scope;
    BadBlockMgr::AddBBScheme(QueryNameless);
    BadBlockMgr::AddBBScheme(QueryNoFactory);
    BadBlockMgr::AddBBScheme(QueryDuplicateOfSkip);
    host.SetFeature("Bad block handling type", 0x02);
    EXPECT_EQ(ExpectHostError([&] { Build(); }).Text(), "Error querying BadBlocking Scheme");
    host.SetFeature("Bad block handling type", 0x03);
    EXPECT_EQ(ExpectHostError([&] { Build(); }).Text(), "Error constructing BadBlocking Scheme");
    EXPECT_EQ(host.EventLog().back(), "Bad blocking scheme = No factory") << "the name is logged first";
    // The first registration of an ID wins.
    host.SetFeature("Bad block handling type", 0x01);
    BadBlockMgr* s = Build();
    EXPECT_EQ(typeid(*s), typeid(BBMgr_Skip));
    s->DeleteObj();
}

TEST_F(RegistryTest, AConstructorErrorGivesTheAlignedBlockBack) {
    host.SetFeature("Bad block handling type", 0x00);
    host.SetFeature("Bad Block Marker Offset", 1);  // needs a 2048-word main area
    const ProgApiError e = ExpectHostError([&] { Build(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(e.File(), "..\\BBMgr_None");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

TEST_F(RegistryTest, LookupsFindTheFirstEntryOfAnIdAndReportWhatTheyCannotAnswer) {
    RegistryScope scope;
    BadBlockMgr::AddBBScheme(QueryDuplicateOfSkip);
    BadBlockMgr::AddBBScheme(QueryNameless);
    BadBlockMgr::AddBBScheme(QueryNoFactory);

    BadBlockMgr::BBSchemeQuery q = QueryLast;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x01, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x05, &q));
    EXPECT_EQ(q, nullptr);

    name = "stale";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(QueryNameless, &name));
    EXPECT_EQ(name, nullptr);

    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&name);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(QueryNoFactory, &params, &out));
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(QueryNameless, &params, &out));
    EXPECT_EQ(out, reinterpret_cast<BadBlockMgr*>(&name)) << "untouched";
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x06, &q));
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params, &out));
    EXPECT_EQ(typeid(*out), typeid(BBMgr_Qualcomm));
    out->DeleteObj();
}

TEST_F(RegistryTest, RegistrationStopsAt256Entries) {
    RegistryScope scope;
    while (BadBlockMgr::iNumBBQEntries < 255) BadBlockMgr::AddBBScheme(QueryLast);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(QueryLast), 256);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(QueryNoFactory), -1);
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_TRUE(sim::DebugChannel::Contains("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n"));
}

TEST_F(RegistryTest, ListingTracesEveryEntry) {
    RegistryScope scope;
    BadBlockMgr::iNumBBQEntries = 0;
    BadBlockMgr::AddBBScheme(QueryNoFactory);
    BadBlockMgr::AddBBScheme(QueryNameless);
    BadBlockMgr::AddBBScheme(QueryLast);
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 3);
    EXPECT_EQ(sim::DebugChannel::Text(),
              "Registered Bad Blocking schemes are:\n"
              "    No factory                    \tID=0x 3  FileName=..\\NoFactory        \n"
              "Error querying BadBlocking Scheme\n"
              "    Between                       \tID=0x 4  FileName=..\\Between          \n");

    // A long registry goes out in several traces and loses nothing.
    while (BadBlockMgr::iNumBBQEntries < 200) BadBlockMgr::AddBBScheme(QueryLast);
    sim::DebugChannel::Clear();
    BadBlockMgr::GetAllBBSchemes();
    const std::string text = sim::DebugChannel::Text();
    size_t lines = 0;
    for (size_t p = text.find("\tID=0x 4"); p != std::string::npos; p = text.find("\tID=0x 4", p + 1)) ++lines;
    EXPECT_EQ(lines, 198u);

    BadBlockMgr::BBQ_Ptrs[1] = nullptr;
    const ProgApiError e = ExpectHostError([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(e.Code(), ERR_ASSERT);
    EXPECT_EQ(e.Text(), "assert failed: fpQuery!=NULL");
}

}  // namespace
