#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/BbmFixture.h"

using testsupport::ExpectHostError;
using testsupport::TestScheme;

namespace {

using SchemePtr = testsupport::SchemePtr<TestScheme>;

const char kCaller[] = "..\\Caller";

struct Keys {
    bool valid = false;  // "Special BB Mark Valid" = 1
    int offset = -1;     // "Bad Block Marker Offset", -1: absent
    int masks = -1;      // "Bad Block Mark Masks", -1: absent
};

class MarkTableTest : public testsupport::BbmTest {
protected:
    SchemePtr Make(u8 width, u32 mainWords, u32 spareWords, const Keys& k) {
        params.dataWidth = width;
        params.mainWords = mainWords;
        params.spareWords = spareWords;
        for (const char* key : {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"})
            host.ClearFeature(key);
        if (k.valid) host.SetFeature("Special BB Mark Valid", 1);
        if (k.offset >= 0) host.SetFeature("Bad Block Marker Offset", static_cast<u32>(k.offset));
        if (k.masks >= 0) host.SetFeature("Bad Block Mark Masks", static_cast<u32>(k.masks));
        SchemePtr s(TestScheme::Build(params));
        s->Initialize();
        return s;
    }
    bool Generate(TestScheme* s, u32 entries, SPECIAL_BBMARK_FORM_E form, const char* text = nullptr) {
        return s->SpecialBBmarkTableGenerate(s->markTable, entries, form, text, 77, kCaller);
    }
    // Every entry: the marked ones as given, the last BBMARK_END, all others BBMARK_NONE.
    static void ExpectTable(const u16* t, u32 entries, const std::map<u32, u16>& marks, const std::string& what) {
        ASSERT_NE(t, nullptr) << what;
        for (u32 j = 0; j < entries; ++j) {
            u16 want = BBMARK_NONE;
            if (j + 1 == entries)
                want = BBMARK_END;
            else if (marks.count(j))
                want = marks.at(j);
            EXPECT_EQ(t[j], want) << what << ": entry " << j;
        }
    }
};

TEST_F(MarkTableTest, ConfigurableFormsFollowTheThreeMarkSettings) {
    const u16 W = BBMARK_WORD_AND, L = BBMARK_LOW_AND, H = BBMARK_HIGH_AND;
    const struct {
        const char* what;
        SPECIAL_BBMARK_FORM_E form;
        u32 entries;
        u8 width;
        u32 mainWords, spareWords;
        Keys keys;
        std::map<u32, u16> marks;
    } cases[] = {
        {"16-bit large page, no keys", BBMARK_FORM_STANDARD, 64, 16, 1024, 32, {}, {{0, W}}},
        {"8-bit small page, extra entry", BBMARK_FORM_STANDARD, 64, 8, 512, 16, {true, 2}, {{0, L}, {2, L}, {5, L}}},
        {"16-bit small page, high bytes", BBMARK_FORM_STANDARD, 64, 16, 256, 8, {true, 3, 2}, {{0, H}, {3, H}, {5, H}}},
        {"16-bit, masks without the extra entry", BBMARK_FORM_STANDARD, 64, 16, 1024, 32, {false, 9, 1}, {{0, W}}},
        {"16-bit, low bytes", BBMARK_FORM_STANDARD, 64, 16, 1024, 32, {true, 10, 1}, {{0, L}, {10, L}}},
        {"8-bit ignores masks", BBMARK_FORM_STANDARD, 64, 8, 2048, 64, {true, 7, 2}, {{0, L}, {7, L}}},
        {"one of, small page", BBMARK_FORM_ONE_OF_8BIT, 64, 8, 512, 16, {}, {{5, L}}},
        {"one of, large page", BBMARK_FORM_ONE_OF_8BIT, 64, 8, 2048, 64, {true, 9}, {{0, L}, {9, L}}},
        {"no masks", BBMARK_FORM_NO_MASKS, 200, 16, 1024, 32, {true, 4, 1}, {{0, W}, {4, W}}},
        {"bbmark 8-bit", BBMARK_FORM_SKIP_BBMARK, 32, 8, 2048, 64, {false, 9}, {{0, L}, {5, L}, {9, L}}},
        {"bbmark 8-bit, offset among 1..4", BBMARK_FORM_SKIP_BBMARK, 32, 8, 2048, 64, {false, 3},
         {{0, L}, {3, L}, {5, L}}},
        {"bbmark 16-bit words", BBMARK_FORM_SKIP_BBMARK, 32, 16, 1024, 32, {false, 9}, {{0, W}, {5, W}, {9, W}}},
        {"bbmark 16-bit low", BBMARK_FORM_SKIP_BBMARK, 32, 16, 1024, 32, {false, 9, 1}, {{0, L}, {5, L}, {9, L}}},
        {"bbmark 16-bit high", BBMARK_FORM_SKIP_BBMARK, 32, 16, 1024, 32, {false, 9, 2}, {{0, H}, {5, H}, {9, H}}},
        {"bbmark 16-bit, other masks", BBMARK_FORM_SKIP_BBMARK, 32, 16, 1024, 32, {false, 9, 3}, {}},
        {"bbmark 16-bit, offset among 1..4", BBMARK_FORM_SKIP_BBMARK, 32, 16, 1024, 32, {false, 3}, {{0, W}, {5, W}}},
    };
    for (const auto& c : cases) {
        SchemePtr s = Make(c.width, c.mainWords, c.spareWords, c.keys);
        EXPECT_TRUE(Generate(s.get(), c.entries, c.form)) << c.what;
        ExpectTable(s->markTable, c.entries, c.marks, c.what);
        EXPECT_TRUE(s->HasSpecialBBmark());
    }
    EXPECT_EQ(host.OutstandingAllocations(), 0u) << "each table goes back with its scheme";
}

TEST_F(MarkTableTest, TheTableIsBuiltOncePerScheme) {
    SchemePtr s = Make(16, 1024, 32, {true, 6});
    ASSERT_TRUE(Generate(s.get(), 64, BBMARK_FORM_STANDARD));
    u16* first = s->markTable;
    host.SetFeature("Bad Block Marker Offset", 8);
    s->Initialize();
    EXPECT_TRUE(Generate(s.get(), 64, BBMARK_FORM_STANDARD));
    EXPECT_EQ(s->markTable, first);
    ExpectTable(s->markTable, 64, {{0, BBMARK_WORD_AND}, {6, BBMARK_WORD_AND}}, "after a second Initialize");
    EXPECT_EQ(host.OutstandingAllocations(), 1u);
}

TEST_F(MarkTableTest, RefusedSettingsLeaveNoTable) {
    const struct {
        const char* what;
        SPECIAL_BBMARK_FORM_E form;
        u32 entries;
        u8 width;
        Keys keys;
        u32 code;
        const char* text;
    } cases[] = {
        {"offset missing", BBMARK_FORM_SKIP_BBMARK, 32, 16, {}, ERR_ALGO_JOB,
         "Missing parameter: Bad Block Marker Offset"},
        {"offset past the spare area", BBMARK_FORM_STANDARD, 64, 16, {true, 32}, ERR_ALGO_JOB,
         "Bad Block Marker Offset 32 is outside the spare area (words 0 to 31)"},
        {"offset on the end marker", BBMARK_FORM_SKIP_BBMARK, 32, 16, {false, 31}, ERR_ALGO_JOB,
         "Bad Block Marker Offset 31 is outside the spare area (words 0 to 30)"},
        {"a huge offset", BBMARK_FORM_STANDARD, 64, 16, {true, 0x7FFFFFFF}, ERR_ALGO_JOB,
         "Bad Block Marker Offset 2147483647 is outside the spare area (words 0 to 31)"},
        {"bus width", BBMARK_FORM_STANDARD, 64, 24, {}, ERR_ALGO_JOB, "device data width specified niether 16 nor 8!?"},
    };
    for (const auto& c : cases) {
        SchemePtr s = Make(c.width, 1024, 32, c.keys);
        const ProgApiError e = ExpectHostError([&] { Generate(s.get(), c.entries, c.form); });
        EXPECT_EQ(e.Code(), c.code) << c.what;
        EXPECT_EQ(e.Text(), c.text) << c.what;
        EXPECT_EQ(e.Line(), 77) << "reported at the calling scheme's site";
        EXPECT_EQ(e.File(), kCaller);
        EXPECT_EQ(s->markTable, nullptr) << c.what;
        EXPECT_FALSE(s->HasSpecialBBmark());
        EXPECT_EQ(host.OutstandingAllocations(), 0u);
    }
    // The offset is not an index unless the extra entry is asked for.
    SchemePtr s = Make(16, 1024, 32, {false, 40});
    EXPECT_TRUE(Generate(s.get(), 64, BBMARK_FORM_STANDARD));
    ExpectTable(s->markTable, 64, {{0, BBMARK_WORD_AND}}, "unused offset");
    // A scheme's own spelling of the width text.
    SchemePtr w = Make(24, 1024, 32, {});
    EXPECT_EQ(ExpectHostError([&] {
                  Generate(w.get(), 64, BBMARK_FORM_NO_MASKS, "device data width specified neither 16 nor 8!?");
              }).Text(),
              "device data width specified neither 16 nor 8!?");
}

// A scheme that fills its table itself still gets it coded: only the coded entries change.
TEST_F(MarkTableTest, ATableTheSchemeFilledIsCodedInPlace) {
    SchemePtr s = Make(16, 1024, 32, {true, 6});
    u16 table[64];
    for (u16& e : table) e = BBMARK_NONE;
    table[40] = BBMARK_LOW_OR;
    table[63] = BBMARK_END;
    s->SpecialBBmarkTableCode(table, 64, BBMARK_FORM_STANDARD, nullptr, 77, kCaller);
    ExpectTable(table, 64, {{0, BBMARK_WORD_AND}, {6, BBMARK_WORD_AND}, {40, BBMARK_LOW_OR}}, "coded in place");
    EXPECT_EQ(host.OutstandingAllocations(), 0u) << "nothing is taken from the host";

    host.SetFeature("Bad Block Marker Offset", 63);
    const ProgApiError e = ExpectHostError([&] { s->SpecialBBmarkTableCode(table, 64, BBMARK_FORM_STANDARD, nullptr, 77, kCaller); });
    EXPECT_EQ(e.Text(), "Bad Block Marker Offset 63 is outside the spare area (words 0 to 31)");
    EXPECT_EQ(table[63], BBMARK_END) << "a refused setting changes nothing";
}

TEST_F(MarkTableTest, WithoutHostMemoryTheSchemeHasNoTable) {
    SchemePtr s = Make(16, 1024, 32, {true, 6});
    host.FailAllocAtCall(1);
    EXPECT_FALSE(Generate(s.get(), 64, BBMARK_FORM_STANDARD));
    EXPECT_EQ(s->markTable, nullptr);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    host.FailAllocAtCall(0);
    EXPECT_TRUE(Generate(s.get(), 64, BBMARK_FORM_STANDARD)) << "a later Initialize may still build it";
}

TEST_F(MarkTableTest, FixedFormPutsEachSchemesCodesAtItsPositions) {
    const SPECIAL_BBMARK_POS marks8[] = {{5, BBMARK_LOW_OR}, {21, BBMARK_LOW_OR}, {37, BBMARK_LOW_OR},
                                         {53, BBMARK_LOW_OR}};
    const SPECIAL_BBMARK_POS marks16[] = {{0, BBMARK_WORD_AND}};
    SchemePtr s8 = Make(8, 2048, 64, {});
    ASSERT_TRUE(s8->SpecialBBmarkTableFixed(s8->markTable, 64, marks8, 4, marks16, 1, 63, nullptr, 1, kCaller));
    ExpectTable(s8->markTable, 64,
                {{5, BBMARK_LOW_OR}, {21, BBMARK_LOW_OR}, {37, BBMARK_LOW_OR}, {53, BBMARK_LOW_OR}}, "8-bit");
    SchemePtr s16 = Make(16, 1024, 32, {});
    ASSERT_TRUE(s16->SpecialBBmarkTableFixed(s16->markTable, 32, marks8, 4, marks16, 1, 31, nullptr, 1, kCaller));
    ExpectTable(s16->markTable, 32, {{0, BBMARK_WORD_AND}}, "16-bit");

    // An end marker before the table's end; the entries after it are initialised too.
    const SPECIAL_BBMARK_POS both[] = {{0, BBMARK_WORD_AND}, {5, BBMARK_WORD_AND}};
    SchemePtr e = Make(16, 1024, 32, {});
    ASSERT_TRUE(e->SpecialBBmarkTableFixed(e->markTable, 9, both, 2, both, 2, 6, nullptr, 1, kCaller));
    ExpectTable(e->markTable, 9, {{0, BBMARK_WORD_AND}, {5, BBMARK_WORD_AND}, {6, BBMARK_END}}, "end at 6");

    // Positions that do not fit the table are refused, not written.
    SchemePtr small = Make(8, 256, 16, {});
    const ProgApiError err = ExpectHostError(
        [&] { small->SpecialBBmarkTableFixed(small->markTable, 16, marks8, 4, marks16, 1, 15, nullptr, 1, kCaller); });
    EXPECT_EQ(err.Code(), ERR_ASSERT);
    EXPECT_EQ(small->markTable, nullptr);
}

}  // namespace
