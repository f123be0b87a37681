/*
 * Checks two constant byte arrays of the load module, the configuration record and the signature
 * record, at fixed offsets. In both, header fields come first, then key=value lines, then zero
 * bytes up to the end of the array. The identity, the build date and the signature are checked by
 * their form, most other content by its exact value.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "byteorder.h"
#include "frame/LmModule.h"

namespace {

std::string CString(const u8* p, size_t max) {
    // Stops at the first zero byte or at max, so a field that fills its whole width is not read
    // beyond its end.
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

TEST(LoadModuleRecords, ConfigurationRecordLayout) {
    const u8* r = lm_configuration.data();
    EXPECT_EQ(Be32Load(r + 0), 0x2BAD4ADAu);
    EXPECT_EQ(Be32Load(r + 4), 4096u);
    // This is the length of the text at 0x44, measured again below.
    EXPECT_EQ(Be32Load(r + 8), 270u);
    EXPECT_EQ(Be32Load(r + 0xC), 0u);
    EXPECT_EQ(Be32Load(r + 0x10), 0u);
    for (int i = 0x18; i < 0x24; ++i) EXPECT_EQ(r[i], 0) << i;
    EXPECT_EQ(CString(r + 0x24, 0x20), "OSE load module");
    const std::string text = CString(r + 0x44, 4096);
    EXPECT_EQ(text.size(), 270u);
    // "OSE_LM_IDENTITY=" has 16 characters, so the eight-digit identity starts at 16. The same
    // digits must return as the main name.
    const std::string id = text.substr(16, 8);
    for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text,
              "OSE_LM_IDENTITY=" + id + "\n"
              "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
              "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
              "OSE_LM_POOL_SIZE=0x8000\n"
              "OSE_LM_SUPERVISOR_MODE=YES\n"
              "OSE_LM_MAIN_NAME=" + id + "\n"
              "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
              "OSE_LM_MAIN_PRIORITY=20\n");
    for (size_t i = 0x44 + 270; i < lm_configuration.size(); ++i) ASSERT_EQ(r[i], 0) << i;
}

TEST(LoadModuleRecords, SignatureRecordLayout) {
    const u8* r = algo_signature.data();
    EXPECT_EQ(algo_signature.size(), 1052u);
    EXPECT_EQ(CString(r, 40), "Quorvane Corporation Algorithm");
    // The name takes 30 characters, which leaves ten padding bytes before the text at 40.
    for (int i = 30; i < 40; ++i) EXPECT_EQ(r[i], 0);
    const std::string text = CString(r + 40, 1000);
    const char* keys[] = {"OS=OSE 4.3.1\n", "Compiler=", "Builddate=", "Encryption=1\n", "Signature="};
    size_t pos = 0;
    for (const char* k : keys) {
        const size_t at = text.find(k, pos);
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << k;
        // The next search starts from this hit, which enforces the order of the keys.
        pos = at;
    }
    // pos stands at "Signature=", which is 10 characters long, so sig is everything after it up to
    // the end of the text.
    const std::string sig = text.substr(pos + 10);
    EXPECT_EQ(sig.size(), 44u) << "the last line has no line feed";
    for (char c : sig) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'));
    // Builddate: month name, two-digit day, four-digit year, hh:mm:ss.
    const size_t d = text.find("Builddate=") + 10;
    const std::string date = text.substr(d, text.find('\n', d) - d);
    const size_t sp1 = date.find(' ');
    EXPECT_GE(sp1, 3u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[sp1 + 1])) && std::isdigit(static_cast<unsigned char>(date[sp1 + 2])));
    EXPECT_EQ(date[sp1 + 3], ' ');
    // After the month come a space, two digits and a space (4), the year and a space (5) and the
    // time (8). A three-letter month gives 3 + 4 + 5 + 8 = 20.
    EXPECT_EQ(date.size(), sp1 + 4 + 5 + 8);
    for (size_t i = 40 + text.size(); i < algo_signature.size(); ++i) ASSERT_EQ(r[i], 0);
}

}  // namespace
