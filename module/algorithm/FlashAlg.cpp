/*
 * Supplies the default behaviour of flash algorithms, where almost every operation ends in a "not
 * supported" report. The constructors pass the device tables on to the base classes, and
 * ProgApiPtrSet later attaches the host interface. Until then NotSupported can report only through
 * the platform layer. FlashAlg64 repeats the scheme with its own location strings and page-based
 * Program, Verify and Read.
 */
#include "FlashAlg.h"
#include "platform/LM_Phapi.h"

namespace {
// Paired with the fixed number each stub passes, the string identifies the operation reported.
// Both are needed: 133 is Function3 in FlashAlg but Function1 in FlashAlg64. The numbers are
// literals, so moving code here does not change them.
const char kFlashAlgFile[] = "include\\FlashAlg";
const char kFlashAlg64File[] = "include\\FlashAlg64";
}  // namespace

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects)
    : FlashAlg(parms, pins, sects, ALGO_TYPE_FLASH, PROG_API_FLASH) {}

// m_flashapi_p stays null until ProgApiPtrSet runs, and NotSupported relies on that to choose its
// route.
FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, ALGO_TYPE_E type,
                   PROG_API_TYPE_E apiType)
    : KSAlgorithm(parms, pins, type, apiType), m_flashapi_p(nullptr), m_sects_p(sects) {}

// The base and this class keep the same object under two types. The static_cast is unchecked, so
// api must really be a FlashProgAPI; a null pointer stays null.
void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    KSAlgorithm::ProgApiPtrSet(api);
    m_flashapi_p = static_cast<FlashProgAPI*>(api);
}

void FlashAlg::NotSupported(u16 line, const char* file) {
    // Before the handshake there is no host to tell; the platform layer traces it instead.
    if (m_flashapi_p) m_flashapi_p->ErrorThrow(ERR_NOT_SUPPORTED, line, file, nullptr);
    // Runs when no API is attached, and also if ErrorThrow returns.
    LM_Phapi::ExceptionThrow(ERR_NOT_SUPPORTED, line, file, nullptr);
}

void FlashAlg::PowerUp() { NotSupported(28, kFlashAlgFile); }
void FlashAlg::PowerDown() { NotSupported(34, kFlashAlgFile); }
// The return values of the stubs matter only if NotSupported returns: 0 here and in the block,
// Function and Op stubs, 2 in the other int operations.
int FlashAlg::IDCheck() { NotSupported(40, kFlashAlgFile); return 0; }
int FlashAlg::BlankCheck() { NotSupported(47, kFlashAlgFile); return 2; }
int FlashAlg::Erase() { NotSupported(54, kFlashAlgFile); return 2; }
int FlashAlg::Program() { NotSupported(61, kFlashAlgFile); return 2; }
int FlashAlg::Protect() { NotSupported(68, kFlashAlgFile); return 2; }
int FlashAlg::Verify() { NotSupported(75, kFlashAlgFile); return 2; }
DEVSECTORS* FlashAlg::GetDevSectors() { return m_sects_p; }
// Reads the parameter table on each call, so m_parms_p must be valid by then.
u32 FlashAlg::GetNumSectors() { return m_parms_p->numSectors; }
int FlashAlg::Read() { NotSupported(82, kFlashAlgFile); return 2; }
int FlashAlg::EraseBlock(int) { NotSupported(90, kFlashAlgFile); return 0; }
int FlashAlg::ProgramBlock(int) { NotSupported(98, kFlashAlgFile); return 0; }
int FlashAlg::ProtectBlock(int) { NotSupported(106, kFlashAlgFile); return 0; }
int FlashAlg::Function1(void*, int) { NotSupported(115, kFlashAlgFile); return 0; }
int FlashAlg::Function2(void*, int) { NotSupported(124, kFlashAlgFile); return 0; }
int FlashAlg::Function3(void*, int) { NotSupported(133, kFlashAlgFile); return 0; }
int FlashAlg::Op1(void*, int) { NotSupported(142, kFlashAlgFile); return 0; }
int FlashAlg::Op2(void*, int) { NotSupported(151, kFlashAlgFile); return 0; }
int FlashAlg::Op3(void*, int) { NotSupported(160, kFlashAlgFile); return 0; }

// out may be null; otherwise it is cleared for every query, so even a supported one yields no
// object.
bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    return query == ALG_SUPPORT_DEFAULT;
}

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups,
                       DEVPARMS_64* parms64, ALGO_TYPE_E type)
    : AlgImagePaging(), FlashAlg(parms, pins, sects, type, PROG_API_FLASH), Alg64(groups, parms64) {}

void FlashAlg64::PowerUp() { NotSupported(27, kFlashAlg64File); }
void FlashAlg64::PowerDown() { NotSupported(33, kFlashAlg64File); }
int FlashAlg64::IDCheck() { NotSupported(39, kFlashAlg64File); return 0; }
int FlashAlg64::BlankCheck() { NotSupported(46, kFlashAlg64File); return 2; }
int FlashAlg64::Erase() { NotSupported(53, kFlashAlg64File); return 2; }
// The ImagePageInfo parameter makes this a different function from FlashAlg::Program(), not an
// override of it; the same holds for Verify and Read below. A call without arguments through a
// FlashAlg pointer does not arrive here.
int FlashAlg64::Program(ImagePageInfo&) { NotSupported(60, kFlashAlg64File); return 2; }
int FlashAlg64::Protect() { NotSupported(67, kFlashAlg64File); return 2; }
int FlashAlg64::Verify(ImagePageInfo&) { NotSupported(74, kFlashAlg64File); return 2; }
int FlashAlg64::Read(ImagePageInfo&) { NotSupported(81, kFlashAlg64File); return 2; }
int FlashAlg64::VerifySecProt() { NotSupported(90, kFlashAlg64File); return 2; }
int FlashAlg64::ReadSecProt() { NotSupported(96, kFlashAlg64File); return 2; }
int FlashAlg64::EraseBlock(int) { NotSupported(108, kFlashAlg64File); return 0; }
int FlashAlg64::ProgramBlock(int) { NotSupported(116, kFlashAlg64File); return 0; }
int FlashAlg64::ProtectBlock(int) { NotSupported(124, kFlashAlg64File); return 0; }
int FlashAlg64::Function1(void*, int) { NotSupported(133, kFlashAlg64File); return 0; }
int FlashAlg64::Function2(void*, int) { NotSupported(142, kFlashAlg64File); return 0; }
int FlashAlg64::Function3(void*, int) { NotSupported(151, kFlashAlg64File); return 0; }
int FlashAlg64::Op1(void*, int) { NotSupported(160, kFlashAlg64File); return 0; }
int FlashAlg64::Op2(void*, int) { NotSupported(169, kFlashAlg64File); return 0; }
int FlashAlg64::Op3(void*, int) { NotSupported(178, kFlashAlg64File); return 0; }
