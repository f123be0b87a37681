// The algorithm interface classes the host calls. The order of each class's virtual operations
// is the host's calling interface: keep it.
#pragma once
#include "AlgorithmTypes.h"
#include "DeviceRecords.h"
#include "ImagePageInfo.h"
#include "ProgAPI.h"

class KSAlgorithm : public AlgorithmTypes {
public:
    KSAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    KSAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType);

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual ALGO_TYPE_E AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm by its type (the host's destroy request).
    static void AlgorithmDestruct(KSAlgorithm* p);

    enum { NUM_HOST_ADDR_WORDS = 8 };
    u32 HostAddrWordGet(unsigned i) const { return i < NUM_HOST_ADDR_WORDS ? m_hostAddr[i] : 0; }

protected:
    // Objects are destroyed through the whole algorithm's interface, never through this part.
    ~KSAlgorithm() = default;

    ProgAPI* m_api_p;
    DEVPARMS* m_parms_p;
    DEVPINS* m_pins_p;
    u32 m_algoType;             // ALGO_TYPE_E in the low 16 bits, ALGO_TYPE_IN_ALIGNED_BUF in bit 31
    PROG_API_TYPE_E m_apiType;
    u32 m_hostAddr[NUM_HOST_ADDR_WORDS];
};

class FlashAlg : public KSAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects);

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override;
    void PowerDown() override;

    virtual int IDCheck();
    virtual int BlankCheck();
    virtual int Erase();
    virtual int Program();
    virtual int Protect();
    virtual int Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual u32 GetNumSectors();
    virtual int Read();
    virtual int Function1(void* p, int n);
    virtual int Function2(void* p, int n);
    virtual int Function3(void* p, int n);
    virtual int Op1(void* p, int n);
    virtual int Op2(void* p, int n);
    virtual int Op3(void* p, int n);
    virtual int EraseBlock(int block);
    virtual int ProgramBlock(int block);
    virtual int ProtectBlock(int block);

protected:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, ALGO_TYPE_E type, PROG_API_TYPE_E apiType);
    ~FlashAlg() = default;

    // Reports an operation this algorithm does not offer; the host's error call does not return.
    void NotSupported(u16 line, const char* file);

    FlashProgAPI* m_flashapi_p;
    DEVSECTORS* m_sects_p;
};

class AlgImagePaging : public AlgorithmTypes {
public:
    virtual ~AlgImagePaging() = default;
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out);
};

class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_groups_p(groups), m_parms64_p(parms64) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_groups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_parms64_p; }
    virtual ~Alg64() = default;

protected:
    DEVSECTORGROUPS* m_groups_p;
    DEVPARMS_64* m_parms64_p;
};

// The paged-image flash algorithm. The AlgImagePaging part comes first, the FlashAlg part
// (with its KSAlgorithm part) directly after it, so the host reaches the whole object from the
// KSAlgorithm pointer it was given.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups,
               DEVPARMS_64* parms64, ALGO_TYPE_E type);
    ~FlashAlg64() override = default;

    // The window-less operations stay FlashAlg's; the windowed ones are the paging interface's.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;
    int Function1(void* p, int n) override;
    int Function2(void* p, int n) override;
    int Function3(void* p, int n) override;
    int Op1(void* p, int n) override;
    int Op2(void* p, int n) override;
    int Op3(void* p, int n) override;
    int EraseBlock(int block) override;
    int ProgramBlock(int block) override;
    int ProtectBlock(int block) override;

    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;
    virtual int ReadSecProt();
};

// The host holds the KSAlgorithm interface; the whole object is reached through the FlashAlg
// part, which is how the host converts the pointer for the paging operations.
inline FlashAlg64* FlashAlg64FromKSAlgorithm(KSAlgorithm* p) {
    return p ? static_cast<FlashAlg64*>(static_cast<FlashAlg*>(p)) : nullptr;
}
